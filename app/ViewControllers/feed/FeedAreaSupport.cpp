/*
 * Gives the content areas a card's record as text or bytes and works out sizes for them. Text and
 * sizes are answered at once, while content comes later through a callback. A record without text
 * data stays distinct from one with unreadable bytes, so callers can treat the two differently.
 */
#include "ViewControllers/feed/FeedAreaSupport.h"

#include "base/Text.h"
#include "gfx/Image.h"

namespace murvel {

std::optional<std::string> feedRecordText(const DentPtr& dent) {
    auto data = dent ? dent->textData() : std::nullopt;
    if (!data) return std::nullopt;
    std::string text = data->toString();
    if (!base::isValidUTF8(text)) return std::string();
    return text;
}

std::optional<std::string> feedFirstLineOfText(const DentPtr& dent) {
    auto text = feedRecordText(dent);
    if (!text) return std::nullopt;
    // Without a line feed, find gives npos and substr takes the whole text.
    return text->substr(0, text->find('\n'));
}

void feedRequestContent(const DentPtr& dent, std::function<void(const base::Data& bytes)> onMain) {
    if (!dent || !onMain) return;
    // Handed over while the record exists: the card that asked holds it.
    dent->deliverContentOnMain(
        dent, [](const std::optional<base::Data>& data) { return data; },
        [onMain = std::move(onMain)](Dent&, const std::optional<base::Data>& bytes) {
            if (bytes) onMain(*bytes);
        });
}

double feedPictureHeight(const gfx::Image& picture, double cellWidth) {
    return feedPictureHeight(picture.size(), cellWidth);
}

double feedPictureHeight(gfx::Size size, double cellWidth) {
    double room = cellWidth - 40;
    // In a cell 340 wide the room is 300, so a 600 by 400 picture becomes 400 * 300 / 600 = 200
    // high. The second test prevents a division by zero when a cell narrower than 40 makes the
    // room negative.
    if (size.width > room && size.width > 0) return size.height * room / size.width;
    return size.height;
}

gfx::Rect feedGridTitleFrame(gfx::Size tile) {
    constexpr double inset = 5, top = 50;
    return {inset, top, tile.width - 2 * inset, tile.height - (top + inset)};
}

}  // namespace murvel
