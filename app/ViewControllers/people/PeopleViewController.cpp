/*
 * Shows people as a grid in one of three orders and loads them page by page. A load starts in
 * reloadWithMessage, which empties data_ and asks either for the index (order All) or for the
 * first page (the other orders); the answers arrive in indexAnswered and pageAnswered, which fill
 * data_ and update the collection view to match. In All the index lays out the list with
 * placeholders, and pages are fetched for what is visible; in the other orders pages are appended
 * as cells near the end are asked for. sortOrder_ picks the path at nearly every step, and
 * prefetchInProgress_ keeps scrolling and cell requests from starting a page while one is under
 * way.
 */
#include "ViewControllers/people/PeopleViewController.h"

#include <algorithm>
#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "ViewControllers/people/MergeContactViewController.h"
#include "ViewControllers/people/PeopleCollectionCell.h"
#include "ViewControllers/people/PeopleCollectionHeader.h"
#include "ViewControllers/shared/CellPictures.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/WheelActionItem.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "ui/AlphaScrubView.h"
#include "ui/AnimatedPeopleLoadingView.h"
#include "ui/MurvelRefreshControl.h"
#include "ui/MurvelReloadView.h"
#include "ui/Theme.h"
#include "views/Label.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// Built on the first call, so Theme is not touched during static initialisation.
const gfx::Color& peopleGreen() {
    static const gfx::Color c = Theme::color(ColorRole::people);
    return c;
}

const std::string& kHintViewName() {
    static const std::string name = "Contacts";
    return name;
}

}  // namespace

PeopleViewController::PeopleViewController()
    : data_(&PeopleCellData::PeopleCellDataPlaceholder, &PeopleCellData::PeopleCellDataWithData) {}

// Ends both observations before any member is destroyed, so the outcome does not depend on the
// order in which the members are declared.
PeopleViewController::~PeopleViewController() {
    peopleDataRetriever_.observation = {};
    peopleIndexRetriever_.observation = {};
}

// The subscription needs a weak pointer to the controller, which does not exist until make_shared
// has returned, so it cannot be made in the constructor. A controller made with plain make_shared
// would not reload on renewed credentials.
std::shared_ptr<PeopleViewController> PeopleViewController::create() {
    auto controller = std::make_shared<PeopleViewController>();
    // As made from the storyboard: reload whenever the credentials are renewed while logged in.
    std::weak_ptr<PeopleViewController> weak = controller;
    // The reload touches views, so it is moved to the main queue whichever thread the notification
    // comes on. The weak pointer is locked only there, which skips a controller that has gone in
    // the meantime.
    controller->observe(Session::UpdatedCredentialsNotification, [weak](const base::Notification&) {
        if (Session::current().loginState() != 2) return;
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->reloadWithMessage();
        });
    });
    return controller;
}

// These words go to the view tracking in actionForSortButton. An order outside the three gives "?"
// rather than failing.
std::string PeopleViewController::subviewWord(std::int32_t order) {
    switch (order) {
        case All:
            return "all";
        case Latest:
            return "latest";
        case MostCommon:
            return "most common";
        default:
            return "?";
    }
}

// ---- Views ----

void PeopleViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    setView(root);
    const auto bounds = root->bounds();

    layout_ = std::make_shared<views::CollectionViewFlowLayout>();
    layout_->itemSize = DefaultCellSize;
    layout_->minimumInteritemSpacing = 10;
    layout_->minimumLineSpacing = 12;
    layout_->headerReferenceSize = {bounds.width(), PeopleCollectionHeader::Height};
    layout_->footerReferenceSize = {bounds.width(), 8};
    layout_->sectionInset = {15, 24, 15, 24};
    // A grid: a short line (a letter of two people) keeps the columns rather than spreading to the edges.
    layout_->packsLines = true;
    collection_ = views::CollectionView::create(bounds, layout_);
    collection_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    collection_->setBackgroundColor(gfx::Color::white());
    // The cell and header methods cast what they dequeue with static_pointer_cast, without a
    // check. They rely on these registrations, so a class changed here must be changed there too.
    collection_->registerClass<PeopleCollectionCell>(PeopleCollectionCell::ReuseIdentifier);
    collection_->registerClassForSupplementaryView<PeopleCollectionHeader>(
        views::CollectionView::elementKindSectionHeader, PeopleCollectionHeader::ReuseIdentifier);
    collection_->registerClassForSupplementaryView<views::CollectionReusableView>(
        views::CollectionView::elementKindSectionFooter, PeopleCollectionHeader::FooterReuseIdentifier);
    root->addSubview(collection_);

    animatedLoadingView_ = std::make_shared<AnimatedPeopleLoadingView>(bounds);
    animatedLoadingView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                              views::Autoresizing::FlexibleHeight);
    animatedLoadingView_->setAlpha(0);
    root->addSubview(animatedLoadingView_);

    noContentMessageLabel_ =
        std::make_shared<views::Label>(gfx::Rect{30, bounds.height() / 2 - 40, bounds.width() - 60, 80});
    noContentMessageLabel_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                                views::Autoresizing::FlexibleTopMargin |
                                                views::Autoresizing::FlexibleBottomMargin);
    noContentMessageLabel_->setFont(Theme::emptyMessage());
    noContentMessageLabel_->setTextAlignment(gfx::TextAlignment::center);
    noContentMessageLabel_->setNumberOfLines(3);
    noContentMessageLabel_->setText("No contacts yet.\nThe people in your records show here.");
    root->addSubview(noContentMessageLabel_);

    // Added after the collection view, so it lies over the grid's right edge and gets the touches
    // there. The frame is provisional; viewDidLayoutSubviews sets it again from the current
    // insets.
    alphaScrubView_ =
        std::make_shared<AlphaScrubView>(gfx::Rect{bounds.width() - 32, 5, 28, bounds.height() - 10});
    alphaScrubView_->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin |
                                         views::Autoresizing::FlexibleHeight);
    // The view is made in code, so what loading from a nib would run is called by hand, before the
    // colours are set.
    alphaScrubView_->awakeFromNib();
    alphaScrubView_->setPrimaryColor(peopleGreen(), Theme::color(ColorRole::peopleLight));
    root->addSubview(alphaScrubView_);

    scrubberLetterLabel_ =
        std::make_shared<views::Label>(gfx::Rect{bounds.width() / 2 - 45, bounds.height() / 2 - 45, 90, 90});
    scrubberLetterLabel_->setAutoresizingMask(
        views::Autoresizing::FlexibleLeftMargin | views::Autoresizing::FlexibleRightMargin |
        views::Autoresizing::FlexibleTopMargin | views::Autoresizing::FlexibleBottomMargin);
    scrubberLetterLabel_->setFont(Theme::font(Theme::Semibold, 48));
    scrubberLetterLabel_->setTextColor(gfx::Color::white());
    scrubberLetterLabel_->setTextAlignment(gfx::TextAlignment::center);
    root->addSubview(scrubberLetterLabel_);

    auto weak = base::weakSelf(this);
    // The controller holds the recogniser and the recogniser holds this handler, so the handler
    // keeps only a weak reference to avoid a cycle.
    pinch_ = std::make_shared<views::PinchGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->handlePinch(static_cast<views::PinchGestureRecognizer&>(g));
    });
    // Needed for shouldRecognizeSimultaneously, which lets the pinch run beside the list's own
    // gestures.
    pinch_->delegate = base::strongSelf(this);
    collection_->addGestureRecognizer(pinch_);
    collection_->addGestureRecognizer(
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto s = weak.lock()) s->handleLongPress(g);
        }));
    // Set last, so that the list's callbacks find the views above already made.
    collection_->dataSource = base::strongSelf(this);
    collection_->delegate = base::strongSelf(this);
}

// Finishes the views and puts the loading state back to its start. No request goes out here:
// reloadOnNextAppearance_ leaves the first load to viewDidAppear.
void PeopleViewController::viewDidLoad() {
    MainViewBaseViewController::viewDidLoad();
    // Room below the last row. A host that calls setContentInset replaces this value.
    collection_->setContentInset({0, 0, 64, 0});
    layout_->sectionHeadersPinToVisibleBounds = true;

    refreshControl_ = MurvelRefreshControl::create();
    refreshControl_->setBackgroundColor(gfx::Color::white().withAlpha(0.95));
    refreshControl_->setOpaque(true);
    collection_->addSubview(refreshControl_);
    auto weak = base::weakSelf(this);
    refreshControl_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->pulledRefresh();
        },
        views::ControlEvent::ValueChanged);
    reloadView_ = MurvelReloadView::create(gfx::Rect::null());
    refreshControl_->addSubview(reloadView_);
    reloadView_->setAlpha(0);

    noContentMessageLabel_->setTextColor(peopleGreen());
    noContentMessageLabel_->setAlpha(0);

    animatedLoadingView_->setTemplateView(collection_);
    animatedLoadingView_->setNeedsLayout();

    scrubberLetterLabel_->setText("");
    scrubberLetterLabel_->setBackgroundColor(peopleGreen());
    // Half the width of a square label makes a circle: 90 / 2 = 45. Clipping is needed for the
    // background to follow the rounded corners.
    scrubberLetterLabel_->layer()->setCornerRadius(scrubberLetterLabel_->bounds().width() / 2);
    scrubberLetterLabel_->setClipsToBounds(true);
    scrubberLetterLabel_->setAlpha(0);

    alphaScrubView_->setAlpha(0);
    peopleIndexRetriever_.reset();
    prefetchInProgress_ = false;
    reloadOnNextAppearance_ = true;
    pinching_ = false;
    sortOrder_ = MostCommon;
    data_.clear();
}

// reloadWithMessage hides the grid until its fade has finished, so the alpha is put back here in
// case the view went away in between. restoreCellPictures is the counterpart of the release in
// viewDidDisappear.
void PeopleViewController::viewWillAppear(bool animated) {
    MainViewBaseViewController::viewWillAppear(animated);
    if (collection_) {
        collection_->setAlpha(1);
        restoreCellPictures(*collection_);
    }
}

