/*
 * Turns the label's markup into styled text and hands the base label both the plain and the
 * attributed form.
 */
#include "ui/XmlLabel.h"
#include "ui/Theme.h"

namespace murvel {

void XmlLabel::setText(const std::string& markup) {
    if (!parser_) {
        parser_ = std::make_unique<XmlToAttributedString>();
        double size = font().pointSize();
        parser_->setNormalFont(Theme::font(Theme::Regular, size));
        parser_->setBoldFont(Theme::font(Theme::Bold, size));
        parser_->setLineHeightMultiplier(lineHeightMultiplier_);
    }
    // XML needs a single root element, which loose text has not, so one is put around it; its name
    // changes no styling.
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
