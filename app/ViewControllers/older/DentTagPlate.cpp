/*
 * Wraps tag chips into rows and paints them as one view. One row-filling routine serves both
 * measuring and drawing: calculateHeightForTokens runs it with a callback that does nothing,
 * drawRect with one that paints each chip. The two agree only if setTokens gets the tokens and
 * inset that were measured and the view has the measured width.
 */
#include "ViewControllers/older/DentTagPlate.h"

#include <algorithm>
#include <cmath>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "ui/TagImageButton.h"

namespace murvel {

namespace {

const gfx::Font& plateChipFont() {
    static const gfx::Font font("ProximaNova-Regular", 12);
    return font;
}

double plateChipWidth(const SearchToken& token) {
    gfx::TextLayout layout(DentTagPlate::chipText(token), plateChipFont());
    // The 20 covers the 10 points drawRect leaves to the left of the text and as much on the
    // right, so change both together.
    return std::ceil(layout.size().width) + 20;
}

// Places the chips in rows; answers the height used.
template <class Place>
double flowPlateChips(const std::vector<SearchTokenPtr>& tokens, double width, double inset, Place place) {
    if (tokens.empty()) return 0;
    double x = 0, y = 0;
    for (const auto& token : tokens) {
        if (!token) continue;
        double w = std::min(plateChipWidth(*token), width);
        // The x > 0 test keeps a chip that fills the whole width from leaving an empty row above
        // it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += DentTagPlate::ChipHeight + DentTagPlate::Spacing;
        }
        place(*token, gfx::Rect{x, y, w, DentTagPlate::ChipHeight});
        x += w + DentTagPlate::Spacing;
    }
    // The last row keeps the inset free at its right.
    if (x > width - inset) y += DentTagPlate::ChipHeight + DentTagPlate::Spacing;
    // With two chips of 120 at width 300, x ends at 252: an inset of 40 gives 22, while an inset
    // of 60 (252 > 240) adds a row and gives 50.
    return y + DentTagPlate::ChipHeight;
}

}  // namespace

std::string DentTagPlate::chipText(const SearchToken& token) {
    if (token.isSpecialToken()) return TagImageButton::WhoIsThisTitle;
    return token.displayValue().value_or("");
}

double DentTagPlate::calculateHeightForTokens(const std::vector<SearchTokenPtr>& tokens, double width, double inset) {
    return flowPlateChips(tokens, width, inset, [](const SearchToken&, const gfx::Rect&) {});
}

void DentTagPlate::setTokens(std::vector<SearchTokenPtr> tokens, double lowerRightInset) {
    tokens_ = std::move(tokens);
    inset_ = lowerRightInset;
    setNeedsDisplay();
}

void DentTagPlate::drawRect(gfx::Context& context, const gfx::Rect&) {
    flowPlateChips(tokens_, bounds().width(), inset_, [&](const SearchToken& token, const gfx::Rect& chip) {
        context.setFillColor(token.isSpecialToken() ? gfx::Color::fromRGB255(240, 120, 80) : gfx::Color::fromWhite(1));
        context.addRoundedRect(chip, chip.size.height / 2);
        context.fillPath();
        gfx::TextLayout text(chipText(token), plateChipFont(),
                             token.isSpecialToken() ? gfx::Color::white() : gfx::Color::fromWhite(0.35));
        context.drawText(text, {chip.origin.x + 10, chip.origin.y + (chip.size.height - text.size().height) / 2});
    });
}

}  // namespace murvel
