/*
 * Shows how much of an account's storage is used and fetches the figures from the backend. The
 * constructor makes the parts and create attaches them. loadStorageData passes a dictionary answer
 * to its completion and leaves the display alone; describeStorage turns such an answer into a text
 * and a fraction that suit the public fields. Changed colours, font or text reach the subviews
 * through updateAppearance, while layoutSubviews reads the fraction and the calculating flag.
 */
#include "ViewControllers/settings/StorageIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "views/Label.h"

namespace murvel {

StorageIndicatorView::StorageIndicatorView(const gfx::Rect& frame) : views::View(frame) {
    totalBarView_ = views::View::create();
    // Clipping to the rounded track gives the used part inside it the same round ends.
    totalBarView_->setClipsToBounds(true);
    totalBarView_->layer()->setCornerRadius(TrackHeight / 2);
    limitBarView_ = views::View::create();
    limitLabel_ = std::make_shared<views::Label>();
}

std::shared_ptr<StorageIndicatorView> StorageIndicatorView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<StorageIndicatorView>(frame);
    view->addSubview(view->totalBarView_);
    view->totalBarView_->addSubview(view->limitBarView_);
    view->addSubview(view->limitLabel_);
    view->updateAppearance();
    return view;
}

StorageIndicatorView::~StorageIndicatorView() {
    retriever_.observation.cancel();
}

// Picks the largest unit that fits and rounds to one decimal, dropping a zero decimal. From MB
// upwards the count is first cut to whole units of the next smaller size: 5,000,000,000 bytes are
// 4768 whole MB, 4768 / 1024 is 4.656, and the text is "4.7 GB".
std::string StorageIndicatorView::shortNumberStringFromNumber(std::int64_t n) {
    constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    double value = static_cast<double>(n);
    const char* unit = "B";
    if (n >= TB)
        value = std::floor(static_cast<double>(n / GB)) / 1024, unit = "TB";
    else if (n >= GB)
        value = std::floor(static_cast<double>(n / MB)) / 1024, unit = "GB";
    else if (n >= MB)
        value = std::floor(static_cast<double>(n / KB)) / 1024, unit = "MB";
    else if (n >= KB)
        value = static_cast<double>(n) / 1024, unit = "KB";
    const double rounded = std::round(value * 10) / 10;
    char text[64];
    std::snprintf(text, sizeof text, rounded == std::floor(rounded) ? "%.0f %s" : "%.1f %s", rounded, unit);
    return text;
}

// A missing or non-numeric "used" counts as 0. With 512 MB used of 2 GB the result is "512 MB of 2
// GB used" and 0.25; use beyond the limit stays at 1.
std::pair<std::string, double> StorageIndicatorView::describeStorage(const base::Dictionary& answer) {
    const std::int64_t used = answer.get("used").isNumber() ? answer.get("used").intValue() : 0;
    const base::Value limit = answer.get("limit");
    if (limit.isNumber() && limit.intValue() > 0) {
        const double fraction =
            std::min(static_cast<double>(used) / static_cast<double>(limit.intValue()), 1.0);
        return {shortNumberStringFromNumber(used) + " of " + shortNumberStringFromNumber(limit.intValue()) +
                    " used",
                std::max(fraction, 0.0)};
    }
    return {shortNumberStringFromNumber(used) + " used", 0.5};
}

void StorageIndicatorView::loadStorageData(std::function<void(const base::Dictionary&)> completion) {
    completion_ = std::move(completion);
    // Ends the observation of an earlier request before its slot is reused, so a repeated call
    // replaces the load in progress.
    retriever_.observation.cancel();
    retriever_.request = JSONVelloRetriever::withCommand("storage");
    retriever_.observation = deliverOnMain(
        retriever_.request, base::strongSelf(this), &StorageIndicatorView::retriever_,
        parseOff(&JSONVelloRetriever::response),
        [](StorageIndicatorView& self, const std::optional<base::Value>& answer) {
            if (answer && answer->isDictionary()) {
                if (self.completion_) self.completion_(answer->dictionary());
            } else {
                // An answer that is absent or no dictionary is only logged; the completion does
                // not run, so the caller hears nothing of the failure.
                base::Log::warning("Warning: Bad class in response to 'storage' from backend (%s)",
                                   answer ? base::Json::write(*answer).value_or("?").c_str() : "(null)");
            }
            self.retriever_.observation.cancel();
            self.retriever_.request.reset();
        });
    // Fetching starts only after the observation is in place.
    retriever_.request->fetch();
}

void StorageIndicatorView::updateAppearance() {
    totalBarView_->setBackgroundColor(totalColor);
    limitBarView_->setBackgroundColor(limitColor);
    limitLabel_->setTextColor(labelColor);
    limitLabel_->setFont(limitFont);
    limitLabel_->setText(limitString);
    // A new text or font changes the label's size, and with it the label's position.
    setNeedsLayout();
}

void StorageIndicatorView::layoutSubviews() {
    views::View::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    const double fraction = std::clamp(limitPercentageValue, 0.0, 1.0);
    gfx::Rect track{inset.left, inset.top + (h - TrackHeight) / 2 - inset.bottom,
                    w - inset.left - inset.right, TrackHeight};
    totalBarView_->setFrame(track);
    limitBarView_->setFrame({0, 0, track.width() * fraction, track.height()});
    const gfx::Size size = limitLabel_->sizeThatFits({0, 0});
    // The label ends where the used part ends but never starts left of the track. With a width of
    // 320 and the default insets the track runs from 30 to 290; a fraction of 0.25 ends at 95, so
    // a label 80 wide would start at 15 and is moved to 30.
    const double x = std::max(track.x() + track.width() * fraction - size.width, track.x());
    limitLabel_->setFrame({x, track.y() + track.height() + 4, size.width, size.height});
    limitBarView_->setHidden(calculating);
    limitLabel_->setHidden(calculating);
}

}  // namespace murvel
