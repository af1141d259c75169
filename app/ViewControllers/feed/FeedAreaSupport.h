// What several content areas share: reading a card's record as text, fetching its content, the height of a
// picture in a card, and where a grid tile's title goes.
#pragma once

#include <optional>
#include <string>

#include <functional>

#include "gfx/Geometry.h"
#include "model/Dent.h"

namespace gfx {
class Image;
}

namespace murvel {

// The record's text data decoded as UTF-8: nothing without text data, the empty text when the bytes are not
// valid UTF-8.
std::optional<std::string> feedRecordText(const DentPtr& dent);
// The first line (up to the first line feed) of the record's text; nothing without text data.
std::optional<std::string> feedFirstLineOfText(const DentPtr& dent);
// Asks the record for its content; when bytes arrive, `onMain` gets them on the main queue (nothing happens
// when none arrive).
void feedRequestContent(const DentPtr& dent, std::function<void(const base::Data& bytes)> onMain);
// A picture's height in a card: scaled down to cellWidth - 40 when it is wider.
double feedPictureHeight(const gfx::Image& picture, double cellWidth);
double feedPictureHeight(gfx::Size picture, double cellWidth);
// Where a grid tile of text shows its title: from 50 points down, inset 5 points from the sides and bottom.
gfx::Rect feedGridTitleFrame(gfx::Size tile);

}  // namespace murvel