void PeopleViewController::viewDidAppear(bool animated) {
    MainViewBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("contacts", std::nullopt, FilterManager::manager().dentFilter());
    scrubberLetterLabel_->setAlpha(0);
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    // Only the first appearance after loading the view fetches the list; coming back from another
    // screen keeps what is there. The flag is cleared before the reload, so one load is started.
    if (reloadOnNextAppearance_) {
        reloadOnNextAppearance_ = false;
        reloadWithMessage();
    }
}

// While the screen is hidden, the visible cells give up their pictures and the loading message is
// faded out.
void PeopleViewController::viewDidDisappear(bool animated) {
    MainViewBaseViewController::viewDidDisappear(animated);
    removeLoadingMessage();
    if (collection_) releaseCellPictures(*collection_);
}

// Fits the scrubber between the insets with 5 points of air at each end. With insets of 150 and 64
// in a view 844 high it starts at 155 and is 844 - 155 - 69 = 620 high. The lower limit of 0
// prevents a negative height in a very small view.
void PeopleViewController::viewDidLayoutSubviews() {
    MainViewBaseViewController::viewDidLayoutSubviews();
    if (!alphaScrubView_) return;
    const auto b = view()->bounds();
    const double top = contentInset_.top + 5, bottom = contentInset_.bottom + 5;
    alphaScrubView_->setFrame({b.width() - 32, top, 28, std::max(0.0, b.height() - top - bottom)});
    if (refreshControl_) refreshControl_->setYOffset(0);
}

// A host may call this before the view exists, and collection_ is made in loadView, so the view is
// loaded first. The insets are kept as well, because the scrubber is placed from them in the next
// layout.
void PeopleViewController::setContentInset(const gfx::EdgeInsets& insets) {
    loadViewIfNeeded();
    contentInset_ = insets;
    collection_->setContentInset(insets);
    view()->setNeedsLayout();
}

// ---- Primary-view contract ----

std::optional<std::vector<SubMenuItem>> PeopleViewController::querySubMenuItems() {
    return std::vector<SubMenuItem>{"Most common", "Latest", "All"};
}

// The menu runs opposite to the order values: entry 0 ("Most common") becomes 2, entry 1 stays 1
// and entry 2 ("All") becomes 0. The titles in querySubMenuItems and the numbering of the orders
// must therefore change together. Other indexes are ignored.
void PeopleViewController::subMenuItemSelected(long index) {
    if (index < 0 || index > 2) return;
    actionForSortButton(static_cast<std::int32_t>(2 - index));
}

// Entering selection starts with an empty one; leaving keeps the old object, which a merge screen
// may still be using. Only the visible cells are reloaded, since the others take their state from
// selecting_ when cellForItemAtIndexPath sets them up.
void PeopleViewController::multiSelectActivation(bool on) {
    selecting_ = on;
    if (on) peopleSelection_ = std::make_shared<PeopleSelection>();
    if (!collection_) return;
    std::vector<views::IndexPath> visible = collection_->indexPathsForVisibleItems();
    if (!visible.empty()) collection_->reloadItemsAtIndexPaths(visible);
}

// A merge needs two people: with one selected this is false, with two it is true. Buttons other
// than 1 are never enabled.
bool PeopleViewController::multiSelectButtonIsEnabled(long index) {
    return index == 1 && getMultiSelectCount() > 1;
}

long PeopleViewController::getMultiSelectCount() {
    return peopleSelection_ ? static_cast<long>(peopleSelection_->count()) : 0;
}

// The merge screen gets a pointer to this view's own selection, or an empty one if nothing was
// ever selected. It reports back through mergeCompleted, for which the delegate must be set before
// it is presented.
void PeopleViewController::multiSelectMergeButtonPressed() {
    auto controller = std::dynamic_pointer_cast<MergeContactViewController>(
        views::Storyboard(StoryboardName).instantiate(MergeContactViewController::kSceneIdentifier));
    if (!controller) return;
    controller->setDelegate(base::strongSelf(this));
    controller->setSelection(peopleSelection_ ? peopleSelection_ : std::make_shared<PeopleSelection>());
    present(controller, true);
}

// Selection mode ends before the reload, so the new cells come up unselecting. The whole list is
// loaded again because a merge can change the people and their places.
void PeopleViewController::mergeCompleted() {
    selecting_ = false;
    if (auto* host = primaryHost()) host->multiSelectDone();
    reloadWithMessage();
}

// ---- Loading ----

void PeopleViewController::setWaiting(bool waiting) {
    if (auto* host = primaryHost()) host->setWaiting(waiting);
}

// The data and the grid are emptied together, because the collection view's idea of its counts
// must agree with data_ before items are inserted later.
void PeopleViewController::clearData() {
    data_.clear();
    if (collection_) collection_->reloadData();
}

// The top of the list is at minus the top inset: with an inset of 150 the offset is -150, which
// puts the first row just below whatever covers the top.
void PeopleViewController::scrollToTop() {
    collection_->setContentOffset({collection_->contentOffset().x, -collection_->adjustedContentInset().top});
}

