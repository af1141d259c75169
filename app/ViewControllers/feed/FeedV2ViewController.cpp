/*
 * Runs the feed screen: a filter comes in through updateWithFilter, and loadFilter passes it to
 * the data source for the cards, to a count request for the title and to the two strips for their
 * results. The data source answers through prepareForNewData and dataLoaded, and a strip without
 * results reports back so that layoutStripsAndInsets can take its room away. The view must be
 * loaded before a filter is handled, because viewDidLoad builds the data source, the strips and
 * the loading view that the later steps use. The view mode and the last scroll offset are
 * process-wide, while the filter, title and insets belong to one controller. Work that arrives
 * from notifications is moved to the main queue and holds the controller weakly.
 */
#include "ViewControllers/feed/FeedV2ViewController.h"

#include <cfloat>

#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloRetriever.h"
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"
#include "ViewControllers/feed/FeedImages.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/people/PeoplePopupViewController.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/places/LocationEditViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "ViewControllers/tags/TagPopupViewController.h"
#include "ViewControllers/tags/TagViewController.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"
#include "model/PreferencesManager.h"
#include "model/SearchToken.h"
#include "services/MurvelMixpanel.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/ControlTapExclusion.h"
#include "ui/MurvelRefreshControl.h"
#include "ui/Theme.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Storyboard.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

// Returns a reference to a single static, so the setter and the sub-menu write the same value that
// new feeds read. A controller works on its own copy in currentFlowType_, so a change here does
// not touch a feed that is already loaded.
FeedFlow& processMode() {
    static FeedFlow mode = FeedFlow::Clean;
    return mode;
}

// These names go to the view tracking and differ in part from the enum: Clean is reported as
// "simple" and Compressed as "list". A value outside the four gives "?".
const char* modeName(FeedFlow mode) {
    switch (mode) {
        case FeedFlow::Clean:
            return "simple";
        case FeedFlow::Grid:
            return "grid";
        case FeedFlow::Compressed:
            return "list";
        case FeedFlow::Detailed:
            return "detailed";
        default:
            return "?";
    }
}

// The offset seen at the previous scroll, for every feed (the largest double at start, so that the first
// scroll reports nothing).
double& lastScrollOffset() {
    static double offset = DBL_MAX;
    return offset;
}

}  // namespace

// The mode is copied here so that the menu can ask for the selected entry before the view exists.
// viewDidLoad copies it again, since the process-wide mode may have changed in between.
FeedV2ViewController::FeedV2ViewController() {
    currentFlowType_ = processMode();
    topTitle_ = regularTitle("");
}

FeedV2ViewController::~FeedV2ViewController() = default;

std::shared_ptr<FeedV2ViewController> FeedV2ViewController::create() {
    return std::make_shared<FeedV2ViewController>();
}

FeedFlow FeedV2ViewController::processFlowType() {
    return processMode();
}
void FeedV2ViewController::setProcessFlowType(FeedFlow flowType) {
    processMode() = flowType;
}

gfx::AttributedString FeedV2ViewController::regularTitle(const std::string& text) {
    gfx::TextAttributes attributes;
    attributes.font = Theme::font(Theme::Regular, 20);
    attributes.foregroundColor = gfx::Color::white();
    return gfx::AttributedString(text, attributes);
}

// The count is used as the text it came as, with no parsing. "128" becomes "128", a narrow space
// (U+2006) and a filled circle (U+25CF) at size 15 beside the digits' 20.
gfx::AttributedString FeedV2ViewController::countTitle(const std::string& count) {
    auto title = regularTitle(count + "\u2006");
    gfx::TextAttributes circle;
    circle.font = Theme::font(Theme::Regular, 15);
    circle.foregroundColor = gfx::Color::white();
    title.append("\u25CF", circle);
    return title;
}

// The position in this list is the number that subMenuItemSelected casts to a FeedFlow, so the
// icons must stay in the enum's order. The list is built once, on the first call, and copied for
// each caller.
std::optional<std::vector<SubMenuItem>> FeedV2ViewController::querySubMenuItems() {
    static const std::vector<SubMenuItem> items{
        feedImage("feed_fullview_icon"), feedImage("feed_gridview_icon"), feedImage("feed_listview_icon"),
        feedImage("feed_tagview_icon")};
    return items;
}

