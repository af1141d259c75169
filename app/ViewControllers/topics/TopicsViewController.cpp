/*
 * Runs the topics view: it loads a category's topics, keeps one list per category and hands the
 * current one to a canvas that lays it out and moves it. Data flows from loadTopics through the
 * loader's answer to receiveData, which rebuilds the list and passes it on if its category is
 * still current. Edits, saves and deletions go to the loader first and change the lists in its
 * answer. The appear and disappear calls resume and stop the simulation and redraw or drop the
 * discs' pictures.
 */
#include "ViewControllers/topics/TopicsViewController.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "ViewControllers/shared/ScreenHooks.h"
#include "ViewControllers/topics/TopicsMessageBoxViewController.h"
#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/HintBoxView.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "views/AppNotification.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Slider.h"
#include "views/StoryboardSegue.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

// The loader of hasUnseenTopics: at most one.
std::shared_ptr<TopicsDataLoader>& unseenTopicsLoader() {
    // The slot owns the loader while its request runs: hasUnseenTopics returns at once and its
    // callback holds the loader weakly.
    static std::shared_ptr<TopicsDataLoader> loader;
    return loader;
}

std::mt19937_64& topicsRandom() {
    static std::mt19937_64 random{std::random_device{}()};
    return random;
}

std::shared_ptr<views::View> infoPanel(const gfx::Rect& frame, const std::string& title,
                                       const std::string& detail) {
    auto panel = views::View::create(frame);
    // The panels lie above the canvas in loadView, so they must let touches through to the discs
    // and the scrolling beneath them.
    panel->setUserInteractionEnabled(false);
    auto heading = std::make_shared<views::Label>();
    heading->setFrame({0, 0, frame.width(), 30});
    heading->setText(title);
    heading->setFont(Theme::font(Theme::Semibold, 22));
    heading->setTextColor(gfx::Color::white());
    heading->setTextAlignment(gfx::TextAlignment::center);
    panel->addSubview(heading);
    auto body = std::make_shared<views::Label>();
    body->setFrame({0, 36, frame.width(), 44});
    body->setText(detail);
    body->setNumberOfLines(2);
    body->setFont(Theme::body());
    body->setTextColor(gfx::Color::white().withAlpha(0.7));
    body->setTextAlignment(gfx::TextAlignment::center);
    panel->addSubview(body);
    return panel;
}

}  // namespace

TopicsViewController::TopicsViewController() = default;

TopicsViewController::~TopicsViewController() = default;

std::shared_ptr<TopicsViewController> TopicsViewController::create() {
    return std::make_shared<TopicsViewController>();
}

// Loads the Discover list with a loader of its own and reports whether some topic has the state
// "new". A failed load, a missing list, elements that are not dictionaries and topics without a
// state do not count as new.
void TopicsViewController::hasUnseenTopics(std::function<void(bool)> block) {
    auto loader = TopicsDataLoader::create();
    unseenTopicsLoader() = loader;
    std::weak_ptr<TopicsDataLoader> weak = loader;
    loader->loadDataForCategory(Discover, [weak, block = std::move(block)](bool success, const std::string&,
                                                                           std::optional<base::Array> list) {
        bool unseen = false;
        if (success && list)
            for (const auto& element : *list) {
                const auto* topic = element.getDictionary();
                const auto* state = topic ? topic->getString("state") : nullptr;
                if (state && std::string_view(*state) == "new") unseen = true;
            }
        if (auto loader = weak.lock()) loader->abortLoadData();
        // A second call may have put its own loader in the slot in the meantime. Clearing it then
        // would drop that call's loader, so the slot is emptied only if it still holds this one.
        if (unseenTopicsLoader() == weak.lock()) unseenTopicsLoader().reset();
        // The block runs last, when the slot is settled, so it may start another query without
        // having the new loader cleared here.
        if (block) block(unseen);
    });
}

// ---- limits and texts ----

std::int64_t TopicsViewController::limitForStoredValue(std::int64_t stored) {
    // The settings hold the limit plus 2, as updateMaxTopicValue writes it, which keeps 0 free for
    // "nothing stored". A stored 1 gives -1 (no limit), 22 gives 20, and 0 gives DefaultLimit.
    return stored == 0 ? DefaultLimit : stored - 2;
}

double TopicsViewController::sliderValueForLimit(std::int64_t limit) {
    return limit == -1 ? NoLimitSliderValue : static_cast<double>(limit);
}

