// The tags of an older-list card as a drawn plate of chips, wrapped in rows and measured for a width. The
// chips take no touches: the card's tag button edits the tags.
#pragma once

#include <memory>
#include <vector>

#include "model/SearchToken.h"
#include "views/View.h"

namespace murvel {

class DentTagPlate : public views::View {
public:
    static constexpr double ChipHeight = 22;
    static constexpr double Spacing = 6;
    // The height the tokens take at `width`, with `inset` kept free at the lower right.
    static double calculateHeightForTokens(const std::vector<SearchTokenPtr>& tokens, double width, double inset);
    // The text of a token's chip ("Who is this?" for the person not named yet).
    static std::string chipText(const SearchToken& token);
    void setTokens(std::vector<SearchTokenPtr> tokens, double lowerRightInset);
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

private:
    std::vector<SearchTokenPtr> tokens_;
    double inset_ = 0;
};

}  // namespace murvel