// The frame is a starting size; the flexible width and height make the collection view follow when
// the root is resized.
void FeedV2ViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    collectionView_ = FeedCollectionView::create(root->bounds());
    collectionView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                         views::Autoresizing::FlexibleHeight);
    collectionView_->setBackgroundColor(gfx::Color::white());
    root->addSubview(collectionView_);
    setView(root);
}

// Builds the pieces in dependency order: the collection view gets its data source and delegate
// before a layout is chosen, and the data source gets its own delegate after the loading view and
// the strips exist, because prepareForNewData uses the loading view without a null check.
void FeedV2ViewController::viewDidLoad() {
    topTitle_ = regularTitle("");
    currentFlowType_ = processMode();
    auto self = base::strongSelf(this);
    // The closures below capture this weak pointer. The controller owns the views and observer
    // tokens that hold them, so a strong capture would form a cycle and keep the controller alive.
    std::weak_ptr<FeedV2ViewController> weak = self;

    dataSource_ = std::make_shared<CollectionDataSource>();
    collectionView_->dataSource = dataSource_;
    collectionView_->delegate = std::static_pointer_cast<views::CollectionViewDelegateFlowLayout>(self);
    collectionView_->selectLayoutType(currentFlowType_, false);

    refreshControl_ = MurvelRefreshControl::create();
    refreshControl_->setBackgroundColor(Theme::color(ColorRole::refreshBackground));
    collectionView_->addSubview(refreshControl_);
    refreshControl_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->pulledRefresh();
        },
        views::ControlEvent::ValueChanged);

    // Added after the collection view, so it lies over the cards while it is visible.
    animatedLoadingView_ = AnimatedFeedLoadingView::create(view()->bounds());
    view()->addSubview(animatedLoadingView_);

    // Both strips above the first card.
    tagResultView_ = TagResultView::create({0, -50, collectionView_->bounds().width(), 50});
    tagResultView_->resultDelegate = std::static_pointer_cast<TagResultViewDelegate>(self);
    contactResultView_ = ContactResultView::create({0, -100, view()->bounds().width(), 100});
    contactResultView_->setResultDelegate(std::static_pointer_cast<ContactResultViewDelegate>(self));
    collectionView_->addSubview(tagResultView_);
    collectionView_->addSubview(contactResultView_);
    // Until a filter is loaded, room is kept for the tag strip but none for the contact strip: the
    // extra inset starts at 50.
    tagResultEmpty_ = false;
    contactResultEmpty_ = true;

    dataSource_->delegate = std::static_pointer_cast<CollectionDataSourceDelegate>(self);

    auto tap = std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
        auto s = weak.lock();
        // Acts when the tap has ended. The point is taken relative to the collection view, so it
        // follows the scrolled content and can be matched to a card.
        if (s && recognizer.state() == views::GestureState::Ended) {
            s->onShortPress(recognizer.locationInView(s->collectionView_.get()));
        }
    });
    // The cards' buttons (the tag plate's, the tag editor's) answer their own taps.
    tap->delegate = ControlTapExclusion::shared();
    collectionView_->addGestureRecognizer(tap);
    auto longPress =
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
            auto s = weak.lock();
            // Acts at Began, while the finger is still down, and ignores the later states so that
            // one press opens one wheel.
            if (s && recognizer.state() == views::GestureState::Began) {
                s->onLongPress(recognizer.locationInView(s->collectionView_.get()));
            }
        });
    collectionView_->addGestureRecognizer(longPress);

    // A load that found the backend unresponsive gets no answer: the loading animation stops rather than
    // running on (a pull tries again).
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        VelloRetriever::BackendUnresponsiveNotification, nullptr, [weak](const base::Notification&) {
            // The handler touches views, so it moves to the main queue and locks the controller
            // there, as it may be gone by then. A hidden loading view means that no animation is
            // left to stop.
            base::DispatchQueue::main()->async([weak] {
                auto s = weak.lock();
                if (!s || !s->animatedLoadingView_ || s->animatedLoadingView_->isHidden()) return;
                base::Log::info("Feed: the backend did not answer; the loading animation stops");
                std::weak_ptr<AnimatedFeedLoadingView> loading = s->animatedLoadingView_;
                s->animatedLoadingView_->stopAnimationWithCompletion([loading] {
                    if (auto v = loading.lock()) v->setHidden(true);
                });
            });
        }));
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        Session::UpdatedCredentialsNotification, nullptr, [weak](const base::Notification&) {
            base::DispatchQueue::main()->async([weak] {
                // Without a session id the user is signed out and the preview files go. The
                // function is static and runs before the weak pointer is locked, so the files are
                // removed even if this feed is destroyed while the block waits in the queue.
                if (!Session::current().sessionId()) removePreviewFiles();
                if (auto s = weak.lock()) s->loadFilter(s->myFilter);
            });
        }));
    // Saved settings change what the backend answers: the records load again under them.
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        PreferencesManager::ChangedNotification, nullptr, [weak](const base::Notification& notification) {
            if (!PreferencesManager::savedContentPreferences(notification)) return;
            base::DispatchQueue::main()->async([weak] {
                if (auto s = weak.lock()) s->loadFilter(s->myFilter);
            });
        }));
}

