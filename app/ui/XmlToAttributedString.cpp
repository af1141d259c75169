/*
 * Builds styled text from the parser's callbacks with two stacks that grow and shrink together.
 * Opening an element sets the text so far aside and starts an empty one; closing it finishes the
 * element's own text and appends it to its parent's. That is how "li" can style its contents and
 * nothing before them. The fonts and the newline have to be set before parsing, and no text is
 * kept between parses.
 */
#include "ui/XmlToAttributedString.h"

namespace murvel {

XmlToAttributedString::XmlToAttributedString() : newline_("\n") {}

std::optional<gfx::AttributedString> XmlToAttributedString::parseString(std::string_view text) {
    return parseData(std::string(text));
}

std::optional<gfx::AttributedString> XmlToAttributedString::parseData(std::string data) {
    base::XmlParser parser(std::move(data));
    parser.setDelegate(this);
    reset();
    bool ok = parser.parse();
    std::optional<gfx::AttributedString> result;
    if (ok) {
        if (lineHeightMultiplier_ != 1) {
            gfx::ParagraphStyle style;
            style.lineHeightMultiple = lineHeightMultiplier_;
            currentString_.addAttributes(gfx::TextAttributes{.paragraphStyle = style});
        }
        result = std::move(currentString_);
    }
    // Drops what a failed parse left half built, and gives the moved-from string a defined state
    // again.
    reset();
    return result;
}

void XmlToAttributedString::reset() {
    currentString_ = {};
    stringStack_.clear();
    fontStack_.clear();
}

void XmlToAttributedString::parserDidStartDocument(base::XmlParser&) {
    reset();
    stringStack_.reserve(10);
    fontStack_.reserve(10);
    // This entry lies below those of the elements, so text always finds a font setting.
    fontStack_.push_back(normalFont_);
}

void XmlToAttributedString::didStartElement(base::XmlParser&, const std::string& name, const std::string&,
                                            const std::string&, const base::XmlAttributes&) {
    stringStack_.push_back(std::move(currentString_));
    currentString_ = {};
    std::optional<gfx::Font> font = fontStack_.empty() ? normalFont_ : fontStack_.back();
    // The font replaces the enclosing one and is not combined with it: "i" inside "b" gives the
    // italic font, not a bold italic.
    if (name == "b" && boldFont_)
        font = boldFont_;
    else if (name == "i" && italicFont_)
        font = italicFont_;
    fontStack_.push_back(std::move(font));
}

void XmlToAttributedString::didEndElement(base::XmlParser&, const std::string& name, const std::string&,
                                          const std::string&) {
    if (name == "br") {
        currentString_.append(newline_);
    } else if (name == "div") {
        const std::string& text = currentString_.string();
        // A "div" holding "a" becomes "a" and a newline; one that already ends in a line feed gets
        // no second.
        if (text.empty() || text.back() != '\n') currentString_.append(newline_);
    } else if (name == "hr") {
        currentString_.append("_____");
    } else if (name == "li") {
        gfx::ParagraphStyle style;
        style.headIndent = ListItemHeadIndent;
        currentString_.addAttributes(gfx::TextAttributes{.paragraphStyle = style});
    }
    if (!stringStack_.empty()) {
        gfx::AttributedString parent = std::move(stringStack_.back());
        stringStack_.pop_back();
        parent.append(currentString_);
        currentString_ = std::move(parent);
    }
    if (!fontStack_.empty()) fontStack_.pop_back();
}

void XmlToAttributedString::foundCharacters(base::XmlParser&, const std::string& text) {
    gfx::TextAttributes attributes;
    if (!fontStack_.empty()) attributes.font = fontStack_.back();
    currentString_.append(text, attributes);
}

}  // namespace murvel
