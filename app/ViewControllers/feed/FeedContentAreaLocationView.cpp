/*
 * Builds two texts from a record's coordinates, one for the simple and detailed views and one for
 * the grid, and shows the one that fits the mode in a single label. Configuring makes both texts
 * and starts a reverse lookup of the place; layout then picks text, font and frame, so it has to
 * follow configuring. A name that arrives later replaces the verbose text, and the label's text
 * too when the current mode shows it.
 */
#include "ViewControllers/feed/FeedContentAreaLocationView.h"

#include <cstdio>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/ReverseGeolocationLookup.h"
#include "ui/Theme.h"
#include "views/Label.h"

namespace murvel {

namespace {

struct LocationFonts {
    gfx::Font verbose = Theme::font(Theme::Light, 15);
    gfx::Font grid = Theme::font(Theme::Light, 10);
};

// Built on first use, so the theme is not asked for fonts during static initialisation, and then
// shared by the views.
const LocationFonts& locationFonts() {
    static const LocationFonts fonts;
    return fonts;
}

// The format must hold exactly two floating-point conversions, latitude first. snprintf cuts a
// text longer than 95 characters instead of overrunning the buffer.
std::string coordinateText(const char* format, const Coordinate& c) {
    char text[96];
    std::snprintf(text, sizeof text, format, c.latitude, c.longitude);
    return text;
}

}  // namespace

FeedContentAreaLocationView::FeedContentAreaLocationView(const gfx::Rect& frame)
    : FeedContentAreaView(frame) {
    locationLabel_ = std::make_shared<views::Label>();
    locationLabel_->setNumberOfLines(0);
    locationLabel_->setTextColor(gfx::Color::darkGray());
    addSubview(locationLabel_);
}

std::string FeedContentAreaLocationView::verboseText(const Coordinate& c,
                                                     const std::optional<std::string>& placeName) {
    // An empty name counts as none. "Oslo" at 59.913869, 10.752245 gives the name on one line and
    // "59.913869, 10.752245" on the next.
    if (placeName && !placeName->empty()) return *placeName + coordinateText("\n%1.6f, %1.6f", c);
    return coordinateText("Location:\n%1.6f, %1.6f", c);
}

std::string FeedContentAreaLocationView::gridText(const Coordinate& c) {
    return coordinateText("lat %1.6f\nlong %1.6f", c);
}

void FeedContentAreaLocationView::configureContentArea(const FeedItemData::Ptr& card,
                                                       SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    Coordinate where = card && card->dent ? card->dent->coordinate() : Coordinate::invalid();
    verboseLocationString_ = verboseText(where);
    gridLocationString_ = gridText(where);
    if (!where.isValid()) return;
    // The place's name (the reverse lookup's service, else the bundled gazetteer) takes the place of
    // "Location:" once known: at once from the gazetteer or the cache, later from a server.
    auto weak = base::weakSelf(this);
    // The handler holds the card itself, so its address cannot be reused by a new card and the
    // comparison below stays reliable.
    auto shown = card;
    ReverseGeolocationLookup::withRegion(where, where)
        ->lookupWithCompletionHandler([weak, shown, where](std::optional<std::string> name) {
            if (!name) return;
            auto apply = [weak, shown, where, name] {
                auto self = weak.lock();
                // The view may show another card by the time the name is known; a late name is
                // then dropped.
                if (!self || self->card() != shown) return;
                self->verboseLocationString_ = verboseText(where, name);
                // The other modes do not show this string, so for them it only waits in the field
                // until a later layout.
                if (self->flowType_ == FeedFlow::Clean || self->flowType_ == FeedFlow::Detailed)
                    self->locationLabel_->setText(self->verboseLocationString_);
            };
            // The label is touched on the main queue only. A name already at hand there is applied
            // at once, without waiting for another turn of the queue.
            if (base::DispatchQueue::main()->isCurrent())
                apply();
            else
                base::DispatchQueue::main()->async(apply);
        });
}

void FeedContentAreaLocationView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    gfx::Rect b = bounds();
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            locationLabel_->setText(verboseLocationString_);
            locationLabel_->setFont(locationFonts().verbose);
            locationLabel_->setFrame({b.x() + 15, b.y() + 5, b.width() - 30, b.height() - 10});
            locationLabel_->setAlpha(1);
            break;
        case FeedFlow::Grid:
            locationLabel_->setText(gridLocationString_);
            locationLabel_->setFont(locationFonts().grid);
            locationLabel_->setFrame({b.x() + 5, b.y() + 5 + 30, b.width() - 10, b.height() - 10});
            locationLabel_->setAlpha(1);
            break;
        case FeedFlow::Compressed:
            // Hidden, not removed: the other modes set the alpha back to 1.
            locationLabel_->setAlpha(0);
            break;
        default:
            break;
    }
}

}  // namespace murvel
