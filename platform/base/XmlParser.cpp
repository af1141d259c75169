/*
 * Runs expat over a document held whole in memory and turns its C callbacks into delegate calls.
 * parse() resets the state, hooks the static handlers of Callbacks to expat with the parser object
 * as user data, feeds the data in one call and reports either an end or an error. Text gathers in
 * text_ and is flushed before the next event, so the delegate hears everything in document order.
 * An abort or refusal goes through fail(), which stores the error and sets aborted_ to silence
 * later callbacks. expat_ is set only while expat runs.
 */
#include "base/XmlParser.h"

#include <expat.h>

#include <climits>
#include <cstring>

namespace base {

namespace {

// U+0001 is not a legal XML 1.0 character, so it cannot occur inside a name or namespace URI and
// the split is unambiguous.
constexpr char kNamespaceSeparator = '\x01';

struct Names {
    std::string name, namespaceURI, qualifiedName;
};

// With namespace processing expat hands "uri SEP local SEP prefix" (the parts after the local name only
// when present).
Names splitName(const char* raw, bool namespaces) {
    Names n;
    if (!namespaces) {
        n.name = n.qualifiedName = raw;
        return n;
    }
    std::string_view s(raw);
    const std::size_t first = s.find(kNamespaceSeparator);
    // No separator means the name is in no namespace, so the URI stays empty.
    if (first == s.npos) {
        n.name = n.qualifiedName = std::string(s);
        return n;
    }
    n.namespaceURI = std::string(s.substr(0, first));
    std::string_view rest = s.substr(first + 1);
    const std::size_t second = rest.find(kNamespaceSeparator);
    n.name = std::string(rest.substr(0, second));
    n.qualifiedName = second == rest.npos ? n.name : std::string(rest.substr(second + 1)) + ":" + n.name;
    return n;
}

}  // namespace

struct XmlParser::Callbacks {
    static XmlParser& self(void* user) { return *static_cast<XmlParser*>(user); }

    static void startElement(void* user, const XML_Char* name, const XML_Char** attributes) {
        XmlParser& p = self(user);
        if (p.aborted_) return;
        p.flushText();
        p.notePosition();
        const Names n = splitName(name, p.processNamespaces_);
        XmlAttributes list;
        // expat passes names and values alternately, ended by a null: {"id", "7", null} yields one
        // pair and stops at i = 2.
        for (int i = 0; attributes[i]; i += 2)
            list.emplace_back(splitName(attributes[i], p.processNamespaces_).qualifiedName,
                              attributes[i + 1]);
        if (p.delegate_) p.delegate_->didStartElement(p, n.name, n.namespaceURI, n.qualifiedName, list);
    }

    static void endElement(void* user, const XML_Char* name) {
        XmlParser& p = self(user);
        if (p.aborted_) return;
        p.flushText();
        p.notePosition();
        const Names n = splitName(name, p.processNamespaces_);
        if (p.delegate_) p.delegate_->didEndElement(p, n.name, n.namespaceURI, n.qualifiedName);
    }

    static void characters(void* user, const XML_Char* s, int length) {
        XmlParser& p = self(user);
        // expat may split one run of text over several calls and does not null-terminate it, hence
        // the append by length.
        if (!p.aborted_) p.text_.append(s, static_cast<std::size_t>(length));
    }

    static void startCDATA(void* user) {
        XmlParser& p = self(user);
        // The flush must come before the flag changes, here and in endCDATA. For a<![CDATA[b]]>c
        // the delegate then gets "a" as characters, "b" as CDATA and "c" as characters.
        p.flushText();
        p.inCDATA_ = true;
    }

    static void endCDATA(void* user) {
        XmlParser& p = self(user);
        p.flushText();
        p.inCDATA_ = false;
    }

    static void comment(void* user, const XML_Char* text) {
        XmlParser& p = self(user);
        if (p.aborted_) return;
        p.flushText();
        p.notePosition();
        if (p.delegate_) p.delegate_->foundComment(p, text);
    }

    // Any entity declaration, internal or external, general or parameter: refuse the document.
    static void entityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
        XmlParser& p = self(user);
        p.notePosition();
        p.fail(EntityDeclarationForbidden, "Entity declarations are not allowed");
        // XML_FALSE makes the stop final, not a suspension. XML_Parse then returns an error
        // status, and parse() keeps the error stored just above.
        XML_StopParser(static_cast<XML_Parser>(p.expat_), XML_FALSE);
    }
};

