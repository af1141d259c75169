// The tags of an older-list card: a tokens view whose buttons take the look of the cards' tag template, and
// whose touches edit the record's tags.
#pragma once

#include <functional>
#include <memory>

#include "ui/TokensView.h"

namespace murvel {

// The height of one row of tags, with the view's margins above and below.
constexpr double kCardTokensRowHeight = 50;

// `onTap` runs when a tag is touched (the card's tag editing).
std::shared_ptr<TokensView> makeCardTokensView(std::function<void()> onTap);

}  // namespace murvel
