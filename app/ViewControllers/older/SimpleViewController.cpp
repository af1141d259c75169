/*
 * Drives the record list: a table of records, a photo grid grouped by day that lies over it during
 * multi-select under a photo filter, and the slideshow on top. A change of the shared filter leads
 * through reloadOnAppearAnimated to reload, which asks the backend where to start unless the
 * filter has a period, then to loadDents and dentsArrived, which updates the rows that differ.
 * Displaying cells near the end asks the current request for more. The methods share filter_,
 * listedDents_, photoGroups_ and dentsSelection_, and cells and titles are derived from these.
 */
#include "ViewControllers/older/SimpleViewController.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"
#include "ViewControllers/older/DentCells.h"
#include "ViewControllers/older/DentView.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "ViewControllers/viewers/PhotoSharing.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"
#include "model/DentCollection.h"
#include "model/DentsSelection.h"
#include "model/FilterManager.h"
#include "model/FilteredItems.h"
#include "model/QueryVelloRetriever.h"
#include "model/SearchToken.h"
#include "services/MurvelMixpanel.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelRefreshControl.h"
#include "views/NavigationController.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {

constexpr double kGridHeaderHeight = 40;
// On the 390 wide starting view four cells and three gaps of 2 fill a line exactly: 4 * 96 + 3 * 2
// = 390.
constexpr double kGridItem = 96;

// Puts the count in place of the first %lld by hand, so a localized string is not used as a printf
// format: "%lld photos" with 3 gives "3 photos". A text without the placeholder comes back
// unchanged, so a translation may leave the number out.
std::string localizedCount(const char* key, std::int64_t count) {
    auto format = base::Bundle::main().localizedString(key);
    std::string out;
    auto at = format.find("%lld");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + std::to_string(count) + format.substr(at + 4);
}

}  // namespace

SimpleViewController::SimpleViewController() = default;

SimpleViewController::~SimpleViewController() = default;

std::shared_ptr<SimpleViewController> SimpleViewController::create() {
    return std::make_shared<SimpleViewController>();
}

// Helpers.

std::int64_t SimpleViewController::parseQueryNowAnswer(const std::optional<std::string>& answer) {
    // A missing answer means the start of the list, offset 0, as does text without a leading
    // number or a number too large for long long. Text after the digits is ignored: "42 rows"
    // gives 42.
    if (!answer) return 0;
    const char* text = answer->c_str();
    // strtoll reports overflow through errno but does not clear it on success, so a value left by
    // an earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return 0;
    // A negative start is no place in the list.
    return value < 0 ? 0 : static_cast<std::int64_t>(value);
}

bool SimpleViewController::startsAtPeriod(const DentFilterPtr& filter) {
    return filter && filter->periodFilter() != nullptr;
}

// Holds for a filter with the one included category "media"; a null filter, no category list or a
// second category makes it false. The slideshow's methods below test the records themselves for
// "image" instead.
bool SimpleViewController::isPhotoCategoryFilter(const DentFilterPtr& filter) {
    if (!filter) return false;
    auto categories = filter->includedCategories();
    return categories && categories->size() == 1 && (*categories)[0] == "media";
}

// Applies half of the pinch's change: 96 at scale 2 gives 96 * 1.5 = 144, at scale 0.5 it gives
// 72. The side stays between 40 points and the grid's width.
double SimpleViewController::pinchedItemSide(double width, double scale, double gridWidth) {
    double side = width * ((scale - 1) * 0.5 + 1);
    return std::min(std::max(side, 40.0), gridWidth);
}

// The view.

void SimpleViewController::loadView() {
    // The order of adding is the order of stacking: table, then grid, then slideshow, so the
    // slideshow can cover both. Data sources and handlers are attached in viewDidLoad.
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    dentsView_ = views::TableView::create(root->bounds());
    dentsView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    dentsView_->separatorStyle = views::TableView::SeparatorStyle::None;
    dentsView_->setBackgroundColor(gfx::Color::clear());
    dentsView_->registerClass<DentCell>(DentCell::ReuseIdentifier);
    dentsView_->registerClass<FixedHtmlDentCell>(FixedHtmlDentCell::ReuseIdentifier);
    root->addSubview(dentsView_);

    photosLayout_ = std::make_shared<views::CollectionViewFlowLayout>();
    photosLayout_->itemSize = {kGridItem, kGridItem};
    photosLayout_->minimumLineSpacing = 2;
    photosLayout_->minimumInteritemSpacing = 2;
    // A day's last, short row keeps the columns of the rows above it.
    photosLayout_->packsLines = true;
    photosLayout_->headerReferenceSize = {root->bounds().width(), kGridHeaderHeight};
    photosView_ = views::CollectionView::create(root->bounds(), photosLayout_);
    photosView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    photosView_->setBackgroundColor(gfx::Color::white());
    photosView_->registerCellFactory(CollectionDentCell::PhotoCellIdentifier,
                                     [] { return std::make_shared<CollectionDentCell>(false); });
    photosView_->registerClassForSupplementaryView<DentHeaderView>(
        views::CollectionView::elementKindSectionHeader, DentHeaderView::ReuseIdentifier);
    // The grid starts invisible; photosArrived brings it up with its first page and emptyContent
    // fades it out again.
    photosView_->setAlpha(0);
    photosView_->setHidden(true);
    root->addSubview(photosView_);

    slides_ = PhotoSlidesController::create();
    slides_->view()->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                         views::Autoresizing::FlexibleHeight);
    root->addSubview(slides_->view());
    setView(root);
}

