/*
 * Shows the tags as a sectioned grid and loads them piece by piece. The sort order decides how:
 * orders 1 and 2 append pages at the end of the list, while order 0 first loads an index that lays
 * out placeholders and then fills in the ones on screen. Every change of order, refresh or change
 * of credentials goes through reloadWithMessage, which empties the list and starts the first
 * request. Answers come back through indexAnswered and pageAnswered, which update the list first
 * and the collection view after it. The in-progress flag ties scrolling to loading: while it is
 * set, neither showing cells nor slow scrolling asks for more.
 */
#include "ViewControllers/tags/TagViewController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "ViewControllers/shared/CellPictures.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "ViewControllers/tags/TagCollectionCell.h"
#include "ViewControllers/tags/TagCollectionHeader.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/PreferencesManager.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "ui/AlphaScrubView.h"
#include "ui/AnimatedPeopleLoadingView.h"
#include "ui/MurvelRefreshControl.h"
#include "ui/Theme.h"
#include "views/CollectionView.h"
#include "views/Label.h"
#include "views/Layer.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"

namespace murvel {

namespace {

// The theme is asked once, at the first call, and the color is kept for the life of the process.
const gfx::Color& primaryColor() {
    static const gfx::Color color = Theme::color(ColorRole::tag);
    return color;
}
const gfx::Color& secondaryColor() {
    static const gfx::Color color = Theme::color(ColorRole::placeholderDisc);
    return color;
}

// Shared by every instance: the last offset the scroll handler saw (none yet: the first scroll reports
// nothing), the last speed sample, and whether the end of a drag already loaded the cells.
struct ScrollTracking {
    // Until the first scroll replaces it, the difference to any real offset is a huge negative
    // number, not a step that was scrolled.
    double lastOffset = DBL_MAX;
    double sampleOffset = 0;
    // Zero means that no sample was taken yet; the first scroll then only starts a sample and
    // computes no speed.
    double sampleTime = 0;
    // Set when a drag ends without gliding on, so that an end of deceleration reported after it
    // does not load the same cells again.
    bool dragEndLoaded = false;
};
ScrollTracking& scrollTracking() {
    static ScrollTracking tracking;
    return tracking;
}

// The names are used for tracking only. The numbers are the values of sortOrder_ used throughout:
// 0, 1 and 2.
const char* subviewName(int order) {
    switch (order) {
        case 0:
            return "all";
        case 1:
            return "latest";
        case 2:
            return "most common";
        default:
            return "?";
    }
}

constexpr double kScrubberWidth = 30;
constexpr double kLetterSide = 90;

}  // namespace

// The list makes its own items through these two functions: a placeholder from the name of its
// partition, and a filled item from an entry of an answer.
TagViewController::TagViewController()
    : list_([](std::string partition) { return TagCellData::TagCellDataPlaceholder(std::move(partition)); },
            [](base::Dictionary entry) { return TagCellData::TagCellDataWithData(std::move(entry)); }) {}

TagViewController::~TagViewController() = default;

std::shared_ptr<TagViewController> TagViewController::create() {
    return std::make_shared<TagViewController>();
}

// ---- The primary-view contract ----

std::optional<std::vector<SubMenuItem>> TagViewController::querySubMenuItems() {
    // The rows run opposite to the sort orders: row 0 is order 2 and row 2 is order 0. Changing
    // the rows means changing querySelectedSubMenuItem and subMenuItemSelected as well.
    return std::vector<SubMenuItem>{"Most common", "Latest", "All"};
}

long TagViewController::querySelectedSubMenuItem() {
    switch (sortOrder_) {
        case 2:
            return 0;
        case 1:
            return 1;
        default:
            return 2;
    }
}

// Turns a row into an order by 2 - index, so row 0 gives order 2. Any other index is ignored.
// Choosing the row already selected still reloads.
void TagViewController::subMenuItemSelected(long index) {
    if (index >= 0 && index <= 2) actionForSortButton(static_cast<int>(2 - index));
}

void TagViewController::setContentInset(const gfx::EdgeInsets& insets) {
    // Kept even before the view exists; viewDidLoad then hands it to the collection.
    contentInset_ = insets;
    if (collection_) collection_->setContentInset(insets);
    layoutScrubber();
}

// ---- Screen ----

void TagViewController::loadView() {
    // The frames here are laid out for a 390 by 844 root. The autoresizing masks adapt most of
    // them to the real size, and layoutScrubber recomputes the scrubber's frame.
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    layout_ = std::make_shared<views::CollectionViewFlowLayout>();
    layout_->itemSize = {78, 92};
    layout_->minimumInteritemSpacing = 8;
    layout_->minimumLineSpacing = 12;
    layout_->sectionInset = {15, 24, 15, 24};
    layout_->headerReferenceSize = {0, 40};
    layout_->footerReferenceSize = {0, 8};
    layout_->packsLines = true;
    collection_ = views::CollectionView::create(root->bounds(), layout_);
    collection_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    collection_->setBackgroundColor(gfx::Color::white());
    root->addSubview(collection_);

    noContentMessageLabel_ = std::make_shared<views::Label>();
    noContentMessageLabel_->setText("Your tags will show here once your records carry some.");
    noContentMessageLabel_->setFont(Theme::emptyMessage());
    noContentMessageLabel_->setTextAlignment(gfx::TextAlignment::center);
    noContentMessageLabel_->setNumberOfLines(0);
    noContentMessageLabel_->setFrame({40, 844 / 2.0 - 40, 310, 80});
    noContentMessageLabel_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                                views::Autoresizing::FlexibleTopMargin |
                                                views::Autoresizing::FlexibleBottomMargin);
    root->addSubview(noContentMessageLabel_);

