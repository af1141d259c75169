/*
 * Takes the root container from loading to its first primary view and then follows the app between
 * foreground and background. viewDidLoad() hides the pieces buildScene() made, fills the table of
 * start views and hooks the container to notifications and checkpoints. From there startup is
 * driven by named checkpoints: loaded preferences lead to routeStartup(), which picks a start view
 * id and holds it back until splash time, login and onboarding are all reached. checkLoginStatus()
 * runs at startup and on each activation, and puts the PIN lock or the log-in page over the scene
 * when the session asks for it. Callbacks handed to outside services hold the container weakly, so
 * a late one finds nothing to act on.
 */
#include "shell/WheelsMenuViewController.h"

#include "shell/WindowController.h"
#include "views/StoryboardSegue.h"

#include "shell/MenuViewController.h"

#include <cmath>

#include "Vello/Session.h"
#include "base/Assert.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NavigationFaults.h"
#include "base/SharedSelf.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "model/PreferencesManager.h"
#include "services/DeepLinkManager.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/ApplicationHints.h"
#include "shell/CategoryFilterMenuView.h"
#include "shell/KpRevealViewController.h"
#include "shell/MenuViewController.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/Window.h"

namespace murvel {

namespace {

// Start-view ids that open a side-menu screen over the primary view (deep links) rather than a primary view.
constexpr const char* SideMenuStartViews[] = {"connect", "account", "settings", "statistics"};

// The slot is weak, so it does not keep a container alive; once its owner lets go, lock() gives
// null.
std::weak_ptr<WheelsMenuViewController>& currentInstance() {
    static std::weak_ptr<WheelsMenuViewController> instance;
    return instance;
}

constexpr double SplashTime = 1.8;
// Both are seconds: the first topic update step comes 5 s after autoUpdateTopics(), later ones 300
// s (5 minutes) apart.
constexpr double TopicUpdateFirst = 5;
constexpr double TopicUpdateEvery = 300;
constexpr double LaunchScreenGiveUp = 3155760000.0;  // 100 years of 365.25 days

}  // namespace

WheelsMenuViewController::WheelsMenuViewController() = default;

// Drops the checkpoint blocks registered under this container's owner token, which the supervisor,
// a singleton, would otherwise go on holding.
WheelsMenuViewController::~WheelsMenuViewController() {
    CheckPointSupervisor::getSingletonInstance().removeCheckPointsForOwner(checkpointOwner_.get());
}

// Null until viewDidLoad() of a container has filled the slot, so creating the controller is not
// enough; callers must check the result.
std::shared_ptr<WheelsMenuViewController> WheelsMenuViewController::getSingletonInstance() {
    return currentInstance().lock();
}

void WheelsMenuViewController::log(const std::string& line) const {
    base::Log::write(base::Log::Warning, line);
}

// The hasScene() test lets this be called again without registering the scene twice.
void WheelsMenuViewController::registerScenes() {
    if (!views::Storyboard::hasScene(StoryboardName, SceneName))
        views::Storyboard::registerScene(StoryboardName, SceneName,
                                         [] { return std::make_shared<WheelsMenuViewController>(); });
    // The lookup runs when a host is needed, so it follows a replaced container. It returns a bare
    // pointer that owns nothing and may be null; the caller must not keep it beyond the
    // container's life.
    MainViewBaseViewController::setDefaultHostLookup(
        []() -> PrimaryViewControllerDelegate* { return getSingletonInstance().get(); });
}

// Loading.

void WheelsMenuViewController::loadView() {
    // buildScene() creates the views and ends by setting the root view, so the view members
    // viewDidLoad() dereferences exist by then.
    buildScene();
}

void WheelsMenuViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) {
    views::ViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != "OnboardingSegue") return;
    if (auto topBar = std::dynamic_pointer_cast<WindowController>(segue.destination()))
        topBar->setInitialAnimation(true);
}