std::int64_t TopicsViewController::limitForSliderValue(double value) {
    // The slider moves in fractions and the cast cuts them off: 12.9 gives 12. Once the whole part
    // reaches NoLimitSliderValue, the slider's maximum, the result is -1, the reverse of
    // sliderValueForLimit.
    auto whole = static_cast<std::int64_t>(value);
    return whole >= static_cast<std::int64_t>(NoLimitSliderValue) ? -1 : whole;
}

std::string TopicsViewController::saveMessage(std::int64_t selected) {
    return selected > 1 ? "Save " + std::to_string(selected) + " selected topics?" : "Save selected topic?";
}

std::string TopicsViewController::deleteMessage(std::int64_t selected) {
    return selected > 1
               ? "Are you sure you want to permanently delete " + std::to_string(selected) + " topics?"
               : "Are you sure you want to permanently delete this topic?";
}

std::string TopicsViewController::failureMessage(bool deleting, std::int64_t failed) {
    std::string verb = deleting ? "delete" : "save";
    if (failed == 1) return "Failed to " + verb + " one topic";
    return "Failed to " + verb + " " + std::to_string(failed) + " topics";
}

// ---- life cycle ----

void TopicsViewController::loadView() {
    // Builds the views back to front: canvas, the two info panels, compass, tuning panel. The
    // sizes start from a provisional root of 390 by 844; the masks on the canvas and the panels
    // adapt them when the root gets its real size.
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(Theme::color(ColorRole::topicsBackground));
    topicsScrollView_ = TopicsScrollView::create(root->bounds());
    topicsScrollView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                           views::Autoresizing::FlexibleHeight);
    topicsScrollView_->showsHorizontalScrollIndicator = false;
    topicsScrollView_->showsVerticalScrollIndicator = false;
    root->addSubview(topicsScrollView_);

    // Centred vertically: with a height of 844 the panel runs from 382 to 462, 40 points on either
    // side of 422. The flexible top and bottom margins below keep it in the middle when the height
    // changes.
    gfx::Rect infoFrame{30, root->bounds().height() / 2 - 40, root->bounds().width() - 60, 80};
    noSavedDataInfoView_ = infoPanel(infoFrame, "Nothing saved yet",
                                     "Select topics in Discover and save them to keep them here.");
    collectingDataInfoView_ =
        infoPanel(infoFrame, "Collecting your topics", "Topics appear here as your archive grows.");
    for (auto& info : {noSavedDataInfoView_, collectingDataInfoView_}) {
        info->setAutoresizingMask(views::Autoresizing::FlexibleTopMargin |
                                  views::Autoresizing::FlexibleBottomMargin |
                                  views::Autoresizing::FlexibleWidth);
        root->addSubview(info);
    }
    // The canvas holds the panels weakly; the root view and this controller's members own them.
    topicsScrollView_->noSavedDataInfoView = noSavedDataInfoView_;
    topicsScrollView_->collectingDataInfoView = collectingDataInfoView_;

    compassButton_ = views::Button::create();
    compassButton_->setFrame({root->bounds().width() - 60, root->bounds().height() - 150, 44, 44});
    compassButton_->setImage(gfx::Image::imageNamed("tab_topic_icon"), views::ControlState::Normal);
    // The button and the slider keep their closures, and the controller keeps the button and the
    // slider. A strong reference in the closures would close that circle and the controller would
    // not be freed.
    auto weak = base::weakSelf(this);
    compassButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->compassButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(compassButton_);

    // The tuning panel, shown by a triple tap.
    double panelWidth = root->bounds().width() - 40;
    sliderView_ = views::View::create({20, root->bounds().height() - 200, panelWidth, 70});
    sliderView_->setAutoresizingMask(views::Autoresizing::FlexibleTopMargin |
                                     views::Autoresizing::FlexibleWidth);
    sliderView_->setBackgroundColor(gfx::Color::black().withAlpha(0.55));
    sliderView_->layer()->setCornerRadius(12);
    auto caption = std::make_shared<views::Label>();
    caption->setFrame({16, 8, panelWidth - 100, 20});
    caption->setText("Topics shown");
    caption->setFont(Theme::detail());
    caption->setTextColor(gfx::Color::white().withAlpha(0.8));
    sliderView_->addSubview(caption);
    maxTopicsLabel_ = std::make_shared<views::Label>();
    maxTopicsLabel_->setFrame({panelWidth - 76, 8, 60, 20});
    maxTopicsLabel_->setFont(Theme::font(Theme::Semibold, 14));
    maxTopicsLabel_->setTextColor(gfx::Color::white());
    maxTopicsLabel_->setTextAlignment(gfx::TextAlignment::right);
    sliderView_->addSubview(maxTopicsLabel_);
    slider_ = views::Slider::create({16, 32, panelWidth - 32, 30});
    // Starting at 1 keeps the user from picking a limit of zero topics; the maximum stands for no
    // limit.
    slider_->setMinimumValue(1);
    slider_->setMaximumValue(NoLimitSliderValue);
    slider_->minimumTrackTintColor = Theme::color(ColorRole::sliderTrack);
    slider_->addTarget(
        [weak](views::Control& sender) {
            if (auto me = weak.lock()) me->maxTopicsChanged(static_cast<views::Slider&>(sender).value());
        },
        views::ControlEvent::ValueChanged);
    sliderView_->addSubview(slider_);
    sliderView_->setAlpha(0);
    root->addSubview(sliderView_);
    auto tripleTap = std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (g.state() != views::GestureState::Ended) return;
        if (auto me = weak.lock()) me->trippleTapReceived();
    });
    tripleTap->numberOfTapsRequired = 3;
    root->addGestureRecognizer(tripleTap);
    setView(root);
}