    animatedLoadingView_ = AnimatedPeopleLoadingView::create(root->bounds());
    animatedLoadingView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                              views::Autoresizing::FlexibleHeight);
    root->addSubview(animatedLoadingView_);

    alphaScrubView_ =
        std::make_shared<AlphaScrubView>(gfx::Rect{390 - kScrubberWidth, 5, kScrubberWidth, 844 - 10});
    alphaScrubView_->awakeFromNib();
    root->addSubview(alphaScrubView_);

    scrubberLetterLabel_ = std::make_shared<views::Label>();
    // Centers the square: (390 - 90) / 2 puts it at x 150 and (844 - 90) / 2 at y 377. The four
    // flexible margins keep it centered when the root changes size.
    scrubberLetterLabel_->setFrame(
        {(390 - kLetterSide) / 2, (844 - kLetterSide) / 2, kLetterSide, kLetterSide});
    scrubberLetterLabel_->setAutoresizingMask(
        views::Autoresizing::FlexibleLeftMargin | views::Autoresizing::FlexibleRightMargin |
        views::Autoresizing::FlexibleTopMargin | views::Autoresizing::FlexibleBottomMargin);
    scrubberLetterLabel_->setFont(Theme::font(Theme::Bold, 48));
    scrubberLetterLabel_->setTextColor(gfx::Color::white());
    scrubberLetterLabel_->setTextAlignment(gfx::TextAlignment::center);
    scrubberLetterLabel_->setUserInteractionEnabled(false);
    root->addSubview(scrubberLetterLabel_);
    setView(root);
}

