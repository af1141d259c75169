// A label whose text is markup (see XmlToAttributedString) without an enclosing element: "<b>12</b> photos".
// The converter is made on the first text, from the label's font size and line-height multiplier at that
// moment (regular and bold ProximaNova, no italic), and reused for every later text: set the font and the
// multiplier first. text() then reads the text without markup; markup that is not well-formed leaves the
// label without text.
#pragma once

#include <memory>
#include <string>

#include "ui/XmlToAttributedString.h"
#include "views/Label.h"

namespace murvel {

class XmlLabel : public views::Label {
public:
    using Label::Label;

    double lineHeightMultiplier() const { return lineHeightMultiplier_; }
    void setLineHeightMultiplier(double multiplier) { lineHeightMultiplier_ = multiplier; }

    void setText(const std::string& markup);
    // Converts the text the label was given when it was built (a storyboard's markup).
    void awakeFromNib();

    const XmlToAttributedString* parser() const { return parser_.get(); }

private:
    double lineHeightMultiplier_ = 0;
    std::unique_ptr<XmlToAttributedString> parser_;
};

}  // namespace murvel