void TopicsViewController::viewDidLoad() {
    MainViewBaseViewController::viewDidLoad();
    topicsScrollView_->setup();
    // Set after setup(), so the canvas has no delegate to call while it is still being set up.
    topicsScrollView_->topicsDelegate = base::strongSelf(this);
    dataLoader_ = TopicsDataLoader::create();
    dataReceived_ = false;
    firstTimeInitialization_ = true;
    compassButton_->setHidden(true);
    currentCategory_ = Discover;
    multiselectActive_ = false;
    // Both categories start as stale, so the first switch to Saved asks the loader instead of
    // showing an empty list. A successful answer in loadTopics clears the flag of its category.
    needRefresh_ = {{Discover, true}, {Saved, true}};

    loadAnimationDisc_ = std::make_shared<LetterDiscView>(gfx::Rect{0, 0, 60, 60});
    loadAnimationDisc_->setDiscColor(Theme::color(ColorRole::topicsLoadingDisc));
    loadAnimationDisc_->setBackgroundColor(gfx::Color::clear());
    loadAnimationDisc_->setUserInteractionEnabled(false);
    // The loading disc goes behind the canvas, and the canvas gets a clear background below so
    // that the disc shows through it.
    view()->insertSubview(loadAnimationDisc_, 0);
    topicsScrollView_->setBackgroundColor(gfx::Color::clear());

    std::int64_t limit =
        limitForStoredValue(base::UserDefaults::standard().integerForKey(MaxVisibleItemsKey));
    slider_->setValue(sliderValueForLimit(limit));
    // This also writes the limit back to the settings. After the first run the default is
    // therefore a stored value, and a later change of DefaultLimit does not reach a user who has
    // one.
    updateMaxTopicValue(limit);

    auto weak = base::weakSelf(this);
    auto update = [weak](const base::Notification&) {
        if (auto me = weak.lock()) me->requestTopicsDataUpdate();
    };
    observe(WheelsMenuViewController::RequestTopicsUpdateNotification, update);
    observe("UpdatedCredentials", update);
    observe(views::AppNotification::DidEnterBackground, [weak](const base::Notification&) {
        if (auto me = weak.lock()) me->topicsScrollView_->stopPhysicsEngine();
    });
    observe(views::AppNotification::DidBecomeActive, [weak](const base::Notification&) {
        // The app can become active while another view is in front. visible_ is true only between
        // viewDidAppear and viewDidDisappear, so the simulation is not started for a canvas nobody
        // sees.
        if (auto me = weak.lock(); me && me->visible_) me->topicsScrollView_->startPhysicsEngine();
    });
    setAction("unwindToTopicsViewController_DeleteOK:", [weak](views::Responder*) {
        if (auto me = weak.lock()) me->unwindDeleteOK();
    });
    // Cancel changes nothing here: the selection and the multi-select mode stay as they were.
    setAction("unwindToTopicsViewController_DeleteCancel:", [](views::Responder*) {});
    setAction("unwindToTopicsViewController_SaveOK:", [weak](views::Responder*) {
        if (auto me = weak.lock()) me->unwindSaveOK();
    });
    setAction("unwindToTopicsViewController_SaveCancel:", [](views::Responder*) {});
}