// Must run once the scene is built. The order matters in places: the start view table is filled
// before the blocks that look ids up in it are registered, and the splash timer is started before
// the onboarding and routing blocks that wait for it.
void WheelsMenuViewController::viewDidLoad() {
    // The previous container is read before the slot below is overwritten, as the slot is the way
    // to reach it. Loading the same container again does not count as a replacement.
    if (auto previous = currentInstance().lock(); previous && previous.get() != this) {
        previous->controllerNotSingleton();
        log("Warning: WheelsMenuViewController not singleton any more. Previous controller notified.");
    }
    currentInstance() = base::strongSelf(this);
    singleton_ = true;
    giveHintsTheContainer();
    auto& hooks = ShellHooks::installed();

    // The interface pieces start hidden or empty.
    for (views::View* v : std::initializer_list<views::View*>{
             tagSearchButton_.get(), multiSelectButton_.get(), closeButton_.get(), tapOutsideView_.get(),
             filterGradientView_.get(), rangeFilterButton_.get(), rewindButton_.get()})
        v->setAlpha(0);
    backButton_->setHidden(true);
    setTopTitle("");
    isMultiSelecting_ = false;
    inFeedSubview_ = false;
    for (auto& bar : multiSelectBars_) {
        // layoutScene() puts a bar at menuTop - offset, so -160 places it 160 points below the
        // main menu's resting place; raising the offset to 0 brings it level with the menu.
        bar.offset = -160;
        bar.view->setBackgroundColor(Theme::multiSelect());
    }
    for (auto* v : {topStatusBarPlateView_.get(), safeAreaDropView_.get(), topView_.get()})
        v->setBackgroundColor(Theme::brand());

    // Two separate decisions: the three earliest stages also drop stored credentials, while any
    // stage except "onboardingDone" asks for onboarding. A person who stopped halfway therefore
    // keeps the credentials but still gets the onboarding.
    const std::string stage = hooks.onboardingStage();
    if (stage == "undefined" || stage == "notStarted" || stage == "splash") hooks.removeStoredCredentials();
    onboardingRequested_ = stage != "onboardingDone";

    setupMainMenu();
    // Tapping the item already selected brings the top bars back whole over 0.4 s. The menu view
    // belongs to this container, so a strong pointer in its callback would keep both alive.
    mainMenuView_->onSameButtonTap([weak = std::weak_ptr(base::strongSelf(this))](long) {
        if (auto me = weak.lock()) views::View::animate(0.4, [&] { me->resetTopPartMovement(); });
    });

    // The keys double as the list of valid ids for validateViewId(). The blocks use a plain this
    // because the container itself holds them. "start" is the fallback id and opens the same view
    // as "topics".
    startViews_ = {
        {"feed", [this] { showPrimaryViewWithId("feed"); }},
        {"people", [this] { showPrimaryViewWithId("people"); }},
        {"timeline", [this] { showPrimaryViewWithId("timeline"); }},
        {"places", [this] { showPrimaryViewWithId("places"); }},
        {"tags", [this] { showPrimaryViewWithId("tags"); }},
        {"topics", [this] { showTopicsView(); }},
        {"start", [this] { showTopicsView(); }},
    };
    // The side menu's screens: over the current primary view (the start view when none is shown yet).
    for (const char* screen : SideMenuStartViews) {
        startViews_[screen] = [this, screen] {
            if (!activeViewController_) showTopicsView();
            MenuViewController::openScreenForDeepLink(screen);
        };
    }
    // Maps primary view ids to scene names. "older" has a scene but no entry in startViews_, so
    // validateViewId() refuses it as a start view.
    primaryStoryboardIds_ = {{"topics", "TopicsView"},     {"feed", "FeedV2View"},   {"places", "PlacesView"},
                             {"timeline", "TimelineView"}, {"people", "PeopleView"}, {"tags", "TagsView"},
                             {"older", "SimpleView"}};

    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    // Turns a member function into an observer that does nothing once the container is gone. The
    // tokens gather in observers_, which controllerNotSingleton() empties.
    auto on = [&](const char* name, void (WheelsMenuViewController::*handler)()) {
        observers_.push_back(center.addObserver(name, nullptr, [weak, handler](const base::Notification&) {
            if (auto me = weak.lock()) (me.get()->*handler)();
        }));
    };
    on(views::AppNotification::DidBecomeActive, &WheelsMenuViewController::becameActive);
    on(views::AppNotification::DidEnterBackground, &WheelsMenuViewController::enteredBackground);
    on(PreferencesManager::ChangedNotification, &WheelsMenuViewController::updateDemoIndicator);
    // A start view saved in the settings is shown at once (under the settings screen, which the person
    // leaves for it), not only at the next start.
    observers_.push_back(center.addObserver(PreferencesManager::ChangedNotification, nullptr,
                                            [weak](const base::Notification& n) {
                                                auto id = PreferencesManager::savedValue(n, "startview");
                                                if (!id) return;
                                                // The switch waits for the next turn of the main
                                                // queue, so views are not swapped in the middle of
                                                // delivering the notification. The container and the
                                                // id are checked there, when the block runs.
                                                base::DispatchQueue::main()->async([weak, id = *id] {
                                                    auto me = weak.lock();
                                                    if (!me || !me->validateViewId(id)) return;
                                                    // Side-menu ids are left for the next start, since
                                                    // they would open a second screen over the settings.
                                                    // Saving "places" switches at once; saving
                                                    // "statistics" changes nothing now.
                                                    for (const char* screen : SideMenuStartViews)
                                                        if (id == screen) return;
                                                    me->switchToStartViewWithId(id);
                                                });
                                            }));
    on(NewTopicsNotification, &WheelsMenuViewController::newTopics);
    on(RequestTopicsUpdateNotification, &WheelsMenuViewController::requestTopicsUpdate);
    on(CreateAccountOrLoginDoneNotification, &WheelsMenuViewController::createAccountOrLoginDone);

    KpRevealViewController::allowDeviceRotation(false);

    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    // The start view and the onboarding both wait for this checkpoint, so the splash stays at
    // least 1.8 s before either, however fast the rest loads.
    base::DispatchQueue::main()->asyncAfter(SplashTime, [] {
        CheckPointSupervisor::getSingletonInstance().setCheckPointReached("minTimeSplashPassed");
    });
    if (onboardingRequested_) {
        // The steps are chained: the onboarding type is answered, the splash time passes, the
        // launch screen takes the onboarding colour, the pager is presented, and then the launch
        // screen is detached. Detaching it before the pager is up would show the bare container.
        auto answered = [weak, owner = checkpointOwner_] {
            CheckPointSupervisor::getSingletonInstance().onCheckPointReached(
                "minTimeSplashPassed", owner, [weak] {
                    auto me = weak.lock();
                    if (!me) return;
                    auto present = [weak] {
                        if (auto me = weak.lock()) {
                            me->startOnboardingV3();
                            ShellHooks::installed().detachLaunchScreen();
                        }
                    };
                    ShellHooks::installed().launchScreenToOnboardingColor(present);
                });
        };
        hooks.requestOnboardingType(answered);
    } else {
        // With no pager to reach this checkpoint at its end, it is set here; the blocks in
        // routeStartup() wait for it and would otherwise hang.
        checkpoints.setCheckPointReached("onboardingDone");
    }
    // routeStartup() reads the saved start view, so it has to wait for the preferences.
    checkpoints.onCheckPointReached("preferencesLoaded", checkpointOwner_, [weak] {
        if (auto me = weak.lock()) me->routeStartup();
    });

    // The filter widgets: the category menu gets its views and rebuilds its table when the preferences come
    // (and, while closed, whenever they change); token pictures take the screen's scale.
    categoryFilterMenuView_->setTapOutsideView(tapOutsideView_);
    categoryFilterMenuView_->setFilterGradientView(filterGradientView_);
    categoryFilterMenuView_->setFilterMenuButton(filterMenuButton_);
    categoryFilterMenuView_->configureAppearance();
    TokensView::configureTokensViewClass();
    observers_.push_back(center.addObserver(PreferencesManager::ChangedNotification, nullptr,
                                            [weak](const base::Notification&) {
                                                // Whether the menu is open is asked when the queued
                                                // block runs, not when the notification arrives, so
                                                // a menu opened in between keeps its table.
                                                base::DispatchQueue::main()->async([weak] {
                                                    auto me = weak.lock();
                                                    if (me && !me->categoryFilterMenuView_->isOpen())
                                                        me->categoryFilterMenuView_->updateAppearance();
                                                });
                                            }));
    checkpoints.onCheckPointReached("preferencesLoaded", checkpointOwner_, [weak] {
        if (auto me = weak.lock()) me->categoryFilterMenuView_->updateAppearance();
    });
}

