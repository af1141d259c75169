// Event-driven XML reading (expat), in the manner of the platform's SAX parser: a delegate hears the
// document's start and end, each element's start (with its attributes) and end, and the text between.
//
// Safe by construction for outside input: document type declarations are read but never acted on; a
// document that declares an entity (the way to "billion laughs" and to external files) is refused with
// EntityDeclarationForbidden before anything is expanded; nothing is ever fetched. The five predefined
// entities and character references work as usual; any other entity reference is an error (in a document
// that names an external DTD, which is never read, expat skips it instead).
//
// parse() runs synchronously on the calling thread. A delegate may call abortParsing() from any callback.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace base {

class XmlParser;

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;  // in document order

class XmlParserDelegate {
public:
    virtual ~XmlParserDelegate() = default;
    virtual void parserDidStartDocument(XmlParser&) {}
    // Called only when the whole document was read without error.
    virtual void parserDidEndDocument(XmlParser&) {}
    // Without namespace processing `name` and `qualifiedName` are the name as written and `namespaceURI` is
    // empty; with it, `name` is the local name and `qualifiedName` keeps its prefix.
    virtual void didStartElement(XmlParser&, const std::string& /*name*/, const std::string& /*namespaceURI*/,
                                 const std::string& /*qualifiedName*/, const XmlAttributes& /*attributes*/) {}
    virtual void didEndElement(XmlParser&, const std::string& /*name*/, const std::string& /*namespaceURI*/,
                               const std::string& /*qualifiedName*/) {}
    // Text between tags (entities resolved), in one piece per run of text.
    virtual void foundCharacters(XmlParser&, const std::string& /*text*/) {}
    // The content of a CDATA section; ignored unless a delegate wants it.
    virtual void foundCDATA(XmlParser&, const std::string& /*text*/) {}
    virtual void foundComment(XmlParser&, const std::string& /*text*/) {}
    // The document is not well-formed, is refused, or the delegate aborted; parse() then answers false.
    virtual void parseErrorOccurred(XmlParser&, const Error& /*error*/) {}
};

class XmlParser {
public:
    static constexpr const char* ErrorDomain = "XmlParserErrorDomain";
    // Error codes of this parser's own; a document that is not well-formed gives expat's error number.
    enum ErrorCode : long {
        DelegateAborted = 512,
        EntityDeclarationForbidden = 1001,
        DocumentTooLarge = 1002,
    };

    explicit XmlParser(std::string data);
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    void setDelegate(XmlParserDelegate* delegate) {
        delegate_ = delegate;
    }  // not owned; must outlive parse()
    void setShouldProcessNamespaces(bool on) { processNamespaces_ = on; }

    // Reads the whole document; true when it is well-formed and nothing stopped the parse.
    bool parse();
    void abortParsing();

    // The error of the last parse, when it failed; its user info holds "line" and "column" (from 1).
    const std::optional<Error>& parserError() const { return error_; }
    // Where the parser is now (inside a callback) or stopped (after an error), from 1.
    long lineNumber() const { return line_; }
    long columnNumber() const { return column_; }

    struct Callbacks;  // expat's entry points

private:
    friend struct Callbacks;
    void flushText();
    void fail(long code, std::string message);
    void notePosition();

    std::string data_;
    XmlParserDelegate* delegate_ = nullptr;
    bool processNamespaces_ = false;
    void* expat_ = nullptr;  // the XML_Parser while parse() runs
    std::string text_;       // characters not yet delivered
    bool inCDATA_ = false;
    bool aborted_ = false;
    std::optional<Error> error_;
    long line_ = 0, column_ = 0;
};

}  // namespace base