void TopicsViewController::viewWillAppear(bool animated) {
    MainViewBaseViewController::viewWillAppear(animated);
    // Brings back the pictures that viewDidDisappear released, for each category and not just the
    // current one, because the user can switch categories without the view appearing again.
    for (const auto& [category, topics] : topicsDataSets_)
        for (const auto& topic : topics) topic->redrawDiscs();
    if (FilterManager::manager().dentFilter()) FilterManager::manager().setDentFilter(nullptr);
}

// Takes one of three ways. The first appearance empties the canvas and then loads. A later one
// loads again if the data is at least 60 seconds old: received at 1000, it is kept at 1059 and
// loaded anew at 1060. Otherwise the simulation just resumes, which is also what happens while a
// load has not yet answered, since dataReceived_ is false then.
void TopicsViewController::viewDidAppear(bool animated) {
    MainViewBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("topics", std::nullopt, FilterManager::manager().dentFilter());
    visible_ = true;
    auto now = static_cast<std::int64_t>(base::Clock::current().now());
    if (firstTimeInitialization_) {
        firstTimeInitialization_ = false;
        dataReceived_ = false;
        auto weak = base::weakSelf(this);
        topicsScrollView_->removeAllTopics([weak] {
            auto me = weak.lock();
            if (!me) return;
            me->loadTopics();
            // Centred here rather than in viewDidLoad, where the bounds may still be the
            // provisional ones from loadView.
            me->loadAnimationDisc_->setCenter(me->view()->bounds().center());
            me->animateLoadScreen();
        });
    } else if (dataReceived_ && dataReceivedTime_ != 0 && now - dataReceivedTime_ >= 60) {
        dataReceived_ = false;
        loadTopics();
    } else {
        topicsScrollView_->startPhysicsEngine();
    }
    if (auto host = primaryHost()) host->primaryViewChanged(*this);
}

void TopicsViewController::viewDidDisappear(bool animated) {
    MainViewBaseViewController::viewDidDisappear(animated);
    visible_ = false;
    topicsScrollView_->stopPhysicsEngine();
    // The decoded covers go until a disc is drawn anew, and the discs' colour, photo and title pictures until
    // the topics show again.
    for (const auto& [category, topics] : topicsDataSets_)
        for (const auto& topic : topics) {
            topic->releaseCover();
            topic->releaseDrawnDiscs();
        }
}

// Pulses the loading disc: two seconds growing to eight times its size while fading to 0.1, two
// seconds back, then again from the start. dataReceived_ is looked at only when a phase ends, so
// the disc can stay for up to two seconds after the topics arrive before it fades out. The loop
// runs until receiveData has set that flag or the controller is gone.
void TopicsViewController::animateLoadScreen() {
    auto disc = loadAnimationDisc_;
    disc->setTransform(gfx::AffineTransform::identity());
    disc->setAlpha(1);
    // The completions hold the disc weakly: its layer holds them while they run.
    auto weak = base::weakSelf(this);
    views::View::animate(
        2.0,
        [disc] {
            disc->setTransform(gfx::AffineTransform::makeScale(8, 8));
            disc->setAlpha(0.1);
        },
        [weak](bool) {
            auto me = weak.lock();
            if (!me) return;
            auto disc = me->loadAnimationDisc_;
            if (me->dataReceived_) {
                views::View::animate(0.5, [disc] { disc->setAlpha(0); });
                return;
            }
            views::View::animate(
                2.0,
                [disc] {
                    disc->setTransform(gfx::AffineTransform::identity());
                    disc->setAlpha(1);
                },
                [weak](bool) {
                    auto me = weak.lock();
                    if (!me) return;
                    auto disc = me->loadAnimationDisc_;
                    if (me->dataReceived_)
                        views::View::animate(0.5, [disc] { disc->setAlpha(0); });
                    else
                        me->animateLoadScreen();
                });
        });
}

// ---- loading ----

std::vector<TopicsDiscItemPtr>& TopicsViewController::listFor(const std::string& category) {
    // Unlike topicsForCategory, this adds an entry for a category not seen before. The reference
    // is to the stored list itself, so a change made through it is what the other methods see
    // next.
    auto& list = topicsDataSets_[category];
    if (list.capacity() < 20) list.reserve(20);
    return list;
}

const std::vector<TopicsDiscItemPtr>& TopicsViewController::topicsForCategory(
    const std::string& category) const {
    // A const lookup cannot add an entry, so an unknown category gets this shared empty list. It
    // is static because the method returns a reference, which a local list would leave dangling.
    static const std::vector<TopicsDiscItemPtr> none;
    auto it = topicsDataSets_.find(category);
    return it == topicsDataSets_.end() ? none : it->second;
}