XmlParser::XmlParser(std::string data) : data_(std::move(data)) {}

// expat counts lines from 1 but columns from 0, so only the column is raised by one.
void XmlParser::notePosition() {
    if (!expat_) return;
    auto* parser = static_cast<XML_Parser>(expat_);
    line_ = static_cast<long>(XML_GetCurrentLineNumber(parser));
    column_ = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
}

// The text is swapped out before the delegate is called, so text_ is already empty during the
// callback. Without a delegate, or after an abort, the text is discarded.
void XmlParser::flushText() {
    if (text_.empty()) return;
    std::string text;
    text.swap(text_);
    if (!delegate_ || aborted_) return;
    if (inCDATA_)
        delegate_->foundCDATA(*this, text);
    else
        delegate_->foundCharacters(*this, text);
}

// Copies line_ and column_ into the error, so callers that know a position must set it first.
void XmlParser::fail(long code, std::string message) {
    if (error_) return;  // the first error is the one reported
    Error e;
    e.domain = ErrorDomain;
    e.code = code;
    e.description = std::move(message);
    e.userInfo.set("line", Value(line_));
    e.userInfo.set("column", Value(column_));
    error_ = std::move(e);
    aborted_ = true;
}

void XmlParser::abortParsing() {
    // Does nothing outside a running parse or once an error is stored, so a repeated abort changes
    // nothing.
    if (!expat_ || aborted_) return;
    notePosition();
    fail(DelegateAborted, "The delegate aborted the parse");
    XML_StopParser(static_cast<XML_Parser>(expat_), XML_FALSE);
}

bool XmlParser::parse() {
    // Clearing what an earlier run left lets the same object parse its data again.
    error_.reset();
    aborted_ = false;
    inCDATA_ = false;
    text_.clear();
    line_ = column_ = 0;

    XML_Parser parser =
        processNamespaces_ ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
    if (!parser) return false;
    expat_ = parser;
    XML_SetUserData(parser, this);
    // Without triplets expat would leave out the prefix, and splitName could not rebuild "x:item".
    if (processNamespaces_) XML_SetReturnNSTriplet(parser, XML_TRUE);
    // Never read external DTDs or parameter entities; no external entity handler is installed either.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(parser, &Callbacks::startElement, &Callbacks::endElement);
    XML_SetCharacterDataHandler(parser, &Callbacks::characters);
    XML_SetCdataSectionHandler(parser, &Callbacks::startCDATA, &Callbacks::endCDATA);
    XML_SetCommentHandler(parser, &Callbacks::comment);
    XML_SetEntityDeclHandler(parser, &Callbacks::entityDeclaration);

    if (delegate_) delegate_->parserDidStartDocument(*this);

    bool ok = true;
    // XML_Parse takes its length as an int, so a larger size must be refused before the cast.
    if (data_.size() > static_cast<std::size_t>(INT_MAX)) {
        fail(DocumentTooLarge, "The document is too large");
        ok = false;
    } else if (XML_Parse(parser, data_.data(), static_cast<int>(data_.size()), XML_TRUE) != XML_STATUS_OK) {
        ok = false;
        // An error already stored came from a handler that stopped expat; its position must not be
        // overwritten by that of the resulting expat error.
        if (!error_) {
            line_ = static_cast<long>(XML_GetErrorLineNumber(parser));
            column_ = static_cast<long>(XML_GetErrorColumnNumber(parser)) + 1;
            const XML_Error code = XML_GetErrorCode(parser);
            fail(static_cast<long>(code), XML_ErrorString(code));
        }
    }
    if (ok) flushText();
    // Cleared before the parser is freed, so abortParsing() called from the closing callbacks
    // below cannot reach a dead parser.
    expat_ = nullptr;
    XML_ParserFree(parser);

    if (!ok) {
        text_.clear();
        if (delegate_ && error_) delegate_->parseErrorOccurred(*this, *error_);
        return false;
    }
    if (delegate_) delegate_->parserDidEndDocument(*this);
    return true;
}

}  // namespace base