// The common way to load anew, used for the first appearance, a pull, a change of order, renewed
// credentials and a finished merge. It loads in the current sortOrder_, so a caller that changes
// the order must store it first.
void PeopleViewController::reloadWithMessage() {
    loadViewIfNeeded();
    noContentMessageLabel_->setAlpha(0);
    clearData();
    // The list loaded anew starts at its top, not where the old one stood (past the new one's end, in
    // another order); a pull leaves the place to the refresh control.
    if (!refreshControl_ || !refreshControl_->isRefreshing()) scrollToTop();
    if (sortOrder_ == All) {
        fetchPeopleIndex();
    } else {
        fetchMorePeople();
    }
    animatedLoadingView_->setFrame(view()->bounds());
    animatedLoadingView_->startAnimation();
    // If the loading view is already up from an earlier reload, the fade is skipped. Otherwise the
    // grid is hidden at once and comes back only when the loading view has fully faded in over it.
    if (animatedLoadingView_->alpha() <= 0.1) {
        auto collection = collection_;
        auto loading = animatedLoadingView_;
        collection->setAlpha(0);
        views::View::animate(
            0.6, [loading] { loading->setAlpha(1); }, [collection](bool) { collection->setAlpha(1); });
    }
}

void PeopleViewController::showNoContentIfEmpty() {
    if (data_.sectionCount() == 0) noContentMessageLabel_->setAlpha(1);
}

// Does nothing unless the loading view is up, so several answers in a row start only one fade. The
// message for an empty list waits for the end of the fade and is shown only if data_ still has no
// section by then.
void PeopleViewController::removeLoadingMessage() {
    if (!animatedLoadingView_ || animatedLoadingView_->alpha() < 0.9) return;
    auto loading = animatedLoadingView_;
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.5, [loading] { loading->setAlpha(0); },
        [weak, loading](bool) {
            loading->stopAnimation();
            if (auto s = weak.lock()) s->showNoContentIfEmpty();
        });
}

// The reload runs while the control still counts as refreshing, which is how reloadWithMessage
// knows to leave the scroll position alone. Ending the refresh first would make the list jump to
// its top.
void PeopleViewController::pulledRefresh() {
    reloadWithMessage();
    if (refreshControl_ && refreshControl_->isRefreshing()) {
        reloadView_->startAnimation();
        refreshControl_->endRefreshing();
    }
}

void PeopleViewController::actionForSortButton(std::int32_t order) {
    // Must come before the order is stored: if the view is not loaded yet, viewDidLoad runs here
    // and sets sortOrder_ to MostCommon, which would undo the choice.
    loadViewIfNeeded();
    sortOrder_ = order;
    // In All the right margin grows to make room for the scrubber, which takes the last 32 points.
    // Both margins still add up to 48 (12 + 36 and 24 + 24), so the width left for the columns
    // does not change with the order.
    if (order == All) {
        layout_->sectionInset = {15, 12, 15, 36};
    } else {
        layout_->sectionInset = {15, 24, 15, 24};
        // The scrubber is hidden at once here but not shown in the other branch: receiveIndexData
        // shows it when the letters have arrived.
        alphaScrubView_->setAlpha(0);
    }
    layout_->invalidateLayout();
    // In All the scrubber sits at the edge where the indicator would be.
    collection_->showsVerticalScrollIndicator = order != All;
    reloadWithMessage();
    MurvelMixpanel::trackView("contacts", subviewWord(order), FilterManager::manager().dentFilter());
}

// Starts a page request and takes the place of any earlier one, whose observation is dropped
// first. The new observation is connected before fetch(), so an answer cannot come before someone
// listens. prefetchInProgress_ stays set until the page has arrived or failed.
void PeopleViewController::fetchPeopleFromOffset(std::int64_t offset, std::int64_t count) {
    prefetchInProgress_ = true;
    setWaiting(true);
    peopleDataRetriever_.observation = {};
    auto request = PeopleVelloRetriever::withDataOffset(offset, count, sortOrder_, myFilter);
    peopleDataRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &PeopleViewController::peopleDataRetriever_,
                      &PeopleViewController::pageAnswered);
    peopleDataRetriever_.request = request;
    request->fetch();
}

// The next page starts where the held people end: with 100 held, it is asked from offset 100.
// After clearData the offset is 0, so the same call also fetches the first page.
void PeopleViewController::fetchMorePeople() {
    fetchPeopleFromOffset(data_.sumOfElements(), PageSize);
}

// The answer and the offset are read before the reset, because the request comes in by reference
// and may be the very pointer that the reset lets go.
void PeopleViewController::pageAnswered(const PeopleVelloRetriever::Ptr& request) {
    auto answer = request->response();
    const auto offset = request->offset();
    peopleDataRetriever_.reset();
    const auto* page = answer ? answer->getArray() : nullptr;
    if (!page) {
        // A failed or malformed page: loading may resume (the next cell request or scroll asks again).
        base::Log::warning("People: a page at offset %lld did not arrive", static_cast<long long>(offset));
        prefetchInProgress_ = false;
        setWaiting(false);
        removeLoadingMessage();
        return;
    }
    receiveData(*page, offset);
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
}

