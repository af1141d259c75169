#include "shell/WheelsMenuViewController.h"

#include "shell/WindowController.h"
#include "views/StoryboardSegue.h"

#include "shell/MenuViewController.h"

#include <cmath>

#include "base/Assert.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NavigationFaults.h"
#include "gfx/ImageBudget.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "model/PreferencesManager.h"
#include "services/DeepLinkManager.h"
#include "shell/ApplicationHints.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/CategoryFilterMenuView.h"
#include "shell/KpRevealViewController.h"
#include "shell/MenuViewController.h"
#include "shell/PrimaryPlaceholderViewController.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "ui/TokensView.h"
#include "Vello/Session.h"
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

std::weak_ptr<WheelsMenuViewController>& currentInstance() {
    static std::weak_ptr<WheelsMenuViewController> instance;
    return instance;
}

gfx::Color color(const char* html) { return *HTMLColor::colorWithHTMLColor(html); }

constexpr double SplashTime = 1.8;
constexpr double TopicUpdateFirst = 5;
constexpr double TopicUpdateEvery = 300;
constexpr double LaunchScreenGiveUp = 3155760000.0;  // 100 years of 365.25 days

}  // namespace

WheelsMenuHooks& WheelsMenuHooks::installed() {
    static WheelsMenuHooks hooks;
    return hooks;
}

void WheelsMenuHooks::reportMissing(const char* name) {
    base::NavigationFaults::report("The root container's start-up hook '%s' is not installed", name);
}

WheelsMenuViewController::WheelsMenuViewController() = default;

WheelsMenuViewController::~WheelsMenuViewController() {
    CheckPointSupervisor::getSingletonInstance().removeCheckPointsForOwner(checkpointOwner_.get());
}

std::shared_ptr<WheelsMenuViewController> WheelsMenuViewController::getSingletonInstance() {
    return currentInstance().lock();
}

void WheelsMenuViewController::log(const std::string& line) const {
    base::Log::write(base::Log::Warning, line);
}

std::shared_ptr<WheelsMenuViewController> WheelsMenuViewController::self() {
    return std::static_pointer_cast<WheelsMenuViewController>(shared_from_this());
}

void WheelsMenuViewController::registerScenes() {
    registerPrimaryPlaceholders();
    if (!views::Storyboard::hasScene(StoryboardName, SceneName))
        views::Storyboard::registerScene(StoryboardName, SceneName, [] { return std::make_shared<WheelsMenuViewController>(); });
    MainViewBaseViewController::setDefaultHostLookup(
        []() -> PrimaryViewControllerDelegate* { return getSingletonInstance().get(); });
}

// Loading.

void WheelsMenuViewController::loadView() { buildScene(); }

void WheelsMenuViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) {
    views::ViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != "OnboardingSegue") return;
    if (auto topBar = std::dynamic_pointer_cast<WindowController>(segue.destination())) topBar->setInitialAnimation(true);
}