void TagViewController::viewDidLoad() {
    auto me = base::strongSelf(this);
    // The callbacks below hold only this weak pointer, so they do not keep the controller alive,
    // and each checks that it still exists when it runs.
    std::weak_ptr<TagViewController> weak = me;
    observe(Session::UpdatedCredentialsNotification, [weak](const base::Notification&) {
        // The reload touches views, so it is moved to the main queue and runs after the
        // notification has been delivered.
        base::DispatchQueue::main()->async([weak] {
            if (auto s = weak.lock()) s->reloadWithMessage();
        });
    });
    observe(PreferencesManager::ChangedNotification, [weak](const base::Notification& notification) {
        // Other changes of the preferences leave the list as it is.
        if (!PreferencesManager::savedContentPreferences(notification)) return;
        base::DispatchQueue::main()->async([weak] {
            if (auto s = weak.lock()) s->reloadWithMessage();
        });
    });

    alphaScrubView_->setPrimaryColor(primaryColor(), secondaryColor());
    collection_->registerClass<TagCollectionCell>(TagCollectionCell::ReuseIdentifier);
    collection_->registerClassForSupplementaryView<TagCollectionHeader>(
        views::CollectionView::elementKindSectionHeader, TagCollectionHeader::ReuseIdentifier);
    collection_->registerSupplementaryFactory(
        views::CollectionView::elementKindSectionFooter, TagCollectionHeader::FooterReuseIdentifier,
        [] { return std::make_shared<views::CollectionReusableView>(); });
    collection_->dataSource = std::static_pointer_cast<views::CollectionViewDataSource>(me);
    collection_->delegate = std::static_pointer_cast<views::CollectionViewDelegateFlowLayout>(me);
    collection_->setContentInset(contentInset_);
    layout_->sectionHeadersPinToVisibleBounds = true;

    refreshControl_ = MurvelRefreshControl::create();
    refreshControl_->setBackgroundColor(Theme::color(ColorRole::refreshBackground));
    collection_->addSubview(refreshControl_);
    refreshControl_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->pulledRefresh();
        },
        views::ControlEvent::ValueChanged);

    noContentMessageLabel_->setTextColor(primaryColor());
    noContentMessageLabel_->setAlpha(0);
    animatedLoadingView_->setTemplateView(collection_);
    animatedLoadingView_->setNeedsLayout();
    animatedLoadingView_->setAlpha(0);

    scrubberLetterLabel_->setText("");
    scrubberLetterLabel_->setBackgroundColor(primaryColor());
    scrubberLetterLabel_->layer()->setCornerRadius(kLetterSide / 2);
    scrubberLetterLabel_->setClipsToBounds(true);
    scrubberLetterLabel_->setAlpha(0);

    tagIndexRetriever_.reset();
    prefetchInProgress_ = false;
    alphaScrubView_->setAlpha(0);
    // Nothing is loaded here. The first viewDidAppear sees this flag and starts the loading, once
    // the view is on screen.
    reloadOnNextAppearance_ = true;
    pinching_ = false;
    sortOrder_ = 1;
    list_.clear();

    auto pinch =
        std::make_shared<views::PinchGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
            if (auto s = weak.lock()) s->handlePinch(static_cast<views::PinchGestureRecognizer&>(recognizer));
        });
    collection_->addGestureRecognizer(pinch);
    auto longPress =
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
            if (auto s = weak.lock()) s->handleLongPress(recognizer);
        });
    collection_->addGestureRecognizer(longPress);
}

void TagViewController::viewWillAppear(bool) {
    if (collection_) {
        collection_->setAlpha(1);
        // Counterpart of the release in viewDidDisappear; the two calls have to stay paired.
        restoreCellPictures(*collection_);
    }
}

void TagViewController::viewDidAppear(bool) {
    MurvelMixpanel::trackView("tags", std::nullopt, FilterManager::manager().dentFilter());
    if (scrubberLetterLabel_) scrubberLetterLabel_->setAlpha(0);
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    // Only the first appearance after loading the view reloads. Coming back later keeps the list
    // and the scroll position.
    if (reloadOnNextAppearance_) {
        reloadOnNextAppearance_ = false;
        reloadWithMessage();
    }
}

void TagViewController::viewDidDisappear(bool) {
    if (auto* host = primaryHost()) host->setWaiting(false);
    removeLoadingMessage();
    if (collection_) releaseCellPictures(*collection_);
}

void TagViewController::viewDidLayoutSubviews() {
    layoutScrubber();
}

// Keeps the scrubber at the right edge, 5 points inside the content insets. With insets of 0 above
// and 64 below in a view 844 high, it starts at 5 and is 844 - 5 - 69 = 770 high. The height never
// goes below zero, even when the insets exceed the view. Does nothing before the view is loaded.
void TagViewController::layoutScrubber() {
    if (!alphaScrubView_ || !view()) return;
    gfx::Rect b = view()->bounds();
    double top = contentInset_.top + 5, bottom = contentInset_.bottom + 5;
    alphaScrubView_->setFrame(
        {b.width() - kScrubberWidth, top, kScrubberWidth, std::max(0.0, b.height() - top - bottom)});
}

// Restarts the list from nothing in the current order. The list is cleared before the request
// because fetchMoreTags takes its offset from the number of elements listed, and the collection is
// reloaded so that it no longer counts the old items. The index path of the remembered cell
// belongs to the old list and goes with it.
void TagViewController::reloadWithMessage() {
    if (!collection_) return;
    list_.clear();
    noContentMessageLabel_->setAlpha(0);
    whoIsThisIndexPath_.reset();
    // What was asked for the list shown before is no longer wanted.
    dropPageRequest();
    if (sortOrder_ == 0)
        fetchTagIndex();
    else
        fetchMoreTags();
    collection_->reloadData();
    animatedLoadingView_->setNeedsLayout();
    animatedLoadingView_->layoutIfNeeded();
    animatedLoadingView_->startAnimation();
    // The fade-in is started only from an invisible view; a reload during a running one leaves the
    // opacity alone.
    if (animatedLoadingView_->alpha() <= 0.1) {
        std::weak_ptr<AnimatedPeopleLoadingView> loading = animatedLoadingView_;
        views::View::animate(0.8, [loading] {
            if (auto l = loading.lock()) l->setAlpha(1);
        });
    }
}