// The loading message is removed last, when data_ already holds the page, because its fade ends in
// the check for an empty list.
void PeopleViewController::receiveData(const base::Array& page, std::int64_t offset) {
    setWaiting(false);
    if (sortOrder_ == All) {
        receiveAlphaData(page, offset);
    } else {
        receiveOtherData(page);
    }
    removeLoadingMessage();
}

// The index has already made an item for each place, so a page only fills in placeholders from its
// offset on. The counts stay the same, and reloading the filled items is enough.
void PeopleViewController::receiveAlphaData(const base::Array& page, std::int64_t offset) {
    prefetchInProgress_ = false;
    auto filled = data_.receiveAlphaData(page, offset);
    if (data_.sectionCount() > 0) noContentMessageLabel_->setAlpha(0);
    // This also ends the chain of requests: a page that filled nothing must not lead to
    // loadVisibleCells, which could ask for the same span over and over.
    if (filled.empty()) return;
    collection_->reloadItemsAtIndexPaths(filled);
    // The list may have moved on while the page was on its way (a tab switch, a scrubber jump): what shows
    // there is asked for next, rather than waiting for a drag.
    loadVisibleCells();
}

// The page is merged inside the batch block because the collection view compares its counts before
// and after the block with the inserts it is told of. Merging earlier, or leaving out a new
// section or item, would make the counts disagree.
void PeopleViewController::receiveOtherData(const base::Array& page) {
    prefetchInProgress_ = false;
    collection_->performBatchUpdates([this, &page] {
        auto appended = data_.mergePage(page);
        if (data_.sectionCount() > 0) noContentMessageLabel_->setAlpha(0);
        if (!appended.sections.empty()) collection_->insertSections(appended.sections);
        if (!appended.items.empty()) collection_->insertItemsAtIndexPaths(appended.items);
    });
}

// Asks for the index that lays out the order All; no page is requested until it has arrived. As
// with pages, a new request replaces the observation of the earlier one.
void PeopleViewController::fetchPeopleIndex() {
    setWaiting(true);
    peopleIndexRetriever_.observation = {};
    auto request = PeopleVelloRetriever::withIndexFilter(myFilter);
    peopleIndexRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &PeopleViewController::peopleIndexRetriever_,
                      &PeopleViewController::indexAnswered);
    peopleIndexRetriever_.request = request;
    request->fetch();
}

void PeopleViewController::indexAnswered(const PeopleVelloRetriever::Ptr& request) {
    auto answer = request->response();
    peopleIndexRetriever_.reset();
    const auto* index = answer ? answer->getArray() : nullptr;
    if (!index) {
        base::Log::warning("People: the person index did not arrive");
        setWaiting(false);
        removeLoadingMessage();
        return;
    }
    // Starting a page request does not drop the index observation, so an index can still arrive
    // after a switch to another order. It is ignored, and the waiting state is left alone because
    // it now belongs to that order's page request, which ends it.
    if (sortOrder_ != All) {
        base::Log::info("Received unwanted index data!");
        return;
    }
    receiveIndexData(*index);
}

// Builds the whole list from the index. When something changed, the loading view stays up until
// the first page arrives; when nothing did, no page is requested here and so the message is
// removed at once.
void PeopleViewController::receiveIndexData(const base::Array& index) {
    setWaiting(false);
    auto result = data_.receiveIndexData(index);
    if (!result.changed) removeLoadingMessage();
    alphaScrubView_->setAlpha(1);
    auto weak = base::weakSelf(this);
    // The scrubber reports a position among these letters, and actionForScrubberDrag uses it
    // directly as a section number. The letters must therefore stay in the order of the sections.
    alphaScrubView_->setupScrubRange(result.letters, [weak](std::int32_t i) {
        if (auto s = weak.lock()) s->actionForScrubberDrag(i);
    });
    if (result.changed) {
        // Started before reloadData, so prefetchInProgress_ is already set if the reload makes the
        // list scroll.
        fetchPeopleFromOffset(0, PageSize);
        collection_->reloadData();
    }
}

// Fetches the span of placeholders among the visible cells; when there are none, nothing is
// requested. It does not look at prefetchInProgress_, so a call while a page is under way replaces
// that request with one for the current place. Orders other than All are loaded from
// cellForItemAtIndexPath instead.
void PeopleViewController::loadVisibleCells() {
    if (sortOrder_ != All || !collection_) return;
    // The cells of where the list stands now, after a jump or a reload not laid out yet.
    collection_->layoutIfNeeded();
    if (auto span = data_.placeholderSpan(collection_->indexPathsForVisibleItems()))
        fetchPeopleFromOffset(span->first, span->second);
}

// ---- Scrolling ----