// The first-use hints point at the range button, the filter bar and the category button of this container.
void WheelsMenuViewController::giveHintsTheContainer() {
    // The hints object is a singleton that can outlast this container. With the container gone it
    // gets no rectangle and an alpha of 0, the same alpha the range button has while hidden.
    auto weak = base::weakSelf(this);
    ApplicationHints::Container container;
    container.rectForElement = [weak](const std::string& element,
                                      const views::View& view) -> std::optional<gfx::Rect> {
        auto me = weak.lock();
        if (!me) return std::nullopt;
        return me->rectForUserUserInterfaceElement(element, &view);
    };
    container.rangeButtonAlpha = [weak] {
        auto me = weak.lock();
        return me ? me->rangeFilterButton_->alpha() : 0.0;
    };
    ApplicationHints::getSingletonInstance().setContainer(std::move(container));
}

// Chooses the start view id, then registers what has to happen as the checkpoints come in. A
// requested deep link goes before the saved preference, an unknown or missing id becomes "start",
// and onboarding overrides them all with "timeline". For example, a link to "account" during
// onboarding is used up here and "timeline" is shown.
void WheelsMenuViewController::routeStartup() {
    auto& hooks = ShellHooks::installed();
    hooks.refreshPinProtection();
    hooks.loadDemoAccounts();
    std::optional<std::string> id;
    auto& links = DeepLinkManager::getSingletonInstance();
    if (links.isDeepLinkRequested()) {
        id = links.deepLinkStartViewId();
        // Cleared so that becameActive() does not follow the same link a second time.
        links.resetDeepLink();
    } else {
        id = hooks.startViewPreference();
    }
    // validateViewId() refuses an empty optional too, so from here on id holds a value and can be
    // dereferenced below.
    if (!validateViewId(id)) id = "start";
    if (onboardingRequested_) id = "timeline";

    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    auto weak = base::weakSelf(this);
    std::string startId = *id;
    // The topic update starts after the start view is shown; if becameActive() has started it
    // already, the second call does nothing.
    checkpoints.onCheckPointsReached({"minTimeSplashPassed", "loginDone", "onboardingDone"}, [weak, startId] {
        ShellHooks::installed().reportVisit();
        if (auto me = weak.lock()) {
            me->switchToStartViewWithId(startId);
            me->autoUpdateTopics();
        }
    });
    // Two routes below lead here, and launchScreenRemoved_ lets the first one win so the launch
    // screen is detached once.
    auto removeLaunchScreen = [weak] {
        auto me = weak.lock();
        if (!me || me->launchScreenRemoved_) return false;
        me->launchScreenRemoved_ = true;
        ShellHooks::installed().detachLaunchScreen();
        return true;
    };
    checkpoints.onCheckPointsReached({"minTimeSplashPassed", "onboardingDone", "primaryViewLoaded"},
                                     checkpointOwner_, [removeLaunchScreen] {
                                         removeLaunchScreen();
                                         // The system-search indexing step 2 s later has nothing to do.
                                     });
    // The start view waits for "loginDone", so a log-in cannot wait for "primaryViewLoaded": the
    // launch screen has to go as soon as the log-in starts.
    checkpoints.onCheckPointReached("loginStarted", checkpointOwner_,
                                    [removeLaunchScreen] { removeLaunchScreen(); });
    checkpoints.onCheckPointsReached({"minTimeSplashPassed", "onboardingDone"}, [weak] {
        if (auto me = weak.lock()) me->checkLoginStatus();
    });
}