void WheelsMenuViewController::viewDidLoad() {
    if (auto previous = currentInstance().lock(); previous && previous.get() != this) {
        previous->controllerNotSingleton();
        log("Warning: WheelsMenuViewController not singleton any more. Previous controller notified.");
    }
    currentInstance() = self();
    singleton_ = true;
    giveHintsTheContainer();
    auto& hooks = WheelsMenuHooks::installed();

    // The interface pieces start hidden or empty.
    for (views::View* v : std::initializer_list<views::View*>{tagSearchButton_.get(), multiSelectButton_.get(), closeButton_.get(), tapOutsideView_.get(),
                    filterGradientView_.get(), rangeFilterButton_.get(), rewindButton_.get()})
        v->setAlpha(0);
    backButton_->setHidden(true);
    setTopTitle("");
    isMultiSelecting_ = false;
    inFeedSubview_ = false;
    for (auto& bar : multiSelectBars_) {
        bar.offset = -160;
        bar.view->setBackgroundColor(color(MultiSelectColor));
    }
    for (auto* v : {topStatusBarPlateView_.get(), safeAreaDropView_.get(), topView_.get()}) v->setBackgroundColor(color(RegularColor));

    auto& onboardingStage = WheelsMenuHooks::required(hooks.onboardingStage, "onboardingStage");
    std::string stage = onboardingStage ? onboardingStage() : std::string("onboardingDone");
    if (stage == "undefined" || stage == "notStarted" || stage == "splash") {
        if (auto& remove = WheelsMenuHooks::required(hooks.removeStoredCredentials, "removeStoredCredentials")) remove();
    }
    onboardingRequested_ = stage != "onboardingDone";

    setupMainMenu();
    mainMenuView_->onSameButtonTap([weak = std::weak_ptr(self())](long) {
        if (auto me = weak.lock()) views::View::animate(0.4, [&] { me->resetTopPartMovement(); });
    });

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
    primaryStoryboardIds_ = {{"topics", "TopicsView"},     {"feed", "FeedV2View"}, {"places", "PlacesView"},
                             {"timeline", "TimelineView"}, {"people", "PeopleView"}, {"tags", "TagsView"},
                             {"older", "SimpleView"}};

    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<WheelsMenuViewController> weak = self();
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
    observers_.push_back(center.addObserver(PreferencesManager::ChangedNotification, nullptr, [weak](const base::Notification& n) {
        auto id = PreferencesManager::savedValue(n, "startview");
        if (!id) return;
        base::DispatchQueue::main()->async([weak, id = *id] {
            auto me = weak.lock();
            if (!me || !me->validateViewId(id)) return;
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
    base::DispatchQueue::main()->asyncAfter(SplashTime, [] {
        CheckPointSupervisor::getSingletonInstance().setCheckPointReached("minTimeSplashPassed");
    });
    if (onboardingRequested_) {
        auto answered = [weak, owner = checkpointOwner_] {
            CheckPointSupervisor::getSingletonInstance().onCheckPointReached("minTimeSplashPassed", owner, [weak] {
                auto me = weak.lock();
                if (!me) return;
                auto present = [weak] {
                    if (auto me = weak.lock()) {
                        me->startOnboardingV3();
                        if (auto& detach = WheelsMenuHooks::required(WheelsMenuHooks::installed().detachLaunchScreen,
                                                                     "detachLaunchScreen"))
                            detach();
                    }
                };
                auto& toColor = WheelsMenuHooks::required(WheelsMenuHooks::installed().launchScreenToOnboardingColor,
                                                          "launchScreenToOnboardingColor");
                if (toColor) toColor(present); else present();
            });
        };
        if (auto& request = WheelsMenuHooks::required(hooks.requestOnboardingType, "requestOnboardingType")) request(answered);
        else answered();
    } else {
        checkpoints.setCheckPointReached("onboardingDone");
    }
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
    observers_.push_back(center.addObserver(PreferencesManager::ChangedNotification, nullptr, [weak](const base::Notification&) {
        base::DispatchQueue::main()->async([weak] {
            auto me = weak.lock();
            if (me && !me->categoryFilterMenuView_->isOpen()) me->categoryFilterMenuView_->updateAppearance();
        });
    }));
    checkpoints.onCheckPointReached("preferencesLoaded", checkpointOwner_, [weak] {
        if (auto me = weak.lock()) me->categoryFilterMenuView_->updateAppearance();
    });
}

// The first-use hints point at the range button, the filter bar and the category button of this container.
void WheelsMenuViewController::giveHintsTheContainer() {
    std::weak_ptr<WheelsMenuViewController> weak = self();
    ApplicationHints::Container container;
    container.rectForElement = [weak](const std::string& element, const views::View& view) -> std::optional<gfx::Rect> {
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

void WheelsMenuViewController::routeStartup() {
    auto& hooks = WheelsMenuHooks::installed();
    if (auto& refresh = WheelsMenuHooks::required(hooks.refreshPinProtection, "refreshPinProtection")) refresh();
    if (auto& load = WheelsMenuHooks::required(hooks.loadDemoAccounts, "loadDemoAccounts")) load();
    std::optional<std::string> id;
    auto& links = DeepLinkManager::getSingletonInstance();
    if (links.isDeepLinkRequested()) {
        id = links.deepLinkStartViewId();
        links.resetDeepLink();
    } else {
        id = hooks.startViewPreference ? hooks.startViewPreference() : PreferencesManager::manager().stringForKey("startview");
    }
    if (!validateViewId(id)) id = "start";
    if (onboardingRequested_) id = "timeline";

    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    std::weak_ptr<WheelsMenuViewController> weak = self();
    std::string startId = *id;
    checkpoints.onCheckPointsReached({"minTimeSplashPassed", "loginDone", "onboardingDone"}, [weak, startId] {
        if (auto& report = WheelsMenuHooks::required(WheelsMenuHooks::installed().reportVisit, "reportVisit")) report();
        if (auto me = weak.lock()) {
            me->switchToStartViewWithId(startId);
            me->autoUpdateTopics();
        }
    });
    auto removeLaunchScreen = [weak] {
        auto me = weak.lock();
        if (!me || me->launchScreenRemoved_) return false;
        me->launchScreenRemoved_ = true;
        if (auto& detach = WheelsMenuHooks::required(WheelsMenuHooks::installed().detachLaunchScreen, "detachLaunchScreen"))
            detach();
        return true;
    };
    checkpoints.onCheckPointsReached({"minTimeSplashPassed", "onboardingDone", "primaryViewLoaded"}, checkpointOwner_,
                                     [removeLaunchScreen] {
                                         removeLaunchScreen();
                                         // The system-search indexing step 2 s later has nothing to do.
                                     });
    checkpoints.onCheckPointReached("loginStarted", checkpointOwner_, [removeLaunchScreen] { removeLaunchScreen(); });
    checkpoints.onCheckPointsReached({"minTimeSplashPassed", "onboardingDone"}, [weak] {
        if (auto me = weak.lock()) me->checkLoginStatus();
    });
}

void WheelsMenuViewController::controllerNotSingleton() {
    singleton_ = false;
    observers_.clear();
    CheckPointSupervisor::getSingletonInstance().removeCheckPointsForOwner(checkpointOwner_.get());
}

bool WheelsMenuViewController::validateViewId(const std::optional<std::string>& id) const {
    return id && startViews_.count(*id) != 0;
}

void WheelsMenuViewController::switchToStartViewWithId(const std::string& id) {
    auto it = startViews_.find(id);
    if (it != startViews_.end()) it->second();
}

void WheelsMenuViewController::tellActiveHidden() {
    if (!activeViewController_) return;
    activeViewController_->beginAppearanceTransition(false, false);
    activeViewController_->endAppearanceTransition();
}

void WheelsMenuViewController::checkLoginStatus() {
    // While onboarding runs, the pager owns the screen and reaches "onboardingDone" itself when it finishes;
    // becoming active with the new account attached must not end it early and show the start view under it.
    auto& stage = WheelsMenuHooks::required(WheelsMenuHooks::installed().onboardingStage, "onboardingStage");
    if (stage && stage() != "onboardingDone") return;
    int state = Session::current().loginState();
    if (state == Session::NoAnswerYet) return;
    if (state == Session::AccountAttached) {
        auto& due = WheelsMenuHooks::required(WheelsMenuHooks::installed().pinLockDue, "pinLockDue");
        if (due && due()) {
            auto pin = views::Storyboard("Account").instantiate("PinCodeProtectViewController");
            // Behind the cover the lock comes at once, so that nothing shows before it.
            if (pin) present(pin, !privacyCover_);
            else base::NavigationFaults::report("No PIN screen to present: the scene 'PinCodeProtectViewController' of the storyboard 'Account' is not registered");
        } else {
            CheckPointSupervisor::getSingletonInstance().setCheckPointReached("onboardingDone");
        }
        return;
    }
    auto login = views::Storyboard("OnboardingV3").instantiate("LoginOrCreateAccountViewController");
    if (login) present(login, true);
    else base::NavigationFaults::report("No log-in page to present: the scene 'LoginOrCreateAccountViewController' of the storyboard 'OnboardingV3' is not registered");
    tellActiveHidden();
}

void WheelsMenuViewController::startOnboardingV3() {
    tellActiveHidden();
    auto pager = views::Storyboard("OnboardingV3").instantiateInitial();
    if (!pager) {
        base::NavigationFaults::report("No onboarding to present: the storyboard 'OnboardingV3' has no initial scene");
        return;
    }
    present(pager, false);
}

void WheelsMenuViewController::createAccountOrLoginDone() {
    if (!activeViewController_) return;
    activeViewController_->beginAppearanceTransition(true, false);
    activeViewController_->endAppearanceTransition();
}

void WheelsMenuViewController::viewWillAppear(bool) {
    auto& hooks = WheelsMenuHooks::installed();
    auto& firstTime = WheelsMenuHooks::required(hooks.launchScreenFirstTime, "launchScreenFirstTime");
    auto& attach = WheelsMenuHooks::required(hooks.attachLaunchScreen, "attachLaunchScreen");
    if (firstTime && firstTime() && attach) attach(view(), LaunchScreenGiveUp);
    updateDemoIndicator();
}

// The periodic topic update.

void WheelsMenuViewController::autoUpdateTopics() {
    if (autoUpdateRunning_) return;
    autoUpdateRunning_ = true;
    std::weak_ptr<WheelsMenuViewController> weak = self();
    base::DispatchQueue::main()->asyncAfter(TopicUpdateFirst, [weak] {
        if (auto me = weak.lock()) me->topicUpdateStep();
    });
}

void WheelsMenuViewController::topicUpdateStep() {
    if (isForegroundApp_) {
        std::weak_ptr<WheelsMenuViewController> weak = self();
        base::DispatchQueue::main()->asyncAfter(TopicUpdateEvery, [weak] {
            if (auto me = weak.lock()) me->topicUpdateStep();
        });
    } else {
        autoUpdateRunning_ = false;
    }
    if (Session::current().loginState() == Session::AccountAttached)
        base::NotificationCenter::defaultCenter().post(RequestTopicsUpdateNotification);
}

void WheelsMenuViewController::requestTopicsUpdate() {
    if (primaryViewControllers_.count("topics")) return;
    auto& ask = WheelsMenuHooks::required(WheelsMenuHooks::installed().unseenTopicsExist, "unseenTopicsExist");
    if (!ask) return;
    ask([](bool unseen) {
        if (unseen) base::NotificationCenter::defaultCenter().post(NewTopicsNotification);
    });
}

void WheelsMenuViewController::newTopics() {
    if (mainMenuView_->selectedMenuId() != "topics") mainMenuView_->showBadgeForItem(0, true);
}

void WheelsMenuViewController::enteredBackground() {
    isForegroundApp_ = false;
    auto& hooks = WheelsMenuHooks::installed();
    if (auto& reset = WheelsMenuHooks::required(hooks.resetPinTimer, "resetPinTimer")) reset();
    auto window = views::Application::shared().keyWindow();
    if (!hooks.pinProtectionOn || !hooks.pinProtectionOn() || !window || privacyCover_) return;
    privacyCover_ = views::View::create(window->bounds());
    privacyCover_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    privacyCover_->setBackgroundColor(HTMLColor::constant("36314c"));
    auto logo = std::make_shared<views::ImageView>(gfx::Image::imageNamed("splash_screen_logo"));
    logo->setContentMode(views::ContentMode::ScaleAspectFit);
    logo->setFrame({window->bounds().midX() - 60, window->bounds().midY() - 60, 120, 120});
    privacyCover_->addSubview(logo);
    window->addSubview(privacyCover_);
}

void WheelsMenuViewController::becameActive() {
    auto& hooks = WheelsMenuHooks::installed();
    isForegroundApp_ = true;
    if (auto& note = WheelsMenuHooks::required(hooks.notePinActivation, "notePinActivation")) note();
    if (!autoUpdateRunning_) autoUpdateTopics();
    if (auto& report = WheelsMenuHooks::required(hooks.reportVisit, "reportVisit")) report();
    auto& links = DeepLinkManager::getSingletonInstance();
    if (links.isDeepLinkRequested()) {
        std::string id = links.deepLinkStartViewId().value_or("");
        links.resetDeepLink();
        switchToStartViewWithId(id);
    }
    checkLoginStatus();
    if (privacyCover_) privacyCover_->removeFromSuperview();
    privacyCover_.reset();
}

// Primary views.

std::shared_ptr<MainViewBaseViewController> WheelsMenuViewController::primaryViewController(const std::string& id) const {
    auto it = primaryViewControllers_.find(id);
    return it == primaryViewControllers_.end() ? nullptr : it->second;
}

std::shared_ptr<MainViewBaseViewController> WheelsMenuViewController::loadPrimaryViewController(const std::string& id) {
    auto name = primaryStoryboardIds_.find(id);
    if (name == primaryStoryboardIds_.end()) return nullptr;
    auto controller = std::dynamic_pointer_cast<MainViewBaseViewController>(views::Storyboard(name->second).instantiateInitial());
    if (!controller) {
        base::NavigationFaults::report("No primary view in the storyboard %s", name->second.c_str());
        return nullptr;
    }
    controller->view()->setFrame(view()->bounds());
    controller->view()->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    addChild(controller);
    primaryContainerView_->addSubview(controller->view());
    controller->didMoveToParent(this);
    return controller;
}

void WheelsMenuViewController::showTopicsView() {
    mainMenuView_->showBadgeForItem(0, false);
    showPrimaryViewWithId("topics");
}

void WheelsMenuViewController::showPrimaryViewWithId(const std::string& id) {
    auto controller = primaryViewController(id);
    if (!controller) {
        controller = loadPrimaryViewController(id);
        if (!controller) return;
        primaryViewControllers_[id] = controller;
        controller->updateWithFilter(FilterManager::manager().dentFilter(), isDrilldownMode());
    }
    switchToViewController(controller);
    mainMenuView_->selectMenuItemWithId(id, true);
    static const std::map<std::string, std::string> hintNames = {
        {"topics", "Topics"}, {"feed", "Feed"}, {"places", "Places"}, {"timeline", "Timeline"}, {"people", "Contacts"}, {"tags", "Tags"}};
    auto& hint = WheelsMenuHooks::required(WheelsMenuHooks::installed().hintViewEntered, "hintViewEntered");
    if (auto name = hintNames.find(id); hint && name != hintNames.end()) hint(name->second);
}

void WheelsMenuViewController::switchToViewController(const std::shared_ptr<MainViewBaseViewController>& controller) {
    if (!controller || controller == activeViewController_) return;
    if (auto old = activeViewController_) {
        old->beginAppearanceTransition(false, false);
        old->view()->setAlpha(0);
        old->view()->setHidden(true);
        old->endAppearanceTransition();
        // What the view left drew is drawn again on return; its bitmaps go meanwhile.
        gfx::ImageBudget::shared().relieve();
    }
    activeViewController_ = controller;
    controller->beginAppearanceTransition(true, false);
    controller->view()->setAlpha(1);
    controller->view()->setHidden(false);
    controller->endAppearanceTransition();
}

std::string WheelsMenuViewController::currentPrimaryViewId() const { return mainMenuView_->selectedMenuId(); }

void WheelsMenuViewController::setFilterHolderAndBar(DentFilterPtr filter) {
    filterBarFilter_ = filter;
    if (dentFiltersView_) {
        dentFiltersView_->setDentFilter(filter);
        if (isViewLoaded()) view()->setNeedsLayout();
    }
    FilterManager::manager().setDentFilter(std::move(filter));
}

void WheelsMenuViewController::updateAllMainViewsWithFilter(DentFilterPtr filter) {
    auto views = primaryViewControllers_;
    for (auto& [id, controller] : views) controller->updateWithFilter(filter, false);
    setFilterHolderAndBar(std::move(filter));
}

void WheelsMenuViewController::filtersViewChangedFilter(DentFilterPtr filter) {
    FilterManager::manager().setDentFilter(filter);
    auto views = primaryViewControllers_;
    for (auto& [id, controller] : views) controller->updateWithFilter(filter, false);
    updateInsets();
}

void WheelsMenuViewController::filtersViewLongPressedFilter(DentFilterPtr filter) {
    if (auto& open = WheelsMenuHooks::required(WheelsMenuHooks::installed().openActionWheel, "openActionWheel")) open(std::move(filter), dentFiltersView_ ? dentFiltersView_->summaryText() : "");
}

void WheelsMenuViewController::setTopTitle(const std::string& text) {
    topTitle_->setAttributedText(std::nullopt);
    topTitle_->setText(text);
}

void WheelsMenuViewController::titleUpdateRequest() {
    if (!activeViewController_) return;
    if (auto styled = activeViewController_->queryAttributedNavigationBarTitle()) {
        topTitle_->setAttributedText(*styled);
    } else {
        setTopTitle(activeViewController_->queryNavigationBarTitle());
    }
}

void WheelsMenuViewController::menuUpdateRequest() {
    if (activeViewController_) subMenuView_->selectMenuItem(activeViewController_->querySelectedSubMenuItem());
}

void WheelsMenuViewController::updateRangeButtonAppearance() {
    rangeFilterButton_->setAlpha(0);
    if (!activeViewController_) return;
    if (auto image = activeViewController_->queryRangeFilterButtonImage()) {
        rangeFilterButton_->setImage(image, views::ControlState::Normal);
        views::View::animate(1, [&] { rangeFilterButton_->setAlpha(1); });
    }
}

void WheelsMenuViewController::updateDemoIndicator() {
    auto& demo = WheelsMenuHooks::required(WheelsMenuHooks::installed().demoModeOn, "demoModeOn");
    if (demoIndicatorLabel_) demoIndicatorLabel_->setAlpha(demo && demo() ? 1 : 0);
}

bool WheelsMenuViewController::isRangeFilterButtonVisible() const { return rangeFilterButton_->alpha() == 1; }

gfx::Rect WheelsMenuViewController::rectForUserUserInterfaceElement(const std::string& name, const views::View* target) const {
    const views::View* element = nullptr;
    if (name == "filters") element = dentFiltersView_.get();
    else if (name == "categoryButton") element = filterMenuButton_.get();
    else if (name == "rangeButton") element = rangeFilterButton_.get();
    if (!element) {
        log("Error! Unknown user interface element: " + name);
        MURVEL_ASSERT(false, "unknown user interface element");
    }
    return element->convertRectTo(element->bounds(), target);
}

void WheelsMenuViewController::hideTabBar(bool, std::function<void(bool)> completion) {
    if (bottomMenuHidden_) return;
    bottomMenuHidden_ = true;
    if (isMultiSelecting_) return;
    views::View::animate(0.7, [&] {
        categoryButtonShift_ = 100;
        rangeButtonShift_ = 100;
        filterMenuButton_->setAlpha(0);
        rangeFilterButton_->setAlpha(0);
        layoutScene();
    }, [completion](bool finished) {
        if (finished && completion) completion(finished);
    });
}

void WheelsMenuViewController::showTabBar(bool, std::function<void(bool)> completion) {
    if (!bottomMenuHidden_) return;
    bottomMenuHidden_ = false;
    if (isMultiSelecting_) return;
    views::View::animate(0.7, [&] {
        categoryButtonShift_ = 0;
        rangeButtonShift_ = 0;
        bool category = activeViewController_ && activeViewController_->queryCategoryFilterButtonVisible();
        bool range = activeViewController_ && activeViewController_->queryRangeFilterButtonImage();
        filterMenuButton_->setAlpha(category ? 1 : 0);
        rangeFilterButton_->setAlpha(range ? 1 : 0);
        layoutScene();
    }, [completion](bool finished) {
        if (finished && completion) completion(finished);
    });
}

void WheelsMenuViewController::rangeFilterButtonTapped() {
    if (auto& hint = WheelsMenuHooks::required(WheelsMenuHooks::installed().hintRangeButton, "hintRangeButton")) hint(false);
    if (activeViewController_) activeViewController_->rangeFilterButtonShortPressed();
}

void WheelsMenuViewController::rangeFilterButtonLongPressBegan() {
    if (auto& hint = WheelsMenuHooks::required(WheelsMenuHooks::installed().hintRangeButton, "hintRangeButton")) hint(true);
    if (activeViewController_) activeViewController_->rangeFilterButtonLongPressed();
}

void WheelsMenuViewController::primaryViewChanged(MainViewBaseViewController& reporting) {
    auto active = activeViewController_;
    auto items = reporting.querySubMenuItems();
    hideSubMenu(!items.has_value());
    if (items) {
        double margins = static_cast<double>(reporting.querySubMenuMargins());
        subMenuShadowView_->setAlpha(reporting.querySubMenuShadow() ? 1 : 0);
        subMenuView_->configureMenu(*items, margins);
        std::weak_ptr<ViewController> weakView = reporting.shared_from_this();
        subMenuView_->onButtonTap([weakView](long index) {
            if (auto target = std::dynamic_pointer_cast<MainViewBaseViewController>(weakView.lock()))
                target->subMenuItemSelected(index);
        });
        if (active) subMenuView_->selectMenuItem(active->querySelectedSubMenuItem());
    }
    titleUpdateRequest();
    setTopBarsState(1);
    bool tagSearch = active && active->queryTagSearchButtonVisible();
    bool multiSelect = active && active->queryMultiSelectButtonVisible();
    tagSearchButton_->setAlpha(tagSearch ? 1 : 0);
    tagSearchButton_->setHidden(!tagSearch);
    multiSelectButton_->setAlpha(multiSelect ? 1 : 0);
    multiSelectButton_->setHidden(!multiSelect);
    onlyTagSearchPriority_ = tagSearch && !multiSelect ? 750 : 250;
    layoutScene();
    auto image = reporting.queryRangeFilterButtonImage();
    bool category = active && active->queryCategoryFilterButtonVisible();
    views::View::animate(0.3, [&] {
        if (image) {
            rangeFilterButton_->setImage(image, views::ControlState::Normal);
            rangeFilterButton_->setAlpha(1);
        } else {
            rangeFilterButton_->setAlpha(0);
        }
        filterMenuButton_->setAlpha(category ? 1 : 0);
        layoutScene();
    });
}

void WheelsMenuViewController::setWaiting(bool) {
    if (!base::DispatchQueue::isMainThread()) log("OOOPS! Called [WheelsMenuController setWaiting:] on wrong thread!");
}

// The bottom menu.

void WheelsMenuViewController::setupMainMenu() {
    if (mainMenuConfiguration_.empty()) {
        std::weak_ptr<WheelsMenuViewController> weak = self();
        auto show = [weak](const char* id) {
            return [weak, id] {
                if (auto me = weak.lock()) me->showPrimaryViewWithId(id);
            };
        };
        mainMenuConfiguration_ = {
            {"topics", shellIcon("tab_topic_icon"), shellIcon("tab_topic_icon_full"), "Topics", color("4a435d"),
             [weak] { if (auto me = weak.lock()) me->showTopicsView(); }},
            {"feed", shellIcon("tab_feed_icon"), nullptr, "Feed", color("d53668"), show("feed")},
            {"places", shellIcon("tab_places_icon"), nullptr, "Places", color("f3b946"), show("places")},
            {"timeline", shellIcon("tab_timeline_icon"), nullptr, "Timeline", color("147562"), show("timeline")},
        };
    }
    mainMenuView_->configureMenu(mainMenuConfiguration_, std::ceil(view()->bounds().width() / 6));
}

}  // namespace murvel