void PeopleViewController::scrollViewDidScroll(views::ScrollView& scrollView) {
    // loadView already makes this object the list's delegate, while reloadView_ exists only from
    // viewDidLoad on, hence the check.
    if (reloadView_) reloadView_->controlDidScroll(scrollView);
    const double offset = scrollView.contentOffset().y;
    const double step = offset - previousScrollOffset_;
    if (topBarsFollowStep(scrollView, step)) {
        // The third value is what is left below the visible part: with content 2000 high, an
        // offset of 500 and a view of 844 it is 2000 - 500 - 844 = 656.
        if (auto* host = primaryHost())
            host->primaryViewDidScroll(
                step, offset, scrollView.contentSize().height - offset - scrollView.bounds().height(), *this);
    }
    previousScrollOffset_ = offset;
    const double now = base::Clock::current().monotonic();
    // The speed is measured over spans of more than 0.1 s, since single callbacks lie too close
    // together for a steady value. A move of 60 points in 0.12 s gives 500 points per second. A
    // sample time of 0 means that no sample has been taken yet.
    if (speedSampleTime_ == 0) {
        speedSampleOffset_ = offset;
        speedSampleTime_ = now;
    } else if (now - speedSampleTime_ > 0.1) {
        scrollSpeed_ = std::fabs(offset - speedSampleOffset_) / (now - speedSampleTime_);
        speedSampleOffset_ = offset;
        speedSampleTime_ = now;
    }
    auto weak = base::weakSelf(this);
    // Put off to a later turn of the main queue, because loadVisibleCells forces a layout and this
    // callback can come in the middle of one. The conditions are read there, as they may have
    // changed by then. While the list moves fast nothing is requested, so pages that are merely
    // flown past are not loaded.
    base::DispatchQueue::main()->async([weak] {
        auto s = weak.lock();
        if (s && s->sortOrder_ == All && s->scrollSpeed_ < SlowScrollSpeed && !s->prefetchInProgress_)
            s->loadVisibleCells();
    });
}

// A drag that stops dead is finished here; one that glides on is finished in
// scrollViewDidEndDecelerating. This also loads what a fast scroll had left out.
void PeopleViewController::scrollViewDidEndDragging(views::ScrollView&, bool willDecelerate) {
    dragEndedWithoutDeceleration_ = !willDecelerate;
    if (willDecelerate) return;
    reportScrollingEnded();
    loadVisibleCells();
}

void PeopleViewController::scrollViewDidEndDecelerating(views::ScrollView&) {
    reportScrollingEnded();
    // The flag prevents a second load when the end of the drag has already started one.
    if (!dragEndedWithoutDeceleration_) loadVisibleCells();
    dragEndedWithoutDeceleration_ = false;
}

// Returning false stops the built-in scroll, which the animated one here replaces. The host names
// the inset to stop at; without a host the list goes to offset 0.
bool PeopleViewController::scrollViewShouldScrollToTop(views::ScrollView& scrollView) {
    double inset = 0;
    if (auto* host = primaryHost()) inset = host->primaryViewRequestInsetForScrollToTop();
    scrollView.setContentOffset({scrollView.contentOffset().x, -inset}, true);
    return false;
}

// Handles one position of the scrubber, where -1 means that the finger has left it: then the cells
// at the final place are loaded and the letter fades. An index beyond the sections is ignored,
// which covers letters that are still shown after data_ has been emptied.
void PeopleViewController::actionForScrubberDrag(std::int32_t index) {
    if (index == -1) {
        loadVisibleCells();
        auto label = scrubberLetterLabel_;
        views::View::animate(0.3, [label] { label->setAlpha(0); });
        return;
    }
    if (index < 0 || index >= data_.sectionCount()) return;
    if (data_.itemCount(index) > 0) {
        collection_->scrollToItemAtIndexPath({index, 0}, views::CollectionViewScrollPosition::Top, false);
        // After the jump the first item stands at the very top, where the pinned 34-point header
        // would cover it. Asking for a point 44 above the current offset brings the list back down
        // by that much.
        collection_->scrollRectToVisible({0, collection_->contentOffset().y - 44, 1, 1}, false);
        // A jump is no fling: the cells it lands on load at once.
        scrollSpeed_ = 0;
        // Makes the next scroll callback start a new sample; otherwise the distance of the jump
        // would be counted as speed.
        speedSampleTime_ = 0;
    }
    if (scrubberLetterLabel_->alpha() == 0) {
        auto label = scrubberLetterLabel_;
        views::View::animate(0.1, [label] { label->setAlpha(0.8); });
    }
    scrubberLetterLabel_->setText(alphaScrubView_->stringForPosition(index).value_or(""));
}

// ---- Cells ----

