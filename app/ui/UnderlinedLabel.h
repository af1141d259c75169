// A label that shows its text with a thick underline, wrapped at words, lines 1.2 times the font's height.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "views/Label.h"

namespace murvel {

class UnderlinedLabel : public views::Label {
public:
    using Label::Label;

    // A view the screens keep with the label; the label does not draw with it.
    std::shared_ptr<views::View> line;

    // No text (nullopt) shows nothing. The text takes the label's font and colour at this moment.
    void setText(const std::optional<std::string>& text);
    // Applies the text the label was built with.
    void awakeFromNib();
};

}  // namespace murvel