// Fades the loading view out and, once that is done, shows the message for an empty list. When the
// loading view is not up, it returns at once and the empty message is not touched either.
void TagViewController::removeLoadingMessage() {
    if (!animatedLoadingView_ || animatedLoadingView_->alpha() < 0.9) return;
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.5,
        [weak] {
            if (auto s = weak.lock()) s->animatedLoadingView_->setAlpha(0);
        },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            s->animatedLoadingView_->stopAnimation();
            // Checked at the end of the fade and not at its start, so that tags which arrive in
            // the meantime keep the message hidden.
            if (s->list_.isEmpty()) s->noContentMessageLabel_->setAlpha(1);
        });
}

void TagViewController::pulledRefresh() {
    reloadWithMessage();
    // The control is closed at once, without waiting for the answer; the loading view started by
    // the reload shows the progress from here on.
    refreshControl_->endRefreshing();
}

// Switches the order and reloads. Works before the view is loaded too: the order is then only
// stored and tracked.
void TagViewController::actionForSortButton(int order) {
    sortOrder_ = order;
    if (layout_) {
        // Order 0 needs room for the scrubber, 30 points wide, at the right. Left and right insets
        // add up to 48 in both cases (12 + 36 and 24 + 24), so the cells keep the same width to
        // share and the columns do not change.
        if (order == 0)
            layout_->sectionInset = {15, 12, 15, 36};
        else
            layout_->sectionInset = {15, 24, 15, 24};
        // The collection may be using another layout object than layout_, and the one in use has
        // to get the insets before it is invalidated.
        if (auto current = currentFlowLayout(); current && current != layout_)
            current->sectionInset = layout_->sectionInset;
        collection_->collectionViewLayout()->invalidateLayout();
    }
    // Only hides the scrubber. For order 0 it is shown again by receiveIndexData, when its letters
    // are known.
    if (order != 0 && alphaScrubView_) alphaScrubView_->setAlpha(0);
    if (collection_) collection_->showsVerticalScrollIndicator = order != 0;
    reloadWithMessage();
    MurvelMixpanel::trackView("tags", std::string(subviewName(order)), FilterManager::manager().dentFilter());
}

// Called by the scrubber with the section under the finger, or with -1 when it is let go. Other
// indexes outside the list are ignored. The drag itself only scrolls and shows the letter; the
// cells where it stopped are asked for on -1.
void TagViewController::actionForScrubberDrag(std::int32_t index) {
    if (index >= 0 && index < list_.sectionCount()) {
        // A section without items has no item 0 to scroll to, but the scrubber and the letter
        // still follow.
        if (list_.itemCount(index) > 0) {
            collection_->scrollToItemAtIndexPath({index, 0}, views::CollectionViewScrollPosition::Top, false);
            double y = collection_->contentOffset().y;
            // The jump puts the first item at the very top, where the pinned header, 40 points
            // high, would cover it. Asking for a point 44 higher moves the content back: from an
            // offset of 1000 to 956.
            collection_->scrollRectToVisible({0, y - 44, 1, 1}, false);
        }
        alphaScrubView_->adjustScrubberPosition(index);
        // The fade-in starts only when the letter is hidden, not at every step of the drag.
        if (scrubberLetterLabel_->alpha() == 0) {
            std::weak_ptr<views::Label> label = scrubberLetterLabel_;
            views::View::animate(0.1, [label] {
                if (auto l = label.lock()) l->setAlpha(0.8);
            });
        }
        scrubberLetterLabel_->setText(alphaScrubView_->stringForPosition(index).value_or(""));
    } else if (index == -1) {
        loadVisibleCells();
        std::weak_ptr<views::Label> label = scrubberLetterLabel_;
        views::View::animate(0.3, [label] {
            if (auto l = label.lock()) l->setAlpha(0);
        });
    }
}

// Null before the view is loaded, and also when the collection uses a layout of another type.
std::shared_ptr<views::CollectionViewFlowLayout> TagViewController::currentFlowLayout() const {
    return collection_ ? std::dynamic_pointer_cast<views::CollectionViewFlowLayout>(
                             collection_->collectionViewLayout())
                       : nullptr;
}

