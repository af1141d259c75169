// Turns a small XML markup into styled text: "b" and "i" switch to the bold and italic fonts, "br" and "div"
// break lines, "hr" adds a rule of underscores, "li" indents its wrapped lines, and every other element only
// passes its text through, so simple HTML ("font", "span", "a") reads as plain styled text.
//
// The XML goes through base::XmlParser, which reads no DTD and refuses entity declarations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/XmlParser.h"
#include "gfx/AttributedString.h"
#include "gfx/Font.h"

namespace murvel {

class XmlToAttributedString : public base::XmlParserDelegate {
public:
    // Indent of the wrapped lines of a "li" element, in points.
    static constexpr double ListItemHeadIndent = 20;

    XmlToAttributedString();

    // The font of plain text; set it before parsing.
    const std::optional<gfx::Font>& normalFont() const { return normalFont_; }
    void setNormalFont(std::optional<gfx::Font> font) { normalFont_ = std::move(font); }
    // Fonts inside "b" and "i"; without one the enclosing font stays.
    const std::optional<gfx::Font>& boldFont() const { return boldFont_; }
    void setBoldFont(std::optional<gfx::Font> font) { boldFont_ = std::move(font); }
    const std::optional<gfx::Font>& italicFont() const { return italicFont_; }
    void setItalicFont(std::optional<gfx::Font> font) { italicFont_ = std::move(font); }
    // Line-height multiple of the whole result; exactly 1 leaves the paragraph styles alone.
    double lineHeightMultiplier() const { return lineHeightMultiplier_; }
    void setLineHeightMultiplier(double multiplier) { lineHeightMultiplier_ = multiplier; }
    // What "br" and "div" append: a line feed without attributes unless replaced.
    const gfx::AttributedString& newline() const { return newline_; }
    void setNewline(gfx::AttributedString newline) { newline_ = std::move(newline); }

    // The styled text, or nothing when the markup is not well-formed XML.
    std::optional<gfx::AttributedString> parseData(std::string data);
    std::optional<gfx::AttributedString> parseString(std::string_view text);

    void parserDidStartDocument(base::XmlParser&) override;
    void didStartElement(base::XmlParser&, const std::string& name, const std::string& namespaceURI,
                         const std::string& qualifiedName, const base::XmlAttributes& attributes) override;
    void didEndElement(base::XmlParser&, const std::string& name, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;
    void foundCharacters(base::XmlParser&, const std::string& text) override;

private:
    void reset();

    std::optional<gfx::Font> normalFont_, boldFont_, italicFont_;
    double lineHeightMultiplier_ = 1;
    gfx::AttributedString newline_;

    gfx::AttributedString currentString_;
    std::vector<gfx::AttributedString> stringStack_;   // enclosing elements' texts, innermost last
    std::vector<std::optional<gfx::Font>> fontStack_;  // one font per open element, innermost last
};

}  // namespace murvel