bool TopicsViewController::needsRefresh(const std::string& category) const {
    auto it = needRefresh_.find(category);
    // A category without an entry counts as stale, so it is loaded rather than shown empty.
    return it == needRefresh_.end() || it->second;
}

// The load starts in a later turn of the main queue, so the sender of the notification does not
// wait for it and loadTopics runs on the main thread whichever thread posted.
void TopicsViewController::requestTopicsDataUpdate() {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak] {
        if (auto me = weak.lock()) me->loadTopics();
    });
}

// Asks for the current category, but the answer works with the category passed to it, because the
// user may have switched in the meantime. That category's list and flag are updated in either
// case. A failed load leaves both as they were, so a category still marked stale is tried again at
// the next switch to it.
void TopicsViewController::loadTopics() {
    auto weak = base::weakSelf(this);
    dataLoader_->loadDataForCategory(
        currentCategory_, [weak](bool success, const std::string& category, std::optional<base::Array> list) {
            auto me = weak.lock();
            if (me && success && list) {
                me->needRefresh_[category] = false;
                me->receiveData(*list, category);
                if (TopicsDiscItem::findAndUpdateNewTopics(me->topicsForCategory(me->currentCategory_),
                                                           me->visible_))
                    base::NotificationCenter::defaultCenter().post(NewTopicsNotification);
            }
            // Reached whatever the answer was: after a failed load too, and even when the
            // controller is gone.
            CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
        });
}

// Replaces the category's whole list with newly decoded items; a bad element is logged and skipped
// without losing the others. The time is noted even if no topic remains, and viewDidAppear
// measures the age of the data from it.
void TopicsViewController::receiveData(const base::Array& answer, const std::string& category) {
    dataReceived_ = true;
    dataReceivedTime_ = static_cast<std::int64_t>(base::Clock::current().now());
    auto& list = listFor(category);
    list.clear();
    double zoom = topicsScrollView_->zoomFactor();
    for (const auto& element : answer) {
        const auto* data = element.getDictionary();
        if (!data) {
            base::Log::warning("Topics received bad data item, class = %s, expected dictionary.",
                               TopicsDiscItem::valueClassName(element).c_str());
            continue;
        }
        // New items start with the canvas's present zoom, which the user may already have changed
        // by pinching.
        auto item = TopicsDiscItem::initWithZoom(zoom);
        item->delegate = base::strongSelf(this);
        if (!item->decodeData(*data)) {
            base::Log::warning("Topics received bad data item, unable to decode topic.");
            continue;
        }
        list.push_back(item);
    }
    if (category == currentCategory_) topicsScrollView_->setTopics(list);
    // Each topic gets its own random moment within two seconds, which spreads the loading of
    // covers and locations instead of starting it all at once. The closures hold the items weakly,
    // so one replaced by a newer answer is not kept alive just for its timer.
    std::uniform_real_distribution<double> delay(0, 2);
    for (const auto& item : list) {
        std::weak_ptr<TopicsDiscItem> weak = item;
        base::DispatchQueue::main()->asyncAfter(delay(topicsRandom()), [weak] {
            if (auto topic = weak.lock()) {
                // Only a disc drawn needs its cover now: the others load theirs when they are drawn.
                if (topic->topicBubbleView)
                    topic->loadCover();
                else
                    topic->releaseCover();
                topic->loadLocation();
            }
        });
    }
}

void TopicsViewController::updateWithFilter(DentFilterPtr filter, bool) {
    // The filter is only kept: no reload follows, and a tap on a disc merges with FilterManager's
    // filter, not with this one.
    myFilter = std::move(filter);
}

std::optional<std::vector<SubMenuItem>> TopicsViewController::querySubMenuItems() {
    // The order is tied to subMenuItemSelected, which takes index 0 as Discover and anything else
    // as Saved.
    return std::vector<SubMenuItem>{Discover, Saved};
}

