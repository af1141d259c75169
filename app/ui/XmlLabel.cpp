#include "ui/XmlLabel.h"

namespace murvel {

void XmlLabel::setText(const std::string& markup) {
    if (!parser_) {
        parser_ = std::make_unique<XmlToAttributedString>();
        double size = font().pointSize();
        parser_->setNormalFont(gfx::Font("ProximaNova-Regular", size));
        parser_->setBoldFont(gfx::Font("ProximaNova-Bold", size));
        parser_->setLineHeightMultiplier(lineHeightMultiplier_);
    }
    auto converted = parser_->parseString("<xml>" + markup + "</xml>");
    // The plain text first: setting it clears the attributed text.
    Label::setText(converted ? converted->string() : std::string());
    Label::setAttributedText(std::move(converted));
}

void XmlLabel::awakeFromNib() {
    std::string markup = Label::text();
    setText(markup);
}

}  // namespace murvel