// Called when the feed appears and when the sub-menu changes the mode, so each report carries the
// mode and filter in force at that moment.
void FeedV2ViewController::trackView() {
    MurvelMixpanel::trackView("feed", std::string(modeName(currentFlowType_)), myFilter);
}

void FeedV2ViewController::viewDidAppear(bool) {
    trackView();
    if (animatedLoadingView_) animatedLoadingView_->animateIfAnimating();
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    if (collectionView_) collectionView_->selectLayoutType(currentFlowType_, true);
}

// Counterpart of viewDidDisappear: pictures released while the feed was hidden are restored before
// it shows again.
void FeedV2ViewController::viewWillAppear(bool animated) {
    MainViewBaseViewController::viewWillAppear(animated);
    if (collectionView_) restoreCellPictures(*collectionView_);
}

void FeedV2ViewController::viewDidDisappear(bool animated) {
    MainViewBaseViewController::viewDidDisappear(animated);
    // Left for another view (the menu hides the one it leaves), the cells' content areas go with the pictures
    // they hold, the mails' pages among them, until the feed shows again. A screen presented over the feed
    // leaves them: the cells are as they were when it closes.
    if (collectionView_ && view()->isHidden()) releaseCellPictures(*collectionView_);
}

// The strips take their width from the collection view, so they are laid out again after every
// layout pass. A loading animation that is visible and running is started again as well.
void FeedV2ViewController::viewDidLayoutSubviews() {
    if (animatedLoadingView_ && !animatedLoadingView_->isHidden() && animatedLoadingView_->isAnimating()) {
        animatedLoadingView_->startAnimation();
    }
    layoutStripsAndInsets();
}

// May be called before the view is loaded: the insets are stored, layoutStripsAndInsets returns
// early, and the first layout pass applies them.
void FeedV2ViewController::setContentInset(const gfx::EdgeInsets& insets) {
    savedInset_ = insets;
    contentTopPosition_ = insets.top;
    layoutStripsAndInsets();
}

void FeedV2ViewController::setStripsEmpty(bool tagsEmpty, bool contactsEmpty) {
    tagResultEmpty_ = tagsEmpty;
    contactResultEmpty_ = contactsEmpty;
    layoutStripsAndInsets();
}