std::shared_ptr<views::CollectionViewCell> PeopleViewController::cellForItemAtIndexPath(
    views::CollectionView& view, views::IndexPath indexPath) {
    // Asks for the next page before the end comes into view, once no more than PrefetchDistance
    // items are left. A pinch is left out because its relayouts ask for cells again and again, and
    // All is left out because loadVisibleCells fetches its pages.
    if (!pinching_ && sortOrder_ != All && data_.itemCountFromIndexPathToEnd(indexPath) <= PrefetchDistance &&
        !prefetchInProgress_) {
        fetchMorePeople();
    }
    auto cell = std::static_pointer_cast<PeopleCollectionCell>(
        view.dequeueReusableCell(PeopleCollectionCell::ReuseIdentifier, indexPath));
    auto item = data_.dataForIndexPath(indexPath);
    // A reused cell still carries its last person, so it is cleared before the new one is set.
    cell->resetContent();
    cell->setPerson(item);
    cell->setSelecting(selecting_);
    cell->setSelectedForActions(peopleSelection_ && item && peopleSelection_->isPersonSelected(item));
    return cell;
}

std::shared_ptr<views::CollectionReusableView> PeopleViewController::viewForSupplementaryElementOfKind(
    views::CollectionView& view, const std::string& kind, views::IndexPath indexPath) {
    if (kind == views::CollectionView::elementKindSectionHeader) {
        auto header = std::static_pointer_cast<PeopleCollectionHeader>(
            view.dequeueReusableSupplementaryView(kind, PeopleCollectionHeader::ReuseIdentifier, indexPath));
        const std::string text = data_.headerPartition(indexPath.section).value_or("");
        switch (sortOrder_) {
            case MostCommon:
                // Each section lowers the bar by a tenth: section 0 gives 1.0, section 3 gives 0.7
                // and section 10 gives 0. Later ones go negative, and setProgress keeps the value
                // within its range. The 10.0 makes this a division of doubles.
                header->setProgress((10.0 - indexPath.section) / 10.0);
                break;
            case Latest:
                header->setTimeSpan(text);
                break;
            default:
                header->setAlphaString(text);
                break;
        }
        return header;
    }
    if (kind == views::CollectionView::elementKindSectionFooter) {
        return view.dequeueReusableSupplementaryView(kind, PeopleCollectionHeader::FooterReuseIdentifier,
                                                     indexPath);
    }
    // The collection view needs a view for every kind it asks for, so an unknown kind is an error
    // and not an empty result.
    throw std::invalid_argument("UICollectionView requested an unknown kind of supplementary view: " + kind);
}

// The selection is changed before the host is told, as the host reads the new count back through
// getMultiSelectCount. Reloading the one cell then redraws its mark from the selection.
void PeopleViewController::toggleSelected(const std::shared_ptr<PeopleCellData>& person,
                                          views::IndexPath path) {
    if (!peopleSelection_) peopleSelection_ = std::make_shared<PeopleSelection>();
    peopleSelection_->togglePerson(person);
    if (auto* host = primaryHost()) {
        host->updateMultiSelectButtons();
        host->multiSelectCountChanged();
    }
    collection_->reloadItemsAtIndexPaths({path});
}

// While selecting, a tap only toggles, and a tap on a placeholder does nothing because there is no
// person behind it yet. Otherwise the tap opens the person.
void PeopleViewController::didSelectItemAtIndexPath(views::CollectionView&, views::IndexPath indexPath) {
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName(kHintViewName());
    auto item = data_.dataForIndexPath(indexPath);
    if (!item) return;
    if (selecting_) {
        if (!item->isPlaceholder()) toggleSelected(item, indexPath);
        return;
    }
    openPerson(item);
}

void PeopleViewController::openPerson(const std::shared_ptr<PeopleCellData>& person) {
    if (person->isPlaceholder() || !person->identifier().getString() || !person->fullName()) return;
    // The person within what the filter bar holds (a period, categories): the feed narrows it, it does not
    // start again from the whole archive.
    auto filter = WheelActionItem::filterMerging(FilterManager::manager().dentFilter(), person->dentFilter());
    MurvelMixpanel::trackFilter("taglist", false, "people", filter);
    if (auto* host = primaryHost()) host->pushNewPrimaryView("feed", filter);
}

void PeopleViewController::handleLongPress(views::GestureRecognizer& recognizer) {
    // A long press reports several states, and only its beginning opens the wheel, so one press
    // opens one wheel. While selecting it is ignored.
    if (selecting_ || recognizer.state() != views::GestureState::Began) return;
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName(kHintViewName());
    auto path = collection_->indexPathForItemAtPoint(recognizer.locationInView(collection_.get()));
    auto item = path ? data_.dataForIndexPath(*path) : nullptr;
    if (!item || item->isPlaceholder() || !item->identifier().getString() || !item->fullName()) return;
    MurvelMixpanel::trackFilter("taglist", true, "people", item->dentFilter());
    // Inside a popup the wheel is presented from the popup; without one, or once it has gone, this
    // controller presents it itself.
    std::shared_ptr<views::ViewController> presenter = popupController.lock();
    if (!presenter) presenter = shared_from_this();
    WheelActionView2Controller::wheelActionViewControllerWithItem(item, presenter);
}

// ---- Pinch ----