void TopicsViewController::subMenuItemSelected(long index) {
    // Selection mode must end before currentCategory_ changes, because the loop finds the items in
    // that mode through the old category.
    if (multiselectActive_) {
        for (const auto& item : topicsForCategory(currentCategory_)) item->setSelectMode(false);
        multiselectActive_ = false;
        if (auto host = primaryHost()) host->multiSelectDone();
    }
    currentCategory_ = index != 0 ? Saved : Discover;
    topicsScrollView_->allowShowNoSavedContentMessage = currentCategory_ == Saved;
    if (needsRefresh(currentCategory_)) {
        auto weak = base::weakSelf(this);
        // The old discs leave first, and the load starts once they are gone. It then asks for
        // whatever category is current at that moment. The other branch needs no request, as the
        // list in memory is up to date.
        topicsScrollView_->removeAllTopics([weak] {
            if (auto me = weak.lock()) me->loadTopics();
        });
    } else {
        topicsScrollView_->clearAndSetTopics(topicsForCategory(currentCategory_), [] {});
    }
}

// ---- taps and the wheel ----

void TopicsViewController::shortPressedTopicsDiscItem(const TopicsDiscItemPtr& item) {
    // The press is counted even for a topic without a filter, which then opens nothing. Otherwise
    // the topic is marked as explored and its disc updated before the feed is pushed. If a filter
    // is already set, the feed gets that filter merged with the topic's, while the tracking call
    // gets the topic's own.
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Topics");
    if (!item || !item->dentFilter()) return;
    TopicsDiscItem::markTopicsAsExplored({item});
    topicsScrollView_->updateTopicViewAnimated(item, false);
    DentFilterPtr filter = item->dentFilter();
    if (auto current = FilterManager::manager().dentFilter())
        filter = current->dentFilterByMergingFilter(filter);
    MurvelMixpanel::trackFilter("topic", false, "topics", item->dentFilter(), item->topicType);
    if (auto host = primaryHost()) host->pushNewPrimaryView("feed", filter);
}

void TopicsViewController::longPressedTopicsDiscItem(const TopicsDiscItemPtr& item) {
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Topics");
    performActionOnTopic(item);
}

void TopicsViewController::performActionOnTopic(const TopicsDiscItemPtr& item) {
    if (!item) return;
    MurvelMixpanel::trackFilter("topic", true, "topics", item->dentFilter());
    ScreenHooks::installed().openWheel(item, *this);
}

// ---- compass ----

void TopicsViewController::topicsScrollViewCenterChanged(TopicsScrollView& canvas, gfx::Point p) {
    // Turns the compass towards p, the content's centre. atan2 takes dx first, so the angle is
    // measured from straight down: p below the button gives 3 pi/2, to its right 3 pi/2 - pi/2 =
    // pi, above it pi/2. With p exactly on the button there is no direction, and the value for
    // straight down is used.
    gfx::Point c = compassButton_->center();
    double dx = p.x - c.x, dy = p.y - c.y;
    double rotation = (dx == 0 && dy == 0) ? 3 * M_PI / 2 : 3 * M_PI / 2 - std::atan2(dx, dy);
    compassButton_->setTransform(gfx::AffineTransform::makeRotation(rotation));
    gfx::Point middle = canvas.bounds().center();
    // Selected means the canvas is about at home. Offsets of 15 and 20 are 25 points away and
    // select the button; 18 and 24 are exactly 30 away and do not.
    compassButton_->setSelected(std::hypot(p.x - middle.x, p.y - middle.y) < 30);
}

void TopicsViewController::topicsScrollViewPhysicsEngineChangedState(TopicsScrollView&, bool running) {
    auto compass = compassButton_;
    views::View::animate(0.5, [compass, running] { compass->setAlpha(running ? 1.0 : 0.7); });
}

void TopicsViewController::compassButtonPressed() {
    topicsScrollView_->goHome();
}

// ---- multi-select ----

std::vector<TopicsDiscItemPtr> TopicsViewController::selectedTopics() const {
    std::vector<TopicsDiscItemPtr> result;
    for (const auto& item : topicsForCategory(currentCategory_))
        if (item->isSelected()) result.push_back(item);
    return result;
}

void TopicsViewController::multiSelectActivation(bool on) {
    // Reaches the items of the current category's list and no others. A caller that also takes
    // items out of that list must call this first, or those items stay in selection mode.
    multiselectActive_ = on;
    for (const auto& item : topicsForCategory(currentCategory_)) item->setSelectMode(on);
    if (on) selectedItems_ = 0;
}

void TopicsViewController::selectStateChanged(const TopicsDiscItemPtr&) {
    // Counted anew from the items rather than raised or lowered by one, so a repeated report
    // cannot make the count drift. It is set before the host is told, because
    // multiSelectButtonIsEnabled answers from it.
    selectedItems_ = static_cast<std::int64_t>(selectedTopics().size());
    if (auto host = primaryHost()) {
        host->updateMultiSelectButtons();
        host->multiSelectCountChanged();
    }
}