// Stacks the visible strips upwards from the first card and widens the top inset to fit them. With
// a given top inset of 88 and both strips shown, contacts lie at y -100, tags at y -150, the extra
// is 150 and the top inset 238. With tags alone, they lie at -50 and the inset is 138. The extra
// is rebuilt from 0 on each call, so repeated calls do not add up.
void FeedV2ViewController::layoutStripsAndInsets() {
    if (!collectionView_) return;
    contentInsetExtra_ = 0;
    double W = collectionView_->bounds().width();
    if (!contactResultEmpty_) {
        contactResultView_->setFrame({0, -100, W, 100});
        contactResultView_->setAlpha(1);
        contentInsetExtra_ += 100;
    } else {
        contactResultView_->setFrame({0, -100, W, 0});
        contactResultView_->setAlpha(0);
    }
    // Must come after the contact strip, because its position uses the extra that the contact
    // strip has just added.
    if (!tagResultEmpty_) {
        tagResultView_->setFrame({0, -50 - contentInsetExtra_, W, 50});
        tagResultView_->setAlpha(1);
        contentInsetExtra_ += 50;
    } else {
        tagResultView_->setFrame({0, -50 - contentInsetExtra_, W, 0});
        tagResultView_->setAlpha(0);
    }
    // Moves the refresh control above the visible strips, so that a pull does not draw it over
    // them.
    if (refreshControl_) refreshControl_->setYOffset(-contentInsetExtra_);
    collectionView_->setContentInset(
        {contentTopPosition_ + contentInsetExtra_, savedInset_.left, savedInset_.bottom, savedInset_.right});
}

void FeedV2ViewController::tagsResultFinishedEmpty() {
    tagResultEmpty_ = true;
    auto weak = base::weakSelf(this);
    // The flag changes at once and the layout runs inside the animation, so the strip's frame and
    // alpha and the content inset change together over half a second.
    views::View::animate(0.5, [weak] {
        if (auto s = weak.lock()) s->layoutStripsAndInsets();
    });
}

void FeedV2ViewController::goModalButtonPressedForTagResultView(TagResultView&) {
    // The scene is looked up first, so the button does nothing when the popup is not registered.
    if (!views::Storyboard::hasScene(TagViewController::Storyboard, TagPopupViewController::SceneIdentifier))
        return;
    auto popup =
        views::Storyboard(TagViewController::Storyboard).instantiate(TagPopupViewController::SceneIdentifier);
    if (popup) present(popup, true);
}

void FeedV2ViewController::contactResultFinishedEmpty() {
    contactResultEmpty_ = true;
    auto weak = base::weakSelf(this);
    views::View::animate(0.5, [weak] {
        if (auto s = weak.lock()) s->layoutStripsAndInsets();
    });
}

void FeedV2ViewController::goModalButtonPressedForPeopleResultView(ContactResultView&) {
    if (auto popup = views::Storyboard(PeopleViewController::StoryboardName)
                         .instantiate(PeoplePopupViewController::kSceneIdentifier))
        present(popup, true);
}

void FeedV2ViewController::subMenuItemSelected(long index) {
    // The sub-menu's entries are numbered as the flow types are.
    currentFlowType_ = static_cast<FeedFlow>(index);
    // Feeds loaded later start in this mode. If this feed's own view is not loaded yet,
    // viewDidLoad reads the choice back from here.
    processMode() = currentFlowType_;
    if (collectionView_) collectionView_->selectLayoutType(currentFlowType_, true);
    trackView();
}

void FeedV2ViewController::updateWithFilter(DentFilterPtr filter, bool) {
    // The data source is created in viewDidLoad, so the view has to be loaded before the check
    // below can use it.
    loadViewIfNeeded();
    // The list it shows already, handed back when a drill-down above the feed is popped: the cards stay as
    // the person left them, at the same place, instead of loading again from the first.
    if (dataSource_->showsFilter(filter)) {
        myFilter = filter;
        return;
    }
    loadFilter(filter);
}