std::shared_ptr<views::CollectionViewFlowLayout> PeopleViewController::cloneLayout(
    const views::CollectionViewFlowLayout& layout) {
    // The copy is made field by field, so a layout property that is newly set in loadView or
    // viewDidLoad must be added here too. Otherwise it would be lost with the first pinch.
    auto copy = std::make_shared<views::CollectionViewFlowLayout>();
    copy->scrollDirection = layout.scrollDirection;
    copy->minimumLineSpacing = layout.minimumLineSpacing;
    copy->minimumInteritemSpacing = layout.minimumInteritemSpacing;
    copy->itemSize = layout.itemSize;
    copy->estimatedItemSize = layout.estimatedItemSize;
    copy->sectionInset = layout.sectionInset;
    copy->packsLines = layout.packsLines;
    copy->headerReferenceSize = layout.headerReferenceSize;
    copy->footerReferenceSize = layout.footerReferenceSize;
    copy->sectionHeadersPinToVisibleBounds = layout.sectionHeadersPinToVisibleBounds;
    copy->sectionFootersPinToVisibleBounds = layout.sectionFootersPinToVisibleBounds;
    return copy;
}

// The cells follow the fingers at half strength: a gesture scale of 1.5 gives 1 + 0.5 * 0.5 =
// 1.25, and 0.6 gives 0.8. The width alone decides about the limits, and beyond them the whole
// limiting size is returned, height included.
gfx::Size PeopleViewController::pinchedItemSize(gfx::Size original, double gestureScale) {
    const double scale = 1 + (gestureScale - 1) * 0.5;
    const double width = original.width * scale;
    if (width < MinimumCellSize.width) return MinimumCellSize;
    if (width > MaximumCellSize.width) return MaximumCellSize;
    return {width, original.height * scale};
}

// Only the pinch may run beside another gesture, such as the list's scrolling; for other
// recognisers that ask here the answer is no.
bool PeopleViewController::shouldRecognizeSimultaneously(views::GestureRecognizer& recognizer,
                                                         views::GestureRecognizer&) {
    return &recognizer == pinch_.get();
}

// Finds the first person not wholly above the visible area, together with the distance from that
// area's top. With the top at 500 and a cell starting at 480 the gap is -20. The paths are
// compared, so the order in which the visible items are listed does not matter.
std::optional<PeopleViewController::ListAnchor> PeopleViewController::topmostShownPerson() const {
    const double top = collection_->contentOffset().y + collection_->adjustedContentInset().top;
    std::optional<ListAnchor> anchor;
    for (const auto& path : collection_->indexPathsForVisibleItems()) {
        auto attributes = collection_->layoutAttributesForItemAtIndexPath(path);
        if (!attributes || attributes->frame.maxY() <= top) continue;
        if (!anchor || path < anchor->path) anchor = ListAnchor{path, attributes->frame.minY() - top};
    }
    return anchor;
}

// Reverses topmostShownPerson: it picks the offset at which the anchor has its old gap again. With
// an inset of 100, a gap of -20 and the cell now at 600, the offset is 600 + 20 - 100 = 520.
void PeopleViewController::keepShown(const ListAnchor& anchor) {
    auto attributes = collection_->layoutAttributesForItemAtIndexPath(anchor.path);
    if (!attributes) return;
    const auto insets = collection_->adjustedContentInset();
    const double lowest = -insets.top;
    // For content shorter than the view the plain result would fall below lowest, and std::clamp
    // requires its lower bound not to exceed the upper one.
    const double highest =
        std::max(lowest, collection_->contentSize().height + insets.bottom - collection_->bounds().height());
    const double y = std::clamp(attributes->frame.minY() - anchor.gap - insets.top, lowest, highest);
    collection_->setContentOffset({collection_->contentOffset().x, y});
}

void PeopleViewController::handlePinch(views::PinchGestureRecognizer& pinch) {
    switch (pinch.state()) {
        case views::GestureState::Began:
            pinching_ = true;
            originalLayout_ = layout_;
            // The person at the top stays there while the cells grow or shrink around it.
            pinchAnchor_ = topmostShownPerson();
            break;
        case views::GestureState::Changed: {
            // Each change is scaled from the layout kept at the start, because the gesture's scale
            // counts from its beginning; scaling the last copy would multiply the steps. Without a
            // beginning there is nothing to scale from.
            if (!originalLayout_) break;
            auto copy = cloneLayout(*originalLayout_);
            copy->itemSize = pinchedItemSize(originalLayout_->itemSize, pinch.scale());
            layout_->invalidateLayout();
            // layout_ must follow the layout in use, since actionForSortButton changes its margins
            // and invalidates it.
            layout_ = copy;
            collection_->setCollectionViewLayout(copy, false);
            if (pinchAnchor_) keepShown(*pinchAnchor_);
            break;
        }
        case views::GestureState::Ended:
        case views::GestureState::Cancelled:
            // layout_ keeps the last copy, so the new cell size stays, also after a cancelled
            // pinch. With pinching_ cleared, cell requests may fetch further pages again.
            originalLayout_.reset();
            pinchAnchor_.reset();
            pinching_ = false;
            // Smaller cells bring more of the list into view: what shows is loaded now, not at the next drag.
            loadVisibleCells();
            break;
        default:
            break;
    }
}

}  // namespace murvel