bool TopicsViewController::multiSelectButtonIsEnabled(long index) {
    // Edit works on one topic; the star saves any number of topics found under "Discover" (a saved topic is
    // saved already); delete removes any number of topics from either category.
    if (index == 0) return selectedItems_ == 1;
    if (index == 1) return currentCategory_ == Discover && selectedItems_ > 0;
    return selectedItems_ > 0;
}

void TopicsViewController::endMultiSelect() {
    multiSelectActivation(false);
    if (auto host = primaryHost()) host->multiSelectDone();
}

void TopicsViewController::multiSelectShareButtonPressed() {
    // Shares the first selected topic, however many are selected. If no share hook is ready, done
    // runs at once, so the host still hears that multi-select is over.
    auto selected = selectedTopics();
    if (selected.empty()) return;
    auto weak = base::weakSelf(this);
    auto done = [weak] {
        if (auto me = weak.lock())
            if (auto host = me->primaryHost()) host->multiSelectDone();
    };
    if (auto& share = ScreenHooks::installed().shareTopics; share.ready())
        share(selected.front(), *this, done);
    else
        done();
}

void TopicsViewController::multiSelectEditButtonPressed() {
    performSegue("EditTopic", nullptr);
}
void TopicsViewController::multiSelectSaveButtonPressed() {
    performSegue("SaveSelection", nullptr);
}
void TopicsViewController::multiSelectDeleteButtonPressed() {
    performSegue("DeleteSelection", nullptr);
}

void TopicsViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    // Fills the screen about to open from the present selection. Save and delete use the same box
    // class, so the segue's identifier decides which texts it gets.
    if (auto box = std::dynamic_pointer_cast<TopicsMessageBoxViewController>(segue.destination())) {
        auto n = static_cast<std::int64_t>(selectedTopics().size());
        if (segue.identifier() == "SaveSelection") {
            box->message = saveMessage(n);
            box->confirmTitle = "Save";
        } else if (segue.identifier() == "DeleteSelection") {
            box->message = deleteMessage(n);
            box->confirmTitle = "Delete";
        }
        return;
    }
    if (auto chooser = std::dynamic_pointer_cast<ImageAndTitleChooserViewController>(segue.destination())) {
        auto selected = selectedTopics();
        if (selected.empty()) return;
        auto topic = selected.front();
        chooser->chosenTitle = topic->displayName;
        chooser->dentFilter = topic->dentFilter();
        chooser->chosenImageDigest = topic->selectedImageDigest();
        chooser->commandTitle = "Edit Topic";
        auto weak = base::weakSelf(this);
        // The closure owns the topic, so the edit goes to the one picked here even if the
        // selection changes or a reload replaces the list while the chooser is open.
        chooser->completionHandler = [weak, topic](bool saved, ImageAndTitleChooserViewController& c) {
            auto me = weak.lock();
            if (!saved || !me) return;
            me->editTopicChosen(topic, c.chosenTitle, c.chosenImageDigest);
        };
    }
}

void TopicsViewController::editTopicChosen(const TopicsDiscItemPtr& topic, const std::string& chosenTitle,
                                           const std::optional<std::string>& image) {
    MurvelMixpanel::trackActOnContent("topics", "edit topic");
    std::string title = chosenTitle.empty() ? "(no title)" : chosenTitle;
    // In the request "-" stands for no image, whether the digest is absent or empty; the answer
    // below turns it back into an empty optional for the topic.
    std::string digest = image && !image->empty() ? *image : "-";
    auto weak = base::weakSelf(this);
    dataLoader_->updateTopic(topic, title, digest, [weak, topic, title, digest](bool success) {
        auto me = weak.lock();
        if (!success || !me) return;
        // The topic changes only after the loader reports success, so a failed edit leaves its
        // title and image alone and the chooser open. The cover is loaded after the new digest is
        // in place.
        topic->updateWithTitle(title, digest == "-" ? std::nullopt : std::optional<std::string>(digest));
        topic->loadCover();
        me->topicsScrollView_->updateTopicViewAnimated(topic, true);
        me->endMultiSelect();
        if (me->presentedViewController()) me->dismiss(true);
    });
}

void TopicsViewController::showFailureHint(bool deleting, std::int64_t failed) {
    auto hint = HintBoxView::hintBoxView(failureMessage(deleting, failed), {"OK"});
    hint->allowTouchAnywhereToCancel(false);
    hint->backgroundBlurRadius(0, 1.0, std::nullopt);
    hint->showInView(view(), [](int) {});
}