void SimpleViewController::viewDidLoad() {
    MainViewBaseViewController::viewDidLoad();
    auto weak = base::weakSelf(this);
    dentsView_->dataSource = weak;
    dentsView_->delegate = weak;
    dentsView_->rowHeight = views::TableView::automaticDimension;
    estimatedRowHeight_ = view()->bounds().height() / 2;
    dentsView_->estimatedRowHeight = estimatedRowHeight_;
    photosView_->dataSource = weak;
    photosView_->delegate = weak;
    slides_->setDentsProvider(weak);
    slides_->onShare = [weak] {
        if (auto s = weak.lock()) s->shareDent();
    };

    refreshControl_ = MurvelRefreshControl::create();
    dentsView_->addSubview(refreshControl_);
    refreshControl_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->reload();
        },
        views::ControlEvent::ValueChanged);
    photosRefreshControl_ = MurvelRefreshControl::create();
    photosView_->addSubview(photosRefreshControl_);
    photosRefreshControl_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->loadPhotos();
        },
        views::ControlEvent::ValueChanged);
    photosView_->addGestureRecognizer(
        std::make_shared<views::PinchGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto s = weak.lock()) s->resizePhotosGrid(static_cast<views::PinchGestureRecognizer&>(g));
        }));

    // Every change of the current filter reloads; new credentials start over from the top.
    filterObservation_ = FilterManager::manager().observe("dentFilter", [weak] {
        // Moves the work out of the call that set the filter. reloadOnAppearAnimated then queues
        // once more and reads the manager's filter at that time, so after several quick changes
        // the latest is what gets loaded.
        base::DispatchQueue::main()->async([weak] {
            if (auto s = weak.lock()) s->reloadOnAppearAnimated(true);
        });
    });
    observe("UpdatedCredentials", [weak](const base::Notification&) {
        base::DispatchQueue::main()->async([weak] {
            auto s = weak.lock();
            if (!s) return;
            // The negative inset puts the first row just below the inset: with a top inset of 88
            // the offset is -88.
            s->dentsView_->setContentOffset({0, -s->dentsView_->adjustedContentInset().top});
            s->reload();
        });
    });
    reloadOnAppearAnimated(true);
}

void SimpleViewController::viewDidAppear(bool animated) {
    MainViewBaseViewController::viewDidAppear(animated);
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    if (!dentsSelection_) {
        if (auto root = dynamic_cast<WheelsMenuViewController*>(primaryHost()))
            root->showTabBar(true, nullptr);
    }
    MurvelMixpanel::track("Feed view", std::nullopt);
}

void SimpleViewController::viewDidLayoutSubviews() {
    MainViewBaseViewController::viewDidLayoutSubviews();
    photosLayout_->headerReferenceSize = {view()->bounds().width(), kGridHeaderHeight};
    if (loadingView_) loadingView_->setFrame(view()->bounds());
    if (slides_->isOpen() && slides_->view()->bounds().size != view()->bounds().size)
        slides_->deviceRotatedToSize(view()->bounds().size);
}

void SimpleViewController::hideNavigationBar() {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
}