// Copies the settings one by one. A setting used by this view but not copied here would fall back
// to its default at the first pinch.
std::shared_ptr<views::CollectionViewFlowLayout> TagViewController::cloneLayout(
    const views::CollectionViewFlowLayout& layout) {
    auto clone = std::make_shared<views::CollectionViewFlowLayout>();
    clone->scrollDirection = layout.scrollDirection;
    clone->minimumLineSpacing = layout.minimumLineSpacing;
    clone->minimumInteritemSpacing = layout.minimumInteritemSpacing;
    clone->itemSize = layout.itemSize;
    clone->estimatedItemSize = layout.estimatedItemSize;
    clone->sectionInset = layout.sectionInset;
    clone->headerReferenceSize = layout.headerReferenceSize;
    clone->footerReferenceSize = layout.footerReferenceSize;
    clone->sectionFootersPinToVisibleBounds = layout.sectionFootersPinToVisibleBounds;
    clone->sectionHeadersPinToVisibleBounds = layout.sectionHeadersPinToVisibleBounds;
    clone->packsLines = layout.packsLines;
    return clone;
}

// For cells of 78 by 92, a scale of 1.2 gives the factor 1.1 and 85.8 by 101.2. A scale of 2 gives
// 117 wide, over the limit, so the maximum of 101.4 by 119.6 is returned. Only the width is
// tested, and both sides are replaced together, which keeps the proportions because the limits are
// 0.75 and 1.3 times 78 by 92.
gfx::Size TagViewController::pinchedItemSize(gfx::Size size, double scale) {
    double f = (scale - 1) / 2 + 1;
    double w = size.width * f;
    // Written as a negated comparison so that a width that is not a number also ends at the
    // minimum.
    if (!(w >= MinimumItemWidth)) return {MinimumItemWidth, MinimumItemHeight};
    if (w > MaximumItemWidth) return {MaximumItemWidth, MaximumItemHeight};
    return {w, size.height * f};
}

void TagViewController::handlePinch(views::PinchGestureRecognizer& pinch) {
    switch (pinch.state()) {
        case views::GestureState::Began:
            pinching_ = true;
            // The scale of a pinch counts from its start, so each step is computed from the layout
            // kept here. Starting from the previous step instead would multiply the scales.
            originalLayout_ = currentFlowLayout();
            break;
        case views::GestureState::Changed: {
            if (!originalLayout_) break;
            // Each step gets a fresh copy, which leaves the original as it was for the next step.
            // layout_ follows, so that later changes of the insets reach the layout in use.
            auto next = cloneLayout(*originalLayout_);
            next->itemSize = pinchedItemSize(next->itemSize, pinch.scale());
            collection_->collectionViewLayout()->invalidateLayout();
            collection_->setCollectionViewLayout(next, false);
            layout_ = next;
            break;
        }
        case views::GestureState::Ended:
            originalLayout_.reset();
            pinching_ = false;
            break;
        default:
            break;
    }
}

void TagViewController::handleLongPress(views::GestureRecognizer& recognizer) {
    // A long press reports several states; acting on the first alone opens the wheel once per
    // press.
    if (recognizer.state() != views::GestureState::Began) return;
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Tags");
    auto path = collection_->indexPathForItemAtPoint(recognizer.locationInView(collection_.get()));
    if (!path) return;
    auto item = list_.dataForIndexPath(*path);
    // Placeholders and items without an identifier or a name have no tag to act on yet.
    if (!item || item->isPlaceholder() || item->identifier().isNull() || !item->fullName()) return;
    MurvelMixpanel::trackFilter("taglist", true, "tags", item->dentFilter());
    auto popup = popupController.lock();
    // Inside the tag popup the popup presents the wheel; otherwise this controller does.
    views::ViewController& presenter = popup ? *popup : static_cast<views::ViewController&>(*this);
    ScreenHooks::installed().openWheel(item, presenter);
}

// Shows the hint only when the remembered cell still exists on screen and lies well inside it:
// more than 100 points from the top and 80 from the bottom. In a collection 844 high, a cell 92
// high qualifies when its top is between 100 and 672.
void TagViewController::checkForWhoIsThis() {
    if (!whoIsThisIndexPath_ || !collection_->cellForItemAtIndexPath(*whoIsThisIndexPath_)) return;
    auto attributes = collection_->layoutAttributesForItemAtIndexPath(*whoIsThisIndexPath_);
    if (!attributes) return;
    gfx::Rect rect = collection_->convertRectTo(attributes->frame, view().get());
    if (rect.minY() > 100 && rect.maxY() < collection_->bounds().height() - 80)
        ApplicationHints::getSingletonInstance().didShowWhoIsThisTag(view(), rect);
}