void FeedV2ViewController::loadFilter(DentFilterPtr filter) {
    // Another filter is another list: it shows from its first card, not at the place the last list was left.
    // The first list shows from the top by itself, whatever insets the bars give it later.
    const bool otherList = myFilter && !CollectionDataSource::sameSelection(filter, myFilter);
    myFilter = filter;
    if (otherList && collectionView_) {
        // The content rests at minus the sum of the bars' inset and the strips' current height:
        // with 88 and 50, y becomes -138. Without a host, the strips' height alone counts.
        double inset = contentInsetExtra_;
        if (auto* host = primaryHost()) inset += host->primaryViewRequestInsetForScrollToTop();
        collectionView_->setContentOffset({collectionView_->contentOffset().x, -inset});
    }
    // A filter on exactly one search token with this display value opens in the detailed mode,
    // whatever mode was chosen before. The process-wide mode is left alone, so other feeds keep
    // theirs. The member is set before the menu is told to update, so that the menu reads the new
    // mode when it asks.
    if (filter && filter->operation() == "inSearchTokens") {
        auto tokens = filter->filter()->getArray("tokens");
        if (tokens && tokens->size() == 1) {
            const auto* token = (*tokens)[0].getDictionary();
            const auto* value = token ? token->getString("displayValue") : nullptr;
            if (value && std::string_view(*value) == "murvel:who-is-this?") {
                currentFlowType_ = FeedFlow::Detailed;
                if (auto root = WheelsMenuViewController::getSingletonInstance()) root->menuUpdateRequest();
                collectionView_->selectLayoutType(FeedFlow::Detailed, true);
            }
        }
    }
    updateTitle();
    dataSource_->loadDataWithFilter(filter);
    // The tag strip shows for every new filter until it finds the filter has no tags.
    tagResultEmpty_ = false;
    layoutStripsAndInsets();
    tagResultView_->updateWithFilter(filter, false);
    tagResultView_->setAlpha(1);
    contactResultView_->setAlpha(1);
    // Cleared before the strip is asked, so that an empty answer, which sets the flag again, is
    // not overwritten. The layout above still ran with the old value; the pass forced below gives
    // the contact strip its room through viewDidLayoutSubviews.
    contactResultEmpty_ = false;
    contactResultView_->updateWithFilter(filter, false);
    // Marks the layout as stale and then runs it at once; without the mark, layoutIfNeeded could
    // find nothing to do.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

// Shows "FEED" when there is no filter. With a filter the title is blank until the count arrives,
// and it stays blank when no count request can be made.
void FeedV2ViewController::updateTitle() {
    // The slot is emptied first, so that a count still pending for the previous filter does not
    // end up as the title of the new one.
    countRetriever_.reset();
    auto root = WheelsMenuViewController::getSingletonInstance();
    if (!myFilter) {
        topTitle_ = regularTitle("FEED");
        if (root) root->titleUpdateRequest();
        return;
    }
    topTitle_ = regularTitle("");
    if (root) root->titleUpdateRequest();
    auto request = BackendCommands::queryCount(myFilter);
    if (!request) return;
    // The observation is in place before fetch is called, so the answer cannot come before
    // anything listens for it.
    countRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &FeedV2ViewController::countRetriever_,
                      parseOff(&StringVelloRetriever::response),
                      [](FeedV2ViewController& s, const std::optional<std::string>& answer) {
                          // An answer without a value falls back to the plain "FEED" title. The
                          // title is stored before the root menu is asked to refresh, because the
                          // menu reads it from this controller.
                          s.topTitle_ = answer ? countTitle(*answer) : regularTitle("FEED");
                          if (auto root = WheelsMenuViewController::getSingletonInstance())
                              root->titleUpdateRequest();
                          s.countRetriever_.reset();
                      });
    countRetriever_.request = request;
    request->fetch();
}

void FeedV2ViewController::prepareForNewData(bool) {
    animatedLoadingView_->setHidden(false);
    animatedLoadingView_->startAnimation();
    auto& checkPoints = CheckPointSupervisor::getSingletonInstance();
    // The checkpoint is put back to not reached before the block is registered. Otherwise a mark
    // left by an earlier load could end this load's animation straight away.
    checkPoints.setCheckPointNotReached("FeedReloaded");
    std::weak_ptr<AnimatedFeedLoadingView> loading = animatedLoadingView_;
    checkPoints.onCheckPointReached("FeedReloaded", base::strongSelf(this), [loading] {
        auto view = loading.lock();
        if (!view) return;
        // The view is hidden in the completion, after the stop animation has run, so that it does
        // not vanish midway. Both blocks hold it weakly and do nothing once it is gone.
        view->stopAnimationWithCompletion([loading] {
            if (auto v = loading.lock()) v->setHidden(true);
        });
    });
    collectionView_->reloadData();
}

void FeedV2ViewController::dataLoaded(bool) {
    collectionView_->reloadData();
}