void SimpleViewController::showNavigationBar() {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void SimpleViewController::setContentInset(const gfx::EdgeInsets& insets) {
    dentsView_->setContentInset(insets);
    photosView_->setContentInset(insets);
}

void SimpleViewController::subMenuItemSelected(long index) {
    base::Log::info("Feed menu %d selected", static_cast<int>(index));
}

void SimpleViewController::updateWithFilter(DentFilterPtr filter, bool) {
    myFilter = std::move(filter);
}

void SimpleViewController::rangeFilterButtonPressed() {
    auto item = std::make_shared<FilteredItems>(filter_, dentsView_);
    WheelActionView2Controller::wheelActionViewControllerWithItem(item, shared_from_this());
}

void SimpleViewController::setWaiting(bool waiting) {
    if (auto* host = primaryHost()) host->setWaiting(waiting);
}

// Loading.

void SimpleViewController::reloadOnAppearAnimated(bool animated) {
    // Queued so that the filter is read and the views are touched on the main queue. Shows the
    // loading view when animated is set or when the filter differs from the loaded one, then
    // starts the list and, in photo mode, the photos.
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, animated] {
        auto s = weak.lock();
        if (!s || !s->isViewLoaded()) return;
        auto current = FilterManager::manager().dentFilter();
        s->emptyContent();
        // With no filter loaded before, a non-null one counts as a change; with one loaded, a null
        // or unequal one does.
        bool changed = s->filter_ ? (!current || !s->filter_->isEqual(*current)) : current != nullptr;
        if (changed || animated) {
            if (!s->loadingView_) s->loadingView_ = AnimatedFeedLoadingView::create(s->view()->bounds());
            s->loadingView_->setFrame(s->view()->bounds());
            s->loadingView_->setHidden(false);
            s->view()->insertSubviewBelow(s->loadingView_, s->slides_->view().get());
            s->loadingView_->startAnimation();
            auto& checkPoints = CheckPointSupervisor::getSingletonInstance();
            // The mark is cleared before the handler is added, so that a mark left by an earlier
            // load does not end this animation. dentsArrived sets it again.
            checkPoints.setCheckPointNotReached("FeedReloaded");
            std::weak_ptr<AnimatedFeedLoadingView> loading = s->loadingView_;
            checkPoints.onCheckPointReached("FeedReloaded", s, [loading] {
                auto view = loading.lock();
                if (!view) return;
                view->stopAnimationWithCompletion([loading] {
                    if (auto v = loading.lock()) v->removeFromSuperview();
                });
            });
        }
        // Set before both loads, as each builds its request from filter_.
        s->filter_ = current;
        s->reload();
        s->loadPhotos();
    });
}

// First of two steps: find the offset, then load the page there. Raising generation_ makes an
// answer still under way from an earlier reload stale. A filter with a period starts at offset 0
// and skips the question.
void SimpleViewController::reload() {
    setWaiting(true);
    querynowRetriever_.observation.cancel();
    ++generation_;
    if (startsAtPeriod(filter_)) {
        queryOffset_ = 0;
        querynowRetriever_.reset();
        loadDents();
        return;
    }
    auto request = BackendCommands::queryNow(filter_ ? filter_ : DentFilter::emptyFilter());
    querynowRetriever_.request = request;
    if (!request) {
        queryNowAnswered(std::nullopt);
        return;
    }
    // Copied now, so the test below compares the count at the time of asking with the count when
    // the answer comes; they differ once another reload has begun.
    auto generation = generation_;
    querynowRetriever_.observation = deliverOnMain(
        request, base::strongSelf(this),
        [generation](const SimpleViewController& s) { return s.generation_ == generation; },
        parseOff(&StringVelloRetriever::response), &SimpleViewController::queryNowAnswered);
    request->fetch();
}

// Reached with an answer, or at once when there was no request. Either way the page load follows,
// so a failed question costs the starting position but not the list.
void SimpleViewController::queryNowAnswered(const std::optional<std::string>& answer) {
    querynowRetriever_.reset();
    queryOffset_ = parseQueryNowAnswer(answer);
    loadDents();
}

// Asks for the first page at queryOffset_. The older observation is canceled first so that its
// items do not replace those of the new filter.
void SimpleViewController::loadDents() {
    retriever_.observation.cancel();
    auto request =
        BackendCommands::queryDents(filter_ ? filter_ : DentFilter::emptyFilter(), PageSize, std::nullopt);
    retriever_.request = request;
    // Without a request there is no answer to wait for, so the spinner and the waiting state end
    // here and the list is emptied.
    if (!request) {
        if (refreshControl_) refreshControl_->endRefreshing();
        setWaiting(false);
        updateDents({});
        return;
    }
    request->setInitialOffset(queryOffset_);
    retriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &SimpleViewController::retriever_,
                      parseOff(&QueryVelloRetriever::items), &SimpleViewController::dentsArrived);
    request->fetch();
}

// The spinner, the waiting state and the check points are settled for a failed page too, so the
// loading view does not stay up after an error.
void SimpleViewController::dentsArrived(std::shared_ptr<const std::vector<DentPtr>> items) {
    if (refreshControl_) refreshControl_->endRefreshing();
    setWaiting(false);
    // A failed page keeps what is shown.
    if (items) updateDents(*items);
    auto& checkPoints = CheckPointSupervisor::getSingletonInstance();
    checkPoints.setCheckPointReached("primaryViewLoaded");
    checkPoints.setCheckPointReached("FeedReloaded");
}