// ---- Requests and answers ----

void TagViewController::fetchTagIndex() {
    if (auto* host = primaryHost()) host->setWaiting(true);
    // Stops following the earlier index request before a new one is made. The new one is observed
    // and stored before fetch, so that its answer finds everything in place.
    tagIndexRetriever_.observation = {};
    auto request = TagsVelloRetriever::withIndexFilter(myFilter);
    tagIndexRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &TagViewController::tagIndexRetriever_,
                      &TagViewController::indexAnswered);
    tagIndexRetriever_.request = request;
    request->fetch();
}

void TagViewController::indexAnswered(const TagsVelloRetriever::Ptr& request) {
    tagIndexRetriever_.reset();
    auto answer = request->response();
    const base::Array* entries = answer ? answer->getArray() : nullptr;
    if (!entries) {
        // Nothing came: the waiting ends, and a pull tries again.
        if (auto* host = primaryHost()) host->setWaiting(false);
        return;
    }
    // The order was changed while the index was on its way. Its letters and placeholders do not
    // fit the list now shown, so the answer is dropped.
    if (sortOrder_ != 0) {
        base::Log::info("Received unwanted index data!");
        return;
    }
    receiveIndexData(*entries);
}

// Lays out the sections and sets up the scrubber with their letters. If the list changed, the
// loading view stays up until the first page arrives through receiveData; if not, no page is asked
// for and it has to be removed here.
void TagViewController::receiveIndexData(const base::Array& entries) {
    if (auto* host = primaryHost()) host->setWaiting(false);
    auto result = list_.receiveIndexData(entries);
    if (!result.changed) removeLoadingMessage();
    alphaScrubView_->setAlpha(1);
    auto weak = base::weakSelf(this);
    alphaScrubView_->setupScrubRange(result.letters, [weak](std::int32_t index) {
        if (auto s = weak.lock()) s->actionForScrubberDrag(index);
    });
    if (result.changed) {
        // Asked for before the reload, which sets the in-progress flag first: the placeholders
        // drawn next do not lead to a second request through slow scrolling.
        fetchTagsFromOffset(0, PageSize);
        collection_->reloadData();
    }
}

// Asks for `count` tags from `offset` in the current order. A page still on its way is no longer
// followed, so the latest call wins. The flag is set here and cleared in dropPageRequest and when
// a page is received.
void TagViewController::fetchTagsFromOffset(std::int64_t offset, std::int64_t count) {
    prefetchInProgress_ = true;
    if (auto* host = primaryHost()) host->setWaiting(true);
    tagDataRetriever_.observation = {};
    auto request = TagsVelloRetriever::withDataOffset(offset, count, sortOrder_, myFilter);
    tagDataRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &TagViewController::tagDataRetriever_,
                      &TagViewController::pageAnswered);
    tagDataRetriever_.request = request;
    request->fetch();
}

void TagViewController::fetchMoreTags() {
    // The next page starts after what is listed: with 128 tags it asks for 64 from offset 128.
    // After a clear it is the first page.
    fetchTagsFromOffset(list_.sumOfElements(), PageSize);
}

// The slot and the flag are cleared together. A flag left set would keep cellForItemAtIndexPath
// and followScroll from asking again.
void TagViewController::dropPageRequest() {
    tagDataRetriever_.reset();
    prefetchInProgress_ = false;
}

void TagViewController::pageAnswered(const TagsVelloRetriever::Ptr& request) {
    // Cleared first, so that a failed or unwanted answer also leaves loading free to go on.
    dropPageRequest();
    auto answer = request->response();
    const base::Array* entries = answer ? answer->getArray() : nullptr;
    if (!entries || request->sortOrder() != sortOrder_) {
        // A failed page, or one asked for in an order no longer shown: nothing changes, and loading can go
        // on.
        if (auto* host = primaryHost()) host->setWaiting(false);
        return;
    }
    // The offset comes from the request and not from the list, because in order 0 the page may
    // belong anywhere among the placeholders.
    receiveData(*entries, request->offset());
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
}

void TagViewController::receiveData(const base::Array& entries, std::int64_t offset) {
    if (auto* host = primaryHost()) host->setWaiting(false);
    if (sortOrder_ == 0)
        receiveAlphaData(entries, offset);
    else
        receiveOtherData(entries);
    removeLoadingMessage();
}

