/*
 * Compares what the XML parser reports to its delegate with the expected conversation, written as
 * a flat list of strings. A helper builds a fresh recorder and parser for a document, sets the
 * delegate and the namespace switch before parsing, and returns the result, the events and the
 * parser's error together. The tests check that these agree: a good document closes with an end
 * event and no error, a refused one with an error event.
 */
#include "base/XmlParser.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace base;

namespace {

// Writes every event as one line, so a test compares the whole conversation at once.
class Recorder : public XmlParserDelegate {
public:
    std::vector<std::string> events;
    // Element whose start makes the recorder stop the parse; left empty, it matches no element
    // name.
    std::string abortAtElement;

    void parserDidStartDocument(XmlParser&) override { events.push_back("start"); }
    void parserDidEndDocument(XmlParser&) override { events.push_back("end"); }
    void didStartElement(XmlParser& p, const std::string& name, const std::string& uri,
                         const std::string& qname, const XmlAttributes& attributes) override {
        std::string e = "<" + name;
        if (!uri.empty()) e += " {" + uri + "} " + qname;
        for (const auto& [k, v] : attributes) e += " " + k + "=" + v;
        events.push_back(e + ">");
        // The event is stored before the abort, so the element that stopped the parse is still in
        // the list, ahead of the error.
        if (name == abortAtElement) p.abortParsing();
    }
    void didEndElement(XmlParser&, const std::string& name, const std::string&, const std::string&) override {
        events.push_back("</" + name + ">");
    }
    void foundCharacters(XmlParser&, const std::string& text) override { events.push_back("'" + text + "'"); }
    void foundCDATA(XmlParser&, const std::string& text) override { events.push_back("cdata:" + text); }
    void parseErrorOccurred(XmlParser& p, const Error& error) override {
        events.push_back("error " + std::to_string(error.code) + " at " + std::to_string(p.lineNumber()) +
                         ":" + std::to_string(p.columnNumber()));
    }
};

struct Result {
    bool ok;
    std::vector<std::string> events;
    std::optional<Error> error;
};

Result run(std::string xml, std::string abortAt = {}, bool namespaces = false) {
    // Declared before the parser, so it is destroyed after it and the raw delegate pointer stays
    // valid for the parser's whole life.
    Recorder recorder;
    recorder.abortAtElement = std::move(abortAt);
    XmlParser parser(std::move(xml));
    parser.setDelegate(&recorder);
    parser.setShouldProcessNamespaces(namespaces);
    const bool ok = parser.parse();
    return {ok, recorder.events, parser.parserError()};
}

using Events = std::vector<std::string>;

}  // namespace

TEST(XmlParserTest, ReportsElementsTextAndEntities) {
    const auto r =
        run("<xml>Hello <b class=\"x\" id='7'>bold</b> &amp; &lt;i&gt; &#233;<br/><![CDATA[<raw>]]></xml>");
    EXPECT_TRUE(r.ok);
    // The text between </b> and <br/> holds three references yet arrives as one event, with &#233;
    // as the two UTF-8 bytes C3 A9. An empty element gives a start and an end, and CDATA keeps its
    // markup characters in an event of its own.
    EXPECT_EQ(r.events, (Events{"start", "<xml>", "'Hello '", "<b class=x id=7>", "'bold'", "</b>",
                                "' & <i> \xC3\xA9'", "<br>", "</br>", "cdata:<raw>", "</xml>", "end"}));
    EXPECT_FALSE(r.error);
}

TEST(XmlParserTest, NamespacesWhenAsked) {
    const std::string doc = "<a:root xmlns:a=\"urn:x\"><a:item/></a:root>";
    EXPECT_EQ(run(doc).events,
              (Events{"start", "<a:root xmlns:a=urn:x>", "<a:item>", "</a:item>", "</a:root>", "end"}));
    // With namespaces on, the prefix leaves the element name and the xmlns declaration is no
    // longer listed among the attributes.
    EXPECT_EQ(run(doc, {}, true).events, (Events{"start", "<root {urn:x} a:root>", "<item {urn:x} a:item>",
                                                 "</item>", "</root>", "end"}));
}

TEST(XmlParserTest, MalformedDocumentsFailWithPosition) {
    struct Case {
        const char* xml;
        long line, column;
    };
    // Columns count from 1. The bare ampersand is column 8 and is reported at 9, the character
    // after it; the wrong closing tag is reported at its name, column 14; the unknown entity at
    // its ampersand, column 6; a second root element at its first character, column 8. Empty input
    // fails at 1:1.
    const Case cases[] = {
        {"<xml>a & b</xml>", 1, 9},  {"<xml>\n<b>unclosed</xml>", 2, 14},
        {"<xml>&nbsp;</xml>", 1, 6}, {"", 1, 1},
        {"<a></a><b/>", 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const auto r = run(c.xml);
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->domain, XmlParser::ErrorDomain);
        EXPECT_EQ(r.error->userInfo.get("line").intValue(), c.line);
        EXPECT_EQ(r.error->userInfo.get("column").intValue(), c.column);
        EXPECT_NE(r.events.back().find("error"), std::string::npos);
        EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "end"), 0);
    }
}

// Entity declarations are refused before any expansion: no billion laughs, no local files, no fetches.
TEST(XmlParserTest, RefusesEntityDeclarations) {
    // Expanding &lol3; would give 10 x 10 = 100 copies of the text. The others name a local file,
    // a network address and a parameter entity used inside the document type itself.
    const char* attacks[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
        " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        " <!ENTITY lol3 "
        "\"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n]>\n<lolz>&lol3;</lolz>",
        "<!DOCTYPE x [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><x>&secret;</x>",
        "<!DOCTYPE x [<!ENTITY remote SYSTEM \"http://127.0.0.1:9/evil.dtd\">]><x>&remote;</x>",
        "<!DOCTYPE x [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;]><x/>",
    };
    for (const char* xml : attacks) {
        SCOPED_TRACE(xml);
        const auto r = run(xml);
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.error);
        // The code tells a refused declaration from an ordinary syntax error or an undefined
        // entity.
        EXPECT_EQ(r.error->code, XmlParser::EntityDeclarationForbidden);
        for (const auto& e : r.events) EXPECT_EQ(e.find("lol"), std::string::npos) << e;  // nothing delivered
    }
    // A document type without declarations is harmless and reads normally.
    EXPECT_TRUE(run("<!DOCTYPE html><html>x</html>").ok);
}

TEST(XmlParserTest, DelegateCanAbort) {
    const auto r = run("<xml><a>one</a><stop/><b>two</b></xml>", "stop");
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, XmlParser::DelegateAborted);
    // Column 16 is where <stop/> begins. Although the tag closes itself, no end event follows the
    // abort.
    EXPECT_EQ(r.events, (Events{"start", "<xml>", "<a>", "'one'", "</a>", "<stop>", "error 512 at 1:16"}));

    // Without a delegate the parse still checks well-formedness.
    XmlParser bare("<a><b></a>");
    EXPECT_FALSE(bare.parse());
    XmlParser good("<a/>");
    EXPECT_TRUE(good.parse());
}
