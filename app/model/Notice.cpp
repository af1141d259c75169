/*
 * Stamps a notice with its creation time and the default colour, and ranks notices by priority,
 * then by age.
 */
#include "model/Notice.h"

#include "base/Clock.h"
#include "model/HTMLColor.h"
#include "model/KindColors.h"

namespace murvel {

NoticePtr Notice::noticeWithMessage(gfx::AttributedString message, CloseBlock closeBlock) {
    return std::make_shared<Notice>(Private{}, std::move(message), std::move(closeBlock));
}

Notice::Notice(Private, gfx::AttributedString message, CloseBlock closeBlock)
    : message_(std::move(message)),
      closeBlock_(std::move(closeBlock)),
      timestamp_(base::Clock::current().now()),
      color_(HTMLColor::colorWithHTMLColor(KindColors::notice).value_or(gfx::Color())) {}

int Notice::compare(const Notice& other) const {
    // Time counts only between equal priorities: a 900 made first still ranks above an 800 made
    // later.
    if (priority_ != other.priority_) return priority_ < other.priority_ ? -1 : 1;
    if (timestamp_ == other.timestamp_) return 0;
    return timestamp_ < other.timestamp_ ? -1 : 1;
}

void Notice::setMessage(gfx::AttributedString message) {
    message_ = std::move(message);
    // Sent after the assignment, so an observer that reads message() gets the new text.
    didChange("message");
}

}  // namespace murvel