// Called on the old container by the new one while it loads. It stops the old one's observers and
// owned checkpoints so that the two do not both answer the same events; the slot is left to the
// new container.
void WheelsMenuViewController::controllerNotSingleton() {
    singleton_ = false;
    observers_.clear();
    CheckPointSupervisor::getSingletonInstance().removeCheckPointsForOwner(checkpointOwner_.get());
}

bool WheelsMenuViewController::validateViewId(const std::optional<std::string>& id) const {
    return id && startViews_.count(*id) != 0;
}

// An unknown id does nothing, which becameActive() relies on when it passes an empty string for a
// link without a view.
void WheelsMenuViewController::switchToStartViewWithId(const std::string& id) {
    auto it = startViews_.find(id);
    if (it != startViews_.end()) it->second();
}

// Runs the disappearance by hand for the primary view about to be covered. Begin and end must stay
// paired; createAccountOrLoginDone() sends the matching appearance.
void WheelsMenuViewController::tellActiveHidden() {
    if (!activeViewController_) return;
    activeViewController_->beginAppearanceTransition(views::Disappearing, views::NotAnimated);
    activeViewController_->endAppearanceTransition();
}

void WheelsMenuViewController::checkLoginStatus() {
    // While onboarding runs, the pager owns the screen and reaches "onboardingDone" itself when it finishes;
    // becoming active with the new account attached must not end it early and show the start view under it.
    if (ShellHooks::installed().onboardingStage() != "onboardingDone") return;
    int state = Session::current().loginState();
    // Without an answer from the session nothing is decided; the next activation asks again.
    if (state == Session::NoAnswerYet) return;
    if (state == Session::AccountAttached) {
        if (ShellHooks::installed().pinLockDue()) {
            auto pin = views::Storyboard("Account").instantiate("PinCodeProtectViewController");
            // Behind the cover the lock comes at once, so that nothing shows before it.
            if (pin)
                present(pin, !privacyCover_);
            else
                base::NavigationFaults::report(
                    "No PIN screen to present: the scene 'PinCodeProtectViewController' of the storyboard "
                    "'Account' is not registered");
        } else {
            // Not reached while a PIN lock is due, so this call does not release the blocks
            // waiting for the checkpoint from behind the lock.
            CheckPointSupervisor::getSingletonInstance().setCheckPointReached("onboardingDone");
        }
        return;
    }
    // Any remaining login state means no attached account, so the log-in page goes up.
    auto login = views::Storyboard("OnboardingV3").instantiate("LoginOrCreateAccountViewController");
    if (login)
        present(login, true);
    else
        base::NavigationFaults::report(
            "No log-in page to present: the scene 'LoginOrCreateAccountViewController' of the storyboard "
            "'OnboardingV3' is not registered");
    tellActiveHidden();
}