void TopicsViewController::finishRemoval(const std::vector<TopicsDiscItemPtr>& removed, std::int64_t selected,
                                         bool deleting) {
    // The common end of deleting and saving, called when the lists are already updated. The
    // animation block is empty: just its completion is used, to tell the host that multi-select is
    // over.
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.35, [] {},
        [weak](bool) {
            if (auto me = weak.lock())
                if (auto host = me->primaryHost()) host->multiSelectDone();
        });
    // Topics the loader did not hand back count as failed: 5 selected and 3 removed leave 2, and
    // the hint reads "Failed to delete 2 topics". It is shown once the canvas has finished the
    // removal.
    std::int64_t failed = selected - static_cast<std::int64_t>(removed.size());
    topicsScrollView_->removeTopicsInList(removed, [weak, failed, deleting] {
        auto me = weak.lock();
        if (me && failed > 0) me->showFailureHint(deleting, failed);
    });
}

void TopicsViewController::unwindDeleteOK() {
    auto selected = selectedTopics();
    MurvelMixpanel::trackActOnContent("topics", "delete topic");
    std::string category = currentCategory_;
    auto weak = base::weakSelf(this);
    auto count = static_cast<std::int64_t>(selected.size());
    // The flag in the answer is ignored, because the returned list tells which topics are really
    // gone, also when only some could be deleted. The category was noted before the request, so
    // the right list is changed even if the user has switched since.
    dataLoader_->removeTopics(selected,
                              [weak, count, category](bool, std::vector<TopicsDiscItemPtr> removed) {
                                  auto me = weak.lock();
                                  if (!me) return;
                                  me->multiSelectActivation(false);
                                  auto& list = me->listFor(category);
                                  for (const auto& item : removed)
                                      list.erase(std::remove(list.begin(), list.end(), item), list.end());
                                  me->finishRemoval(removed, count, true);
                              });
}

void TopicsViewController::unwindSaveOK() {
    auto selected = selectedTopics();
    MurvelMixpanel::trackActOnContent("topics", "save topic");
    auto weak = base::weakSelf(this);
    auto count = static_cast<std::int64_t>(selected.size());
    dataLoader_->changeTopicsCategory(selected, [weak, count](bool, std::vector<TopicsDiscItemPtr> saved) {
        auto me = weak.lock();
        if (!me) return;
        // The saved topics lead the "Saved" list; a topic already there is not listed twice.
        std::vector<TopicsDiscItemPtr> merged = saved;
        std::set<std::string> uuids;
        for (const auto& item : saved) uuids.insert(item->uuid);
        // With A and B just saved and a Saved list of B and C, the result is A, B, C. The
        // comparison goes by uuid because one topic can be two different objects in the two lists.
        for (const auto& item : me->topicsForCategory(Saved))
            if (!uuids.count(item->uuid)) merged.push_back(item);
        for (const auto& item : saved) item->topicCategoryNames = {Saved};
        // Assigned only now, as the loop above was still reading this list. If Saved is still
        // marked stale, the next switch to it loads the list again and replaces this one.
        me->listFor(Saved) = merged;
        // Must come before the topics leave the Discover list, through which their selection mode
        // is switched off.
        me->multiSelectActivation(false);
        auto& discover = me->listFor(Discover);
        for (const auto& item : saved)
            discover.erase(std::remove(discover.begin(), discover.end(), item), discover.end());
        me->finishRemoval(saved, count, false);
    });
}

// ---- tuning panel ----

void TopicsViewController::trippleTapReceived() {
    // Flipping the panel's own alpha lets the same gesture open and close it: 0 becomes 1 and 1
    // becomes 0.
    auto panel = sliderView_;
    views::View::animate(0.3, [panel] { panel->setAlpha(1 - panel->alpha()); });
}

void TopicsViewController::maxTopicsChanged(double sliderValue) {
    updateMaxTopicValue(limitForSliderValue(sliderValue));
}

void TopicsViewController::updateMaxTopicValue(std::int64_t limit) {
    // Label, canvas and settings get the limit together here, so they stay in step. A limit of 20
    // is stored as 22 and -1 as 1. The sum must not become 0, which limitForStoredValue takes as
    // nothing stored.
    maxTopicsLabel_->setText(limit < 0 ? "all" : std::to_string(limit));
    topicsScrollView_->setTopicCountLimit(limit);
    base::UserDefaults::standard().setInteger(MaxVisibleItemsKey, limit + 2);
}

}  // namespace murvel
