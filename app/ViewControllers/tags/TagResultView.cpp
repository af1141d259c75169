/*
 * Fills a horizontal strip with tag buttons, page by page, on top of the paging in
 * ResultStripView. Each entry of a page becomes a search token and a button, placed at
 * `nextPosition_`, the running x position that the button for the popup advances as well. A tap
 * opens the feed through the root container with the tag added to the current filter, while a long
 * press opens the action wheel for the tag. Opening the popup and reporting an empty result go to
 * `resultDelegate`, and are dropped once that is gone.
 */
#include "ViewControllers/tags/TagResultView.h"

#include "ViewControllers/shared/ScreenHooks.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "model/TagCellData.h"
#include "model/TagsVelloRetriever.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Screen.h"

namespace murvel {

TagResultView::TagResultView(const gfx::Rect& frame)
    : ResultStripView(frame, Look{Theme::color(ColorRole::resultStrip), false, 0, 55}) {}

// Use this instead of the constructor alone: initialize runs only once a shared pointer owns the
// strip.
std::shared_ptr<TagResultView> TagResultView::create(const gfx::Rect& frame) {
    auto strip = std::make_shared<TagResultView>(frame);
    strip->initialize();
    return strip;
}

void TagResultView::layoutSubviews() {
    ResultStripView::layoutSubviews();
    // Runs after the base layout and changes only the vertical centre, keeping the x that the
    // spinner already has.
    if (const auto& spinner = activityIndicator())
        spinner->setCenter({spinner->center().x, bounds().height() / 2});
}

std::shared_ptr<FilterListVelloRetriever> TagResultView::makePageRequest(std::int64_t offset,
                                                                         std::int64_t count) {
    return TagsVelloRetriever::withDataOffset(offset, count, 1, myFilter());
}

void TagResultView::removeEntries() {
    // tagButtons returns its own list, so removing views does not disturb the loop.
    // `nextPosition_` is not reset here.
    for (const auto& button : tagButtons()) button->removeFromSuperview();
}

void TagResultView::reportFinishedEmpty() {
    if (auto d = resultDelegate.lock()) d->tagsResultFinishedEmpty();
}

std::shared_ptr<DeetSearchToken> TagResultView::searchTokenFromTagEntry(const base::Dictionary& entry) {
    auto take = [&](const char* key, const char* missing) -> base::Value {
        const base::Value& value = entry[key];
        return value.isNull() ? base::Value(missing) : value;
    };
    base::Dictionary token{{"displayValue", take("displayName", "\u2022")},
                           {"name", take("deetName", "(missing name)")},
                           {"value", take("id", "(missing value)")},
                           {"category", take("deetCategory", "(missing category)")},
                           {"imageDigest", take("imageDigest", "missing imageDigest")}};
    return DeetSearchToken::withDictionary(token);
}

void TagResultView::addEntries(const base::Array& entries) {
    const double h = bounds().height();
    for (const auto& element : entries) {
        const base::Dictionary* entry = element.getDictionary();
        // An element that is not a dictionary is skipped and takes no room in the strip.
        if (!entry) continue;
        auto token = searchTokenFromTagEntry(*entry);
        auto button = TagImageButton::create(token, base::strongSelf(this));
        button->data = *entry;
        // A measured width of 60 gives a button 70 wide, and the next one starts 75 further on.
        double width = TagImageButton::calculateTagViewSizeForToken(token, false).width + 10;
        button->setFrame({nextPosition_, 5, width, h - 10});
        addSubview(button);
        nextPosition_ += width + 5;
        popIn(button);
    }
}

void TagResultView::addGoModalButton() {
    auto button = views::Button::create();
    button->setImage(gfx::Image::imageNamed("open_tags_button", {24, 24}, views::Screen::main().scale()),
                     views::ControlState::Normal);
    auto weak = base::weakSelf(this);
    button->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->goModalButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    button->sizeToFit();
    gfx::Size size = button->bounds().size;
    button->setFrame({nextPosition_, 12, size.width, size.height});
    setGoModalButton(button);
    // Entries added later start after this button and a gap of 5, so the order of the calls
    // decides the order in the strip.
    nextPosition_ += size.width + 5;
    addGoModalDelimiter(Theme::color(ColorRole::tag), 22);
}

std::shared_ptr<views::Button> TagResultView::goModalButton() const {
    // The static cast relies on the stored view being a views::Button, as the one set in
    // addGoModalButton is.
    return std::static_pointer_cast<views::Button>(goModalButtonView());
}

void TagResultView::goModalButtonPressed() {
    if (auto d = resultDelegate.lock()) d->goModalButtonPressedForTagResultView(*this);
}

// Without a current filter the tag's own filter is used alone. Without a token, or with a token
// that has no filter, the result is null even if a current filter exists, and the tap then opens
// nothing.
DentFilterPtr TagResultView::filterForTappedToken(const SearchTokenPtr& token, const DentFilterPtr& current) {
    auto filter = token ? token->dentFilter() : nullptr;
    if (current && filter) filter = current->dentFilterByAddingOperation(filter);
    return filter;
}

void TagResultView::tagButtonPressed(TagImageButton& button) {
    // The hint is told about the press before any early return, so a tap that leads nowhere still
    // counts.
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Feed");
    auto filter = filterForTappedToken(button.token(), FilterManager::manager().dentFilter());
    if (!filter) return;
    MurvelMixpanel::trackFilter("taglist", false, "feed", filter);
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->pushNewPrimaryView("feed", filter);
}

void TagResultView::tagButtonLongPressed(TagImageButton& button) {
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Feed");
    const base::Dictionary* entry = button.data.getDictionary();
    if (!entry) return;
    auto item = TagCellData::TagCellDataWithData(*entry);
    // The wheel needs an identifier and a name; an entry lacking either is ignored.
    if (item->identifier().isNull() || !item->fullName()) return;
    MurvelMixpanel::trackFilter("taglist", true, "feed", item->dentFilter());
    // From the root container, which the strip lies in.
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        ScreenHooks::installed().openWheel(item, *root);
}

std::vector<std::shared_ptr<TagImageButton>> TagResultView::tagButtons() const {
    std::vector<std::shared_ptr<TagImageButton>> buttons;
    for (const auto& view : subviews())
        if (auto button = std::dynamic_pointer_cast<TagImageButton>(view)) buttons.push_back(button);
    return buttons;
}

}  // namespace murvel