// Compares the positions both lists have; rows beyond the shorter one are left to the insert or
// delete in updateDents. Two null entries count as the same. Old A, B, C against new A, X gives
// row 1.
std::vector<int> SimpleViewController::changedRows(const std::vector<DentPtr>& old,
                                                   const std::vector<DentPtr>& fresh) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < old.size() && i < fresh.size(); ++i) {
        bool same = old[i] && fresh[i] ? old[i]->isContentEqualToDent(*fresh[i]) : old[i] == fresh[i];
        if (!same) rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// Turns the difference between two lists into row changes at the end plus reloads in place.
// listedDents_ is replaced before the table is told, since numberOfRowsInSection must already give
// the new count while the table applies the change. Before the view is loaded just the list is
// kept.
void SimpleViewController::updateDents(std::vector<DentPtr> dents) {
    auto old = std::move(listedDents_);
    auto oldCount = static_cast<int>(old.size()), newCount = static_cast<int>(dents.size());
    auto changed = changedRows(old, dents);
    listedDents_ = std::move(dents);
    if (!isViewLoaded()) return;
    std::vector<views::IndexPath> paths;
    // From 5 to 3 rows deletes rows 3 and 4; from 3 to 5 inserts rows 3 and 4. Moves are not
    // tracked: a record put in at the top shows up as changed content in the rows below it.
    if (newCount < oldCount) {
        for (int row = newCount; row < oldCount; ++row) paths.emplace_back(0, row);
        dentsView_->deleteRowsAtIndexPaths(paths, views::TableViewRowAnimation::None);
    } else if (newCount > oldCount) {
        for (int row = oldCount; row < newCount; ++row) paths.emplace_back(0, row);
        dentsView_->insertRowsAtIndexPaths(paths, views::TableViewRowAnimation::None);
    }
    if (!changed.empty()) {
        std::vector<views::IndexPath> reloads;
        for (int row : changed) {
            if (row < newCount) reloads.emplace_back(0, row);
        }
        dentsView_->beginUpdates();
        if (!reloads.empty()) dentsView_->reloadRowsAtIndexPaths(reloads, views::TableViewRowAnimation::None);
        dentsView_->endUpdates();
    }
}

// Does nothing outside photo mode, so callers need not check first. A control that already spins,
// as after a pull, is not started again.
void SimpleViewController::loadPhotos() {
    if (!isPhotoMode()) return;
    if (!photosRefreshControl_->isRefreshing()) {
        photosRefreshControl_->beginRefreshing();
        setWaiting(true);
    }
    photosRetriever_.observation.cancel();
    auto request = BackendCommands::queryDents(filter_ ? filter_ : DentFilter::emptyFilter(), PhotoPageSize,
                                               std::nullopt, 0, true);
    photosRetriever_.request = request;
    if (!request) {
        photosRefreshControl_->endRefreshing();
        setWaiting(false);
        photoGroups_.clear();
        photosView_->reloadData();
        return;
    }
    photosRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &SimpleViewController::photosRetriever_,
                      parseOff(&QueryVelloRetriever::items), &SimpleViewController::photosArrived);
    request->fetch();
}

void SimpleViewController::photosArrived(std::shared_ptr<const std::vector<DentPtr>> items) {
    photosRefreshControl_->endRefreshing();
    setWaiting(false);
    // A failed page keeps what is shown.
    if (!items) return;
    photoGroups_.clear();
    for (auto& section : Dent::groupDentsByDays(*items)) photoGroups_.push_back({section.day, section.dents});
    photosView_->setHidden(false);
    photosView_->setAlpha(1);
    photosView_->reloadData();
}

// Clears both data sets and the views with them. The new filter is not in filter_ yet when
// reloadOnAppearAnimated calls this, so the manager is asked whether the grid will stay in use; if
// not, it fades out.
void SimpleViewController::emptyContent() {
    listedDents_.clear();
    dentsView_->reloadData();
    photoGroups_.clear();
    photosView_->reloadData();
    if (!(multitagging_ && isPhotoCategoryFilter(FilterManager::manager().dentFilter()))) {
        auto grid = photosView_;
        views::View::animate(
            0.3, [grid] { grid->setAlpha(0); },
            [grid](bool) {
                grid->reloadData();
                // photosArrived may have set alpha back to 1 during the fade; then the grid must
                // stay.
                if (grid->alpha() == 0) grid->setHidden(true);
            });
    }
}

// Multi-select.

bool SimpleViewController::isPhotoMode() const {
    return multitagging_ && isPhotoCategoryFilter(filter_);
}

// Reloading sends the ordinary table cells through adornCell again. Under a photo filter the grid
// is loaded too, as isPhotoMode may have just become true.
void SimpleViewController::setMultitagging(bool on) {
    multitagging_ = on;
    dentsView_->reloadData();
    if (isPhotoMode()) loadPhotos();
}

// Cancels the old observation before the old selection is let go, so a count change there no
// longer updates this screen. Null ends the observing. A count change reaches the cells, the title
// and the host from the main queue.
void SimpleViewController::setDentsSelection(std::shared_ptr<DentsSelection> selection) {
    countObservation_.cancel();
    dentsSelection_ = std::move(selection);
    if (!dentsSelection_) return;
    auto weak = base::weakSelf(this);
    countObservation_ = dentsSelection_->observe("count", [weak] {
        base::DispatchQueue::main()->async([weak] {
            auto s = weak.lock();
            if (!s) return;
            s->updateMultitaggingState();
            if (auto* host = s->primaryHost()) host->multiSelectCountChanged();
        });
    });
}