// The sections and placeholders already stand from the index, so the page fills items in place
// from `offset` on, and only the cells that changed are reloaded.
void TagViewController::receiveAlphaData(const base::Array& entries, std::int64_t offset) {
    prefetchInProgress_ = false;
    auto changed = list_.receiveAlphaData(entries, offset);
    if (list_.sectionCount() > 0) noContentMessageLabel_->setAlpha(0);
    if (!changed.empty()) collection_->reloadItemsAtIndexPaths(changed);
}

void TagViewController::receiveOtherData(const base::Array& entries) {
    prefetchInProgress_ = false;
    // The list is merged inside the batch, next to the insertions that describe it, so that the
    // counts the collection asks for agree with them. The captures by reference rely on the block
    // running before this method returns.
    collection_->performBatchUpdates(
        [this, &entries] {
            auto merge = list_.mergePage(entries);
            if (list_.sectionCount() > 0) noContentMessageLabel_->setAlpha(0);
            // A page may add new sections as well as items to sections already shown; each kind is
            // reported on its own.
            if (!merge.sections.empty()) collection_->insertSections(merge.sections);
            if (!merge.items.empty()) collection_->insertItemsAtIndexPaths(merge.items);
        },
        [](bool) {});
}

// Applies to order 0 alone, the one with placeholders. The visible ones are turned into one span
// of offset and count, asked for in a single request; with none in sight nothing is asked for. It
// does not look at the in-progress flag, so when scrolling stops, the cells on screen replace an
// older request.
void TagViewController::loadVisibleCells() {
    if (sortOrder_ != 0 || !collection_) return;
    if (auto span = list_.placeholderSpan(collection_->indexPathsForVisibleItems()))
        fetchTagsFromOffset(span->first, span->second);
}

// ---- Collection view ----

int TagViewController::numberOfSectionsInCollectionView(views::CollectionView&) {
    return list_.sectionCount();
}

int TagViewController::numberOfItemsInSection(views::CollectionView&, int section) {
    return list_.itemCount(section);
}

std::shared_ptr<views::CollectionViewCell> TagViewController::cellForItemAtIndexPath(
    views::CollectionView& view, views::IndexPath path) {
    // Showing a cell near the end is what asks for the next page. With pages of 64 and a distance
    // of 60, the second page is already asked for within the first few cells. A pinch is excluded
    // because its layout changes make the collection ask for cells without any scrolling.
    if (sortOrder_ != 0 && !pinching_ && !prefetchInProgress_ &&
        list_.itemCountFromIndexPathToEnd(path) <= PrefetchDistance)
        fetchMoreTags();
    auto cell = std::static_pointer_cast<TagCollectionCell>(
        view.dequeueReusableCell(TagCollectionCell::ReuseIdentifier, path));
    // The cell may come from another item, so its content and both selection states are cleared
    // before it is shown.
    cell->resetContent();
    cell->setPerson(list_.dataForIndexPath(path));
    cell->setSelecting(false);
    cell->setSelectedForActions(false);
    return cell;
}

std::shared_ptr<views::CollectionReusableView> TagViewController::viewForSupplementaryElementOfKind(
    views::CollectionView& view, const std::string& kind, views::IndexPath path) {
    if (kind == views::CollectionView::elementKindSectionHeader) {
        auto header = std::static_pointer_cast<TagCollectionHeader>(
            view.dequeueReusableSupplementaryView(kind, TagCollectionHeader::ReuseIdentifier, path));
        std::string text = list_.headerPartition(path.section).value_or("");
        // The header shows the same partition in a form that depends on the order. For order 2 it
        // is a bar by section number: section 0 is full, section 3 gives 0.7 and section 10 gives
        // 0.
        if (sortOrder_ == 1)
            header->setTimeSpan(text);
        else if (sortOrder_ == 2)
            header->setProgress((10.0 - path.section) / 10.0);
        else
            header->setAlphaString(text);
        return header;
    }
    if (kind == views::CollectionView::elementKindSectionFooter)
        return view.dequeueReusableSupplementaryView(kind, TagCollectionHeader::FooterReuseIdentifier, path);
    throw std::invalid_argument("UICollectionView requested an unknown kind of supplementary view: " + kind);
}

void TagViewController::willDisplayCell(views::CollectionView&, views::CollectionViewCell& cell,
                                        views::IndexPath path) {
    auto* tagCell = dynamic_cast<TagCollectionCell*>(&cell);
    // Remembers where the cell is when it comes up. checkForWhoIsThis looks at it later, when the
    // scrolling has stopped, and the last such cell shown counts.
    if (tagCell && tagCell->getTagData() && TagCollectionCell::isWhoIsThisTag(*tagCell->getTagData()))
        whoIsThisIndexPath_ = path;
}