// A special token opens the tag editor. Any other token is added to the current filter, or starts
// a new one when there is none, and the result is pushed as a new feed view. myFilter is not
// changed, so going back hands this feed the list it already shows.
void FeedV2ViewController::tagButtonPressed(FeedRegularCell& cell,
                                            const std::shared_ptr<SearchToken>& token) {
    if (!token) return;
    if (token->isSpecialToken()) return showTagEditor(cell);
    DentFilterPtr filter = myFilter ? myFilter->dentFilterByAddingSearchTokens({token}, false)
                                    : DentFilter::withSearchTokens({token}, false);
    if (auto* host = primaryHost()) host->pushNewPrimaryView(ViewId, filter);
}

void FeedV2ViewController::tagEditButtonPressed(FeedRegularCell& cell) {
    showTagEditor(cell);
}

void FeedV2ViewController::showTagEditor(FeedRegularCell& cell) {
    // A cell without a card, or a card without a record, has nothing to edit, so the press is
    // ignored.
    const auto& card = cell.dataForCell();
    if (!card || !card->dent ||
        !views::Storyboard::hasScene(EditSearchTokensViewController::kStoryboard,
                                     EditSearchTokensViewController::kSceneIdentifier))
        return;
    auto editor = std::dynamic_pointer_cast<EditSearchTokensViewController>(
        views::Storyboard(EditSearchTokensViewController::kStoryboard)
            .instantiate(EditSearchTokensViewController::kSceneIdentifier));
    if (!editor) return;
    editor->setDent(card->dent);
    auto weak = base::weakSelf(this);
    // The cell's centre is kept instead of the cell, because a collection view reuses its cells
    // and this one may show another card when the editor closes. The handler looks up the item at
    // that point, then its cell, then its card, and stops quietly if one of them is missing.
    gfx::Point centre = cell.center();
    editor->setOnDone([weak, centre] {
        auto s = weak.lock();
        if (!s) return;
        auto path = s->collectionView_->indexPathForItemAtPoint(centre);
        if (!path) return;
        // The cast gives null both for a missing cell and for a cell of another kind, so one check
        // covers the two cases.
        auto* shown = dynamic_cast<FeedRegularCell*>(s->collectionView_->cellForItemAtIndexPath(*path).get());
        auto again = shown ? shown->dataForCell() : nullptr;
        if (!again) return;
        again->reloadDent([weak, path = *path](const FeedItemData::Ptr&, const DentPtr&) {
            // The reload touches the collection view, so it is moved to the main queue. The feed
            // is locked again there, because it may have closed while the record was being
            // fetched.
            base::DispatchQueue::main()->async([weak, path] {
                if (auto feed = weak.lock()) feed->collectionView_->reloadItemsAtIndexPaths({path});
            });
        });
    });
    present(editor, true);
}

void FeedV2ViewController::locationButtonPressed(FeedRegularCell& cell) {
    const auto& card = cell.dataForCell();
    if (!card || !card->dent ||
        !views::Storyboard::hasScene(LocationEditViewController::kStoryboard,
                                     LocationEditViewController::kSceneIdentifier))
        return;
    auto screen = std::dynamic_pointer_cast<LocationEditViewController>(
        views::Storyboard(LocationEditViewController::kStoryboard)
            .instantiate(LocationEditViewController::kSceneIdentifier));
    if (!screen) return;
    // The record is set before the screen is presented, so that it is there when the screen shows.
    screen->setDent(card->dent);
    present(screen, true);
}

// Finds the item by the cell's centre and reloads that one item. When no item lies at that point,
// the whole layout is updated instead, so the new size is still taken into account.
void FeedV2ViewController::sizeChanged(FeedRegularCell& cell) {
    auto path = collectionView_->indexPathForItemAtPoint(cell.center());
    if (path) {
        collectionView_->reloadItemsAtIndexPaths({*path});
    } else {
        collectionView_->updateCollectionViewLayout();
    }
}

void FeedV2ViewController::itemSizeChanged(views::IndexPath indexPath) {
    collectionView_->reloadItemsAtIndexPaths({indexPath});
}