// Redraws the selection marks and rewrites the title. A count of 0 or UnknownCount gives no number
// to show and takes the plain title; 1 takes the singular text and 5 the plural, each in a photo
// or a general wording.
void SimpleViewController::updateMultitaggingState() {
    dentsView_->reloadData();
    photosView_->reloadData();
    std::int64_t count = dentsSelection_ ? static_cast<std::int64_t>(dentsSelection_->count()) : 0;
    bool photos = isPhotoMode();
    if (count != 0 && static_cast<std::uint64_t>(count) != DentsSelection::UnknownCount) {
        const char* key =
            photos ? (count == 1 ? "multiselecting-photos-singluar" : "multiselecting-photos-plural")
                   : (count == 1 ? "multiselecting-title-singular" : "multiselecting-title-plural");
        title_ = localizedCount(key, count);
    } else {
        title_ = base::Bundle::main().localizedString(photos ? "multiselecting-photos-title"
                                                             : "multiselecting-title");
    }
}

// Cells are reused, so both states are written each time, false included. A null record or no
// selection counts as unselected.
void SimpleViewController::adornCell(MultitaggingCell& cell, const DentPtr& dent) const {
    cell.setMultitagging(multitagging_);
    cell.setSelectedForMultitagging(dentsSelection_ && dent && dentsSelection_->isDentSelected(dent));
}

// Visits the loaded rows in list order, not in the order they were selected. The source is
// listedDents_, so a record has to be in the list to be passed on.
void SimpleViewController::enumerateSelectedDentsUsingBlock(
    const std::function<void(const DentPtr&)>& block) const {
    if (!dentsSelection_) return;
    for (const auto& dent : listedDents_) {
        if (dentsSelection_->isDentSelected(dent)) block(dent);
    }
}

// Cells and cards.

DentPtr SimpleViewController::dentAtIndexPath(views::IndexPath indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= static_cast<int>(listedDents_.size()))
        return nullptr;
    return listedDents_[static_cast<std::size_t>(indexPath.row)];
}

std::optional<views::IndexPath> SimpleViewController::indexPathForDent(const DentPtr& dent) const {
    // Compares with isEqual instead of by pointer, so another object for the same record is found
    // too; the first match wins.
    if (!dent) return std::nullopt;
    for (std::size_t i = 0; i < listedDents_.size(); ++i) {
        if (listedDents_[i] && listedDents_[i]->isEqual(*dent))
            return views::IndexPath(0, static_cast<int>(i));
    }
    return std::nullopt;
}

void SimpleViewController::resizeDent(const DentPtr&) {
    // An empty update pair, the UIKit way to have row heights measured again without reloading the
    // cells.
    dentsView_->beginUpdates();
    dentsView_->endUpdates();
}

void SimpleViewController::toggleMultitagging(const DentPtr& dent) {
    if (dentsSelection_ && dent) dentsSelection_->toggleDent(dent);
}

void SimpleViewController::toggleMultitaggingDate(double day) {
    if (!dentsSelection_) return;
    for (const auto& group : photoGroups_) {
        // The exact comparison of doubles works as long as the caller passes back the very value
        // the header got from its group; groups without a day are skipped.
        if (group.day && *group.day == day) dentsSelection_->toggleDents(group.dents);
    }
}

void SimpleViewController::editSearchTokensWithDent(const DentPtr& dent) {
    if (!dent) return;
    // The root container shows its back button for the editor; going back closes the editor.
    auto weak = base::weakSelf(this);
    if (auto root = dynamic_cast<WheelsMenuViewController*>(primaryHost())) {
        root->setFeedTagMode(true, [weak] {
            auto s = weak.lock();
            if (s && s->presentedViewController())
                s->dismiss(true, [weak] {
                    if (auto again = weak.lock()) again->tagEditorClosed();
                });
        });
    }
    // prepareForSegue reads segueDent_ during performSegue; it is cleared afterwards so that a
    // later segue does not pick up this record.
    segueDent_ = dent;
    performSegue(EditSearchTokensSegue, nullptr);
    segueDent_.reset();
}

// Both ways out of the editor end here, its done callback and the root's back button. Takes back
// the tag mode and the hidden tab bar; with another kind of host, or none, it does nothing.
void SimpleViewController::tagEditorClosed() {
    auto root = dynamic_cast<WheelsMenuViewController*>(primaryHost());
    if (!root) return;
    root->setFeedTagMode(false, nullptr);
    root->showTabBar(true, nullptr);
}

void SimpleViewController::showLocationWithDent(const DentPtr& dent) {
    if (!dent || !isViewLoaded()) return;
    if (!dentMapController_) dentMapController_ = DentMapController::create(*view());
    dentMapController_->showDent(dent);
}