void TagViewController::didSelectItemAtIndexPath(views::CollectionView&, views::IndexPath path) {
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Tags");
    auto item = list_.dataForIndexPath(path);
    // A tap on a placeholder, or on an item without identifier or name, does nothing beyond
    // reporting the tap.
    if (!item || item->isPlaceholder() || item->identifier().isNull() || !item->fullName()) return;
    auto filter = item->dentFilter();
    if (!filter) return;
    MurvelMixpanel::trackFilter("taglist", false, "tags", filter);
    if (auto* host = primaryHost()) host->pushNewPrimaryView("feed", filter);
}

// Passes the step on to the host, measures the speed and leaves the loading to followScroll, which
// runs later on the main queue. The third number for the host is the distance left to the end:
// 2000 high, scrolled to 300 in a view of 844, leaves 856.
void TagViewController::scrollViewDidScroll(views::ScrollView& scrollView) {
    auto& tracking = scrollTracking();
    double y = scrollView.contentOffset().y;
    double delta = y - tracking.lastOffset;
    if (topBarsFollowStep(scrollView, delta)) {
        if (auto* host = primaryHost())
            host->primaryViewDidScroll(
                delta, y, scrollView.contentSize().height - y - scrollView.bounds().height(), *this);
    }
    // Stored even when the host was not told, so that the next step is measured from here.
    tracking.lastOffset = y;
    double now = base::Clock::current().now();
    if (tracking.sampleTime == 0) {
        tracking.sampleOffset = y;
        tracking.sampleTime = now;
    } else if (now - tracking.sampleTime > 0.1) {
        // Measured over more than a tenth of a second, which evens out single events. Moving from
        // 200 to 230 in 0.15 seconds gives 200 points per second, too fast for followScroll to
        // load. The sign is dropped, so both directions count alike.
        scrollSpeed_ = std::fabs(y - tracking.sampleOffset) / (now - tracking.sampleTime);
        tracking.sampleOffset = y;
        tracking.sampleTime = now;
    }
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak] {
        if (auto s = weak.lock()) s->followScroll();
    });
}

// In order 0, loads what is on screen while scrolling slowly and no page is on its way. It then
// moves the scrubber by the share of the height scrolled: offset 500 of 2000 with 20 sections
// gives 5. This treats the sections as equally high, so the position is an estimate. The clamp
// catches the negative offsets of pulling beyond the top.
void TagViewController::followScroll() {
    if (!collection_) return;
    if (sortOrder_ == 0 && scrollSpeed_ < SlowScrollSpeed && !prefetchInProgress_) loadVisibleCells();
    double height = collection_->contentSize().height;
    if (height > 0 && list_.sectionCount() > 0) {
        double position = collection_->contentOffset().y / height * list_.sectionCount();
        alphaScrubView_->adjustScrubberPosition(
            static_cast<std::int32_t>(std::clamp(position, 0.0, double(list_.sectionCount()))));
    }
}

// When the view glides on after the finger lifts, the work is left to
// scrollViewDidEndDecelerating; otherwise the scrolling has ended and it is done here.
void TagViewController::scrollViewDidEndDragging(views::ScrollView&, bool willDecelerate) {
    if (willDecelerate) {
        scrollTracking().dragEndLoaded = false;
        return;
    }
    reportScrollingEnded();
    scrollTracking().dragEndLoaded = true;
    loadVisibleCells();
    checkForWhoIsThis();
}

void TagViewController::scrollViewDidEndDecelerating(views::ScrollView&) {
    reportScrollingEnded();
    // The end of the drag has already loaded these cells, so the flag is used up and nothing is
    // asked for twice.
    if (scrollTracking().dragEndLoaded) {
        scrollTracking().dragEndLoaded = false;
        return;
    }
    loadVisibleCells();
    checkForWhoIsThis();
}

// Scrolls by itself and returns false, so that the default scroll does not run as well. The target
// is the host's inset above the content: an inset of 100 gives an offset of -100, and without a
// host it is 0.
bool TagViewController::scrollViewShouldScrollToTop(views::ScrollView& scrollView) {
    double inset = 0;
    if (auto* host = primaryHost()) inset = host->primaryViewRequestInsetForScrollToTop();
    scrollView.setContentOffset({0, -inset}, true);
    return false;
}

}  // namespace murvel