void WheelsMenuViewController::startOnboardingV3() {
    tellActiveHidden();
    auto pager = views::Storyboard("OnboardingV3").instantiateInitial();
    if (!pager) {
        base::NavigationFaults::report(
            "No onboarding to present: the storyboard 'OnboardingV3' has no initial scene");
        return;
    }
    // Not animated: at startup the launch screen, already in the onboarding colour, still covers
    // the scene and is detached right after this call.
    present(pager, false);
}

void WheelsMenuViewController::createAccountOrLoginDone() {
    if (!activeViewController_) return;
    activeViewController_->beginAppearanceTransition(views::Appearing, views::NotAnimated);
    activeViewController_->endAppearanceTransition();
}

void WheelsMenuViewController::viewWillAppear(bool) {
    auto& hooks = ShellHooks::installed();
    // This runs at each appearance of the container, so the hook's answer keeps the launch screen
    // from being attached again later.
    if (hooks.launchScreenFirstTime()) hooks.attachLaunchScreen(view(), LaunchScreenGiveUp);
    hooks.offscreenRendererHost(view());
    updateDemoIndicator();
}

// The periodic topic update.

void WheelsMenuViewController::autoUpdateTopics() {
    // Both routeStartup() and becameActive() call this; without the flag each would start its own
    // chain of timers.
    if (autoUpdateRunning_) return;
    autoUpdateRunning_ = true;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(TopicUpdateFirst, [weak] {
        if (auto me = weak.lock()) me->topicUpdateStep();
    });
}