// Gives each destination its data before it appears. The destination is checked by a cast, so a
// scene of another type gets no data instead of a wrong access. Identifiers not handled here go to
// the base class.
void SimpleViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) {
    const auto& id = segue.identifier();
    auto weak = base::weakSelf(this);
    if (id == EditSearchTokensSegue) {
        if (auto editor = std::dynamic_pointer_cast<EditSearchTokensViewController>(segue.destination())) {
            editor->setDent(segueDent_);
            editor->setOnDone([weak] {
                if (auto s = weak.lock()) s->tagEditorClosed();
            });
        }
        showNavigationBar();
        if (auto root = dynamic_cast<WheelsMenuViewController*>(primaryHost()))
            root->hideTabBar(true, nullptr);
        return;
    }
    if (id == EmailSegue) {
        if (auto viewer = std::dynamic_pointer_cast<DentViewerBaseViewController>(segue.destination()))
            viewer->dent = segueDent_;
        return;
    }
    if (id == MultitagSegue) {
        if (auto editor = std::dynamic_pointer_cast<EditMultiTagsViewController>(segue.destination())) {
            editor->setSelection(selectedDents());
            editor->setOnDone([weak] {
                if (auto s = weak.lock()) s->finishMultiSelect();
            });
        }
        return;
    }
    MainViewBaseViewController::prepareForSegue(segue, sender);
}

// The root container's multi-select bar.

std::vector<DentPtr> SimpleViewController::selectedDents() const {
    std::vector<DentPtr> dents;
    enumerateSelectedDentsUsingBlock([&dents](const DentPtr& dent) { dents.push_back(dent); });
    return dents;
}

long SimpleViewController::getMultiSelectCount() {
    if (!dentsSelection_) return 0;
    auto count = dentsSelection_->count();
    // A selection of a whole filter counts as empty until the backend has told its size.
    return count == DentsSelection::UnknownCount ? 0 : static_cast<long>(count);
}

void SimpleViewController::multiSelectActivation(bool on) {
    if (on) {
        // The selection comes first, as setMultitagging reloads cells that read it. A new object
        // each time keeps marks of an earlier round from being carried over.
        setDentsSelection(std::make_shared<DentsSelection>());
        setMultitagging(true);
        return;
    }
    setDentsSelection(nullptr);
    setMultitagging(false);
    title_ = "FEED";
}

// Goes through the host when there is one, so that the container takes part in leaving
// multi-select; otherwise the list ends it alone.
void SimpleViewController::finishMultiSelect() {
    if (auto* host = primaryHost()) {
        host->multiSelectDone();
    } else {
        multiSelectDone();
    }
}

void SimpleViewController::multiSelectTagEditPressed() {
    if (getMultiSelectCount() == 0) return;
    performSegue(MultitagSegue, nullptr);
}

void SimpleViewController::multiSelectShareButtonPressed() {
    auto dents = selectedDents();
    if (dents.empty() || dents.size() > MaximumShareCount) return;
    auto weak = base::weakSelf(this);
    auto collection = std::make_shared<DentCollection>(std::move(dents), "Feed selection");
    WheelActionView2Controller::shareItem(collection, shared_from_this(), "multiselect", "act", [weak] {
        if (auto s = weak.lock()) s->finishMultiSelect();
    });
}

void SimpleViewController::multiSelectCreateButtonPressed() {
    auto dents = selectedDents();
    if (dents.empty() || !views::Storyboard::hasScene(SlidingActionMenuViewController::kStoryboard,
                                                      SlidingActionMenuViewController::kSceneIdentifier))
        return;
    auto menu = std::dynamic_pointer_cast<SlidingActionMenuViewController>(
        views::Storyboard(SlidingActionMenuViewController::kStoryboard)
            .instantiate(SlidingActionMenuViewController::kSceneIdentifier));
    if (!menu) return;
    // The menu works on a filter made from these ids, so it does not depend on the selection,
    // which the completion below ends.
    base::Array ids;
    for (const auto& dent : dents) ids.push_back(dent->dentId());
    menu->setFilter(DentFilter::withDentIds(std::move(ids), "Selected items"));
    menu->mixpanelView = "multiselect";
    auto weak = base::weakSelf(this);
    present(menu, true, [weak] {
        if (auto s = weak.lock()) s->finishMultiSelect();
    });
}

void SimpleViewController::multiSelectHideButtonPressed() {
    auto dents = selectedDents();
    if (dents.empty() ||
        !views::Storyboard::hasScene("Main", HideDentConfirmationViewController::kSceneIdentifier))
        return;
    auto box = std::dynamic_pointer_cast<HideDentConfirmationViewController>(
        views::Storyboard("Main").instantiate(HideDentConfirmationViewController::kSceneIdentifier));
    if (!box) return;
    auto me = base::strongSelf(this);
    // Points at the delegate base of this object while sharing the controller's own reference
    // count; a shared_ptr made from the bare pointer would start a second count and delete the
    // controller twice.
    box->delegate = std::shared_ptr<HideDentConfirmationDelegate>(
        me, static_cast<HideDentConfirmationDelegate*>(me.get()));
    box->selection = std::move(dents);
    present(box, true);
}

void SimpleViewController::hideDentCompleted() {
    finishMultiSelect();
    reload();
}