// Gives 0 until loadView has created the collection view.
double FeedV2ViewController::queryFullWidth() const {
    return collectionView_ ? collectionView_->bounds().width() : 0;
}

void FeedV2ViewController::multiSelectCountChanged() {
    if (auto* host = primaryHost()) host->multiSelectCountChanged();
}

// The collection view works out the size, as it knows the selected mode; the data source is lent
// as a plain pointer and stays owned by this controller.
std::optional<gfx::Size> FeedV2ViewController::sizeForItemAtIndexPath(views::CollectionView&,
                                                                      views::CollectionViewLayout& layout,
                                                                      views::IndexPath indexPath) {
    return collectionView_->sizeForItemAtIndexPath(layout, indexPath, dataSource_.get());
}

// Reports three distances to the host: the step since the last scroll, the distance from the top
// and the distance left to the bottom. With a top inset of 138, content 2000 high, a view 844 high
// and an offset going from 50 to 62, they are 12, 200 and 1232.
void FeedV2ViewController::scrollViewDidScroll(views::ScrollView& scrollView) {
    double y = scrollView.contentOffset().y;
    // A reference, so the assignment at the end updates the shared offset. It is updated even
    // while reports are held back; otherwise the first report afterwards would carry the whole
    // distance as one step.
    double& L = lastScrollOffset();
    double now = base::Clock::current().now();
    double top = scrollView.contentInset().top;
    // Back at the top of the content the bars always come back, however fast it got there.
    bool atTop = y + top <= 0;
    if ((topBarsFollowStep(scrollView, y - L) || atTop) && now >= holdNavigationBarTime_) {
        if (auto* host = primaryHost()) {
            host->primaryViewDidScroll(
                y - L, y + top, top + scrollView.contentSize().height - y - scrollView.bounds().height(),
                *this);
        }
    }
    L = y;
}

// A drag that goes on gliding is reported from scrollViewDidEndDecelerating, so the end of one
// scroll is not reported twice.
void FeedV2ViewController::scrollViewDidEndDragging(views::ScrollView&, bool willDecelerate) {
    if (!willDecelerate) scrollingEnded();
}

void FeedV2ViewController::scrollViewDidEndDecelerating(views::ScrollView&) {
    scrollingEnded();
}

void FeedV2ViewController::scrollingEnded() {
    // Follows the same hold as scrollViewDidScroll, so that movement caused by a refresh does not
    // reach the bars as the end of a scroll.
    if (base::Clock::current().now() >= holdNavigationBarTime_) reportScrollingEnded();
}

bool FeedV2ViewController::scrollViewShouldScrollToTop(views::ScrollView& scrollView) {
    auto* host = primaryHost();
    // Without a host, returning true leaves the jump to the scroll view. Otherwise the animated
    // move is made here, and false keeps the scroll view from adding its own.
    if (!host) return true;
    // The strips above the first card lie inside the top inset too: the content rests as when first shown.
    double inset = host->primaryViewRequestInsetForScrollToTop() + contentInsetExtra_;
    scrollView.setContentOffset({scrollView.contentOffset().x, -inset}, true);
    return false;
}

void FeedV2ViewController::pulledRefresh() {
    double now = base::Clock::current().now();
    // Holds back scroll reports while the steps below change the insets, so that the bars do not
    // react to movement the person did not make.
    holdNavigationBarTime_ = now + 100;
    // The cards shown stay until the new ones have come (or for good, when the backend cannot be reached).
    dataSource_->refreshWithFilter(myFilter);
    // Gives the contact strip its room again before it is asked, as in loadFilter; an empty answer
    // takes the room away with an animation.
    contactResultEmpty_ = false;
    contactResultView_->updateWithFilter(myFilter, false);
    if (tagResultView_) tagResultView_->updateWithFilter(myFilter, false);
    layoutStripsAndInsets();
    if (refreshControl_ && refreshControl_->isRefreshing()) {
        // The hold is shortened before endRefreshing, so the content gliding back is still covered
        // and normal scrolling is reported again soon after.
        holdNavigationBarTime_ = now + 0.5;
        refreshControl_->endRefreshing();
    }
}

}  // namespace murvel