// Each step books the next one while the app is in the foreground. Started at 0 s, the steps fall
// at 5, 305 and 605 s; if the app is in the background at 605 s, that step still asks once, books
// nothing and clears the flag, so becameActive() starts a new chain. A short absence between two
// steps leaves the chain running.
void WheelsMenuViewController::topicUpdateStep() {
    if (isForegroundApp_) {
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->asyncAfter(TopicUpdateEvery, [weak] {
            if (auto me = weak.lock()) me->topicUpdateStep();
        });
    } else {
        autoUpdateRunning_ = false;
    }
    // Without an attached account the chain keeps ticking but asks for nothing.
    if (Session::current().loginState() == Session::AccountAttached)
        base::NotificationCenter::defaultCenter().post(RequestTopicsUpdateNotification);
}

void WheelsMenuViewController::requestTopicsUpdate() {
    // Once the topics view controller exists, the check for unseen topics is skipped. Otherwise a
    // positive answer is posted as a notification, which newTopics() turns into a badge.
    if (primaryViewControllers_.count("topics")) return;
    ShellHooks::installed().unseenTopicsExist([](bool unseen) {
        if (unseen) base::NotificationCenter::defaultCenter().post(NewTopicsNotification);
    });
}

void WheelsMenuViewController::newTopics() {
    if (mainMenuView_->selectedMenuId() != "topics") mainMenuView_->showBadgeForItem(0, true);
}

void WheelsMenuViewController::enteredBackground() {
    isForegroundApp_ = false;
    auto& hooks = ShellHooks::installed();
    hooks.resetPinTimer();
    auto window = views::Application::shared().keyWindow();
    // The foreground flag and the PIN timer are handled before this return, with or without a
    // cover. A second cover must not be made: privacyCover_ would lose the first, which would then
    // stay on the window.
    if (!hooks.pinProtectionOn() || !window || privacyCover_) return;
    privacyCover_ = views::View::create(window->bounds());
    privacyCover_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                       views::Autoresizing::FlexibleHeight);
    privacyCover_->setBackgroundColor(Theme::brand());
    auto logo = std::make_shared<views::ImageView>(gfx::Image::imageNamed("splash_screen_logo"));
    logo->setContentMode(views::ContentMode::ScaleAspectFit);
    // Half of 120 is taken off the middle to centre the logo: in a window of 390 by 844 it starts
    // at 135, 362.
    logo->setFrame({window->bounds().midX() - 60, window->bounds().midY() - 60, 120, 120});
    privacyCover_->addSubview(logo);
    // Added to the window rather than to this controller's view, so that it also lies over screens
    // presented above the container.
    window->addSubview(privacyCover_);
}

void WheelsMenuViewController::becameActive() {
    auto& hooks = ShellHooks::installed();
    isForegroundApp_ = true;
    hooks.notePinActivation();
    if (!autoUpdateRunning_) autoUpdateTopics();
    hooks.reportVisit();
    auto& links = DeepLinkManager::getSingletonInstance();
    if (links.isDeepLinkRequested()) {
        std::string id = links.deepLinkStartViewId().value_or("");
        // The request is cleared before the switch, so a link is followed once even if the app
        // becomes active again soon.
        links.resetDeepLink();
        switchToStartViewWithId(id);
    }
    // Has to come before the cover is removed: checkLoginStatus() looks at privacyCover_ to
    // present the PIN screen without animation. Removing the cover first would show the content
    // while the lock slides in.
    checkLoginStatus();
    if (privacyCover_) privacyCover_->removeFromSuperview();
    // Emptied so that the next move to the background can make a new cover, as enteredBackground()
    // returns early while one is held.
    privacyCover_.reset();
}

}  // namespace murvel