double SimpleViewController::listViewHeight() const {
    // 844 is the height loadView gives a new view, used before there is one. The const_cast is
    // there because view() cannot be called on a const object.
    return isViewLoaded() ? const_cast<SimpleViewController*>(this)->view()->bounds().height() : 844;
}

void SimpleViewController::searchForToken(const std::shared_ptr<SearchToken>& token) {
    if (token) addSearchForTokens({token});
}

// Extends the current filter or makes a first one. No reload is called here: setting the filter
// triggers the observer from viewDidLoad, which reloads.
void SimpleViewController::addSearchForTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens) {
    auto& manager = FilterManager::manager();
    if (auto current = manager.dentFilter()) {
        manager.setDentFilter(current->dentFilterByAddingSearchTokens(tokens, false));
    } else {
        manager.setDentFilter(DentFilter::withSearchTokens(tokens, false));
    }
}

void SimpleViewController::shareDent() {
    auto dent = slides_->visibleDent();
    if (!dent) return;
    // Copied before the request, since the completion may run after the slideshow has moved on;
    // sharing then starts from the main queue.
    auto title = dent->title();
    dent->requestFullsizeImageWithCompletion([title](std::shared_ptr<gfx::Image> image, DentPtr) {
        if (!image) return;
        base::DispatchQueue::main()->async([image, title] { sharePhoto(image, title); });
    });
}

// Each change builds a new layout from the one kept at the start of the pinch, because the scale
// is measured from that start. Scales 1.2 and then 1.4 give 105.6 and 115.2 from 96, where going
// on from 105.6 would give 126.72.
void SimpleViewController::resizePhotosGrid(views::PinchGestureRecognizer& pinch) {
    auto state = pinch.state();
    if (state == views::GestureState::Began) photosGridOriginalLayout_ = photosLayout_;
    if ((state == views::GestureState::Began || state == views::GestureState::Changed) &&
        photosGridOriginalLayout_) {
        auto layout = std::make_shared<views::CollectionViewFlowLayout>();
        const auto& original = *photosGridOriginalLayout_;
        layout->scrollDirection = original.scrollDirection;
        layout->minimumLineSpacing = original.minimumLineSpacing;
        layout->minimumInteritemSpacing = original.minimumInteritemSpacing;
        layout->estimatedItemSize = original.estimatedItemSize;
        layout->sectionInset = original.sectionInset;
        layout->headerReferenceSize = original.headerReferenceSize;
        layout->footerReferenceSize = original.footerReferenceSize;
        layout->packsLines = original.packsLines;
        double side = pinchedItemSide(original.itemSize.width, pinch.scale(), photosView_->bounds().width());
        layout->itemSize = {side, side};
        photosLayout_ = layout;
        photosView_->setCollectionViewLayout(layout, true);
    } else if (state == views::GestureState::Ended) {
        photosGridOriginalLayout_.reset();
    }
}

// The slideshow's photos.

std::int64_t SimpleViewController::numberOfPhotos() {
    // Counts the loaded records of category "image". The next two methods must use the same test,
    // or the slideshow's indexes and photos would come apart.
    return std::count_if(listedDents_.begin(), listedDents_.end(),
                         [](const DentPtr& d) { return d && d->category() == "image"; });
}

DentPtr SimpleViewController::photoDentAtIndex(std::uint64_t index) {
    auto count = static_cast<std::uint64_t>(numberOfPhotos());
    // Asks for the next page within 20 photos of the end: of 50 photos, from index 29 on. count is
    // unsigned, so count - 1 wraps to a huge number at 0, and the second test covers that case.
    if (index + 20 >= count - 1 || count == 0) {
        if (retriever_.request && retriever_.request->requestMore()) setWaiting(true);
    }
    std::uint64_t at = 0;
    for (const auto& dent : listedDents_) {
        if (!dent || dent->category() != "image") continue;
        // The index counts photos, not rows: in a list of image, text, image, index 1 is the third
        // row.
        if (at++ == index) return dent;
    }
    return nullptr;
}

// The inverse of photoDentAtIndex; a result of -1 makes the slideshow skip its scroll.
std::int64_t SimpleViewController::indexForPhotoDent(const DentPtr& dent) {
    if (!dent) return -1;
    std::int64_t at = 0;
    for (const auto& candidate : listedDents_) {
        if (!candidate || candidate->category() != "image") continue;
        if (candidate->isEqual(*dent)) return at;
        ++at;
    }
    return -1;
}

void SimpleViewController::slidesSetNavigationBarHidden(bool, bool) {}

void SimpleViewController::slidesSetTabBarHidden(bool hidden) {
    auto root = dynamic_cast<WheelsMenuViewController*>(primaryHost());
    if (!root) return;
    if (hidden) {
        root->hideTabBar(true, nullptr);
    } else {
        root->showTabBar(true, nullptr);
    }
}

void SimpleViewController::slidesSetFullScreen(bool on) {
    auto root = dynamic_cast<WheelsMenuViewController*>(primaryHost());
    if (!root) return;
    if (on) {
        root->animateNormalToFullScreen();
    } else {
        root->animateFullToNormalScreen();
    }
}

// Table.

int SimpleViewController::numberOfRowsInSection(views::TableView&, int) {
    return static_cast<int>(listedDents_.size());
}

// Called for each row the table asks a cell for. With 100 rows it asks for more from row 79 on, as
// 79 + 20 = 99. The waiting state is set only when requestMore returns true.
void SimpleViewController::considerNextPage(int row) {
    auto count = static_cast<int>(listedDents_.size());
    if (row + 20 >= count - 1 && retriever_.request && retriever_.request->requestMore()) setWaiting(true);
}

std::shared_ptr<views::TableViewCell> SimpleViewController::cellForRowAtIndexPath(
    views::TableView& table, views::IndexPath indexPath) {
    auto dent = dentAtIndexPath(indexPath);
    considerNextPage(indexPath.row);
    // System records take their own cell class, without slideshow, striping or selection marks.
    // Both casts rely on loadView having registered these classes under the same identifiers.
    if (dent && dent->isMurvelSystemDent()) {
        auto cell = std::dynamic_pointer_cast<FixedHtmlDentCell>(
            table.dequeueReusableCell(FixedHtmlDentCell::ReuseIdentifier, indexPath));
        cell->setBackgroundColor(gfx::Color::white());
        cell->setDent(dent, [] {});
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<DentCell>(table.dequeueReusableCell(DentCell::ReuseIdentifier, indexPath));
    cell->setDent(dent);
    cell->dentView()->slidesController = slides_;
    cell->setAlternateState(indexPath.row % 2);
    adornCell(*cell, dent);
    return cell;
}

std::optional<double> SimpleViewController::estimatedHeightForRowAtIndexPath(views::TableView&,
                                                                             views::IndexPath indexPath) {
    auto dent = dentAtIndexPath(indexPath);
    if (dent && dent->isMurvelSystemDent()) return SystemDentEstimatedHeight;
    return estimatedRowHeight_;
}

std::optional<double> SimpleViewController::heightForHeaderInSection(views::TableView& table, int) {
    return title_ == "Simple" ? 0 : table.sectionHeaderHeight;
}

void SimpleViewController::scrollViewDidScroll(views::ScrollView&) {}

// Grid.

int SimpleViewController::numberOfSectionsInCollectionView(views::CollectionView&) {
    return isPhotoMode() ? static_cast<int>(photoGroups_.size()) : 0;
}

int SimpleViewController::numberOfItemsInSection(views::CollectionView&, int section) {
    if (section < 0 || section >= static_cast<int>(photoGroups_.size())) return 0;
    return static_cast<int>(photoGroups_[static_cast<std::size_t>(section)].dents.size());
}

std::shared_ptr<views::CollectionViewCell> SimpleViewController::cellForItemAtIndexPath(
    views::CollectionView& view, views::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<CollectionDentCell>(
        view.dequeueReusableCell(CollectionDentCell::PhotoCellIdentifier, indexPath));
    // Indexed without a range check: valid because changes of photoGroups_ are followed by
    // reloadData, as in emptyContent and photosArrived.
    const auto& group = photoGroups_[static_cast<std::size_t>(indexPath.section)];
    auto dent = group.dents[static_cast<std::size_t>(indexPath.item())];
    cell->setDent(dent, {});
    adornCell(*cell, dent);
    // Looking ahead matters in the last day group, where further photos would follow. With 30
    // photos there it begins at item 9; a group of 21 or fewer asks from its first item.
    if (indexPath.section == static_cast<int>(photoGroups_.size()) - 1) {
        auto count = static_cast<int>(group.dents.size());
        if (indexPath.item() + 20 >= count - 1 && photosRetriever_.request &&
            photosRetriever_.request->requestMore())
            setWaiting(true);
    }
    return cell;
}

std::shared_ptr<views::CollectionReusableView> SimpleViewController::viewForSupplementaryElementOfKind(
    views::CollectionView& view, const std::string& kind, views::IndexPath indexPath) {
    // loadView registers a view for section headers only, so another kind is a programming error
    // and stops the app.
    if (kind != views::CollectionView::elementKindSectionHeader) {
        base::Log::error("Unexpected supplementary view kind %s", kind.c_str());
        std::abort();
    }
    auto header = std::dynamic_pointer_cast<DentHeaderView>(
        view.dequeueReusableSupplementaryView(kind, DentHeaderView::ReuseIdentifier, indexPath));
    const auto& group = photoGroups_[static_cast<std::size_t>(indexPath.section)];
    // The header gets the same value that toggleMultitaggingDate compares with the groups' days.
    header->setDate(group.day);
    header->setSelectedForMultitagging(dentsSelection_ && dentsSelection_->areDentsSelected(group.dents));
    return header;
}

}  // namespace murvel
