#include "WheelsMenuFixture.h"

#include <algorithm>
#include <string>

#include "base/NotificationCenter.h"
#include "model/HTMLColor.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/SubMenuView.h"
#include "views/AppNotification.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/StoryboardSegue.h"

namespace murvel::test {
namespace {

// Turns a colour into text such as "#1B1824", so that a failed comparison shows a readable value.
std::string hex(const gfx::Color& color) {
    return HTMLColor::htmlColor(color);
}

// A primary view that gives only the one operation without a default.
class BareView : public MainViewBaseViewController {
public:
    void updateWithFilter(DentFilterPtr, bool) override {}
    // Reports without a null check, so this view may only appear inside a host.
    void viewDidAppear(bool) override { primaryHost()->primaryViewChanged(*this); }
};

// Takes over the feed's storyboard by registering a second scene and making it the initial one.
// That has to happen before the feed is first shown, because a loaded view is kept.
TEST_F(WheelsMenuTest, AViewThatOverridesNothingGetsTheNeutralScreen) {
    views::Storyboard::registerScene("FeedV2View", "bare", [] { return std::make_shared<BareView>(); });
    views::Storyboard::setInitialScene("FeedV2View", "bare");
    auto& menu = start();
    menu.showPrimaryViewWithId("feed");
    finishAnimations();
    EXPECT_EQ(menu.topTitle()->text(), "");
    EXPECT_EQ(menu.subMenuView()->alpha(), 0);
    EXPECT_EQ(menu.rangeFilterButton()->alpha(), 0);
    EXPECT_FALSE(menu.isRangeFilterButtonVisible());
    EXPECT_EQ(menu.filterMenuButton()->alpha(), 0);
    EXPECT_TRUE(menu.tagSearchButton()->isHidden());
    EXPECT_TRUE(menu.multiSelectButton()->isHidden());
    // Multi-select without a bar: the top bar and the menu move away, no bar comes, the title stays.
    menu.multiSelectButtonPressed();
    finishAnimations();
    for (int type = 1; type <= 3; ++type) EXPECT_EQ(menu.multiSelectBarConstraint(type), -160);
    EXPECT_EQ(menu.menuVerticalConstraint(), -75);
    EXPECT_EQ(menu.topTitle()->text(), "");
}

// The journal holds only the switch itself, since start() cleared it. Margins, shadow and selected
// item are asked because the feed gives a sub-menu; a view answering with no list is not asked for
// them. The plain title is asked because the styled one came back empty.
TEST_F(WheelsMenuTest, SwitchingTellsAppearanceThenAsksInTheFixedOrder) {
    script["feed"] = [](ScriptedView& v) { v.subMenu = std::vector<SubMenuItem>{"Day", "Week"}; };
    auto& menu = start();
    menu.showPrimaryViewWithId("feed");
    std::vector<std::string> expected = {
        "topics will-",   "topics did-",      "feed will+",    "feed did+",        "feed subMenu",
        "feed margins",   "feed shadow",      "feed selected", "feed styledTitle", "feed title",
        "feed tagSearch", "feed multiSelect", "feed range",    "feed category"};
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(menu.subMenuView()->alpha(), 1);
    EXPECT_EQ(menu.subMenuView()->itemCount(), 2u);

    // A styled title wins over a plain one; an empty item list still shows the sub-menu.
    script["places"] = [](ScriptedView& v) {
        v.styledTitle = "Styled";
        v.title = "Plain";
        v.subMenu = std::vector<SubMenuItem>{};
    };
    menu.showPrimaryViewWithId("places");
    ASSERT_TRUE(menu.topTitle()->attributedText());
    EXPECT_EQ(menu.topTitle()->attributedText()->string(), "Styled");
    EXPECT_EQ(menu.subMenuView()->alpha(), 1);
    EXPECT_EQ(menu.subMenuView()->itemCount(), 0u);

    // The sub-menu's taps go to the view that reported.
    menu.showPrimaryViewWithId("feed");
    // Calls the button handler directly with index 1 and expects the view to hear the same index.
    // The feed was shown again after places, so this also shows that the target changes with the
    // active view.
    menu.subMenuView()->onButtonUp(1);
    EXPECT_EQ(view("feed").commands, std::vector<std::string>{"sub 1"});
}

// Showing the feed a second time must reuse the loaded instance, and since the filter has not
// changed in between, the view must not be given it again. That is why one load and one filter are
// expected after two visits.
TEST_F(WheelsMenuTest, EachViewLoadsOnceAndPeopleAndTagsHaveNoMenuItem) {
    auto& menu = start();
    ASSERT_EQ(active(menu)->name, "topics");
    menu.showPrimaryViewWithId("feed");
    menu.showPrimaryViewWithId("timeline");
    menu.showPrimaryViewWithId("feed");
    EXPECT_EQ(loads["feed"].size(), 1u);
    EXPECT_EQ(menu.currentPrimaryViewId(), "feed");
    EXPECT_EQ(view("feed").filters.size(), 1u);
    EXPECT_EQ(view("feed").filters[0].first, startFilter);
    EXPECT_FALSE(view("feed").filters[0].second);
    // Throws away the entries of the switches above, so that the next check sees only what the
    // repeated call causes.
    take();
    menu.showPrimaryViewWithId("feed");
    EXPECT_TRUE(take().empty());  // already active: nothing happens

    for (const char* id : {"people", "tags"}) {
        menu.showPrimaryViewWithId(id);
        EXPECT_EQ(active(menu)->name, id);
        // With no menu item selected the current id must not pass for any of the known views,
        // including the one that was selected before.
        EXPECT_EQ(menu.mainMenuView()->selectedItem(), -1);
        for (const char* other : {"timeline", "feed", "people", "places", "topics", "tags"})
            EXPECT_NE(menu.currentPrimaryViewId(), other);
    }
}

// Each row is a full start-up of its own. A deep link wins over the preference, a preference that
// is not a primary view falls back to topics, and in the last row a first start ends on the
// timeline although both a link and a preference are given.
TEST_F(WheelsMenuTest, StartViewComesFromDeepLinkThenPreferenceElseTopics) {
    struct Case {
        std::optional<std::string> link, preference, stage;
        std::string shown;
    } cases[] = {
        {"places", "people", std::nullopt, "places"},
        {std::nullopt, "people", std::nullopt, "people"},
        {std::nullopt, "settings", std::nullopt, "topics"},
        {std::nullopt, std::nullopt, std::nullopt, "topics"},
        {"feed", "people", "splash", "timeline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Ends the previous round and begins a new one, so that checkpoints, deep link, session
        // and hooks do not carry over between rows. The calls stay paired, because the test
        // framework made the first SetUp and will make the last TearDown.
        TearDown();
        SetUp();
        bool removed = false;
        // During onboarding the pager comes up over the container.
        views::Storyboard::registerScene("OnboardingV3", "pager",
                                         [] { return std::make_shared<views::ViewController>(); });
        views::Storyboard::setInitialScene("OnboardingV3", "pager");
        ShellHooks::installed().removeStoredCredentials = [&] { removed = true; };
        if (c.stage) ShellHooks::installed().onboardingStage = [&] { return *c.stage; };
        if (c.link) DeepLinkManager::getSingletonInstance().requestDeepLink(*c.link);
        startViewPreference = c.preference;
        auto& menu = open();
        // Credentials are removed for the "splash" stage and left alone in rows without a stage,
        // where comparing the empty optional with the text gives false.
        EXPECT_EQ(removed, c.stage == "splash");
        EXPECT_EQ(menu.onboardingRequested(), c.stage.has_value());
        Session::current().setLoginState(Session::AccountAttached);
        auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
        checkpoints.setCheckPointReached("loginDone");
        checkpoints.setCheckPointReached("preferencesLoaded");
        // The link is used up as soon as the checkpoints are reached, before the start view
        // appears, so it cannot route a second time.
        EXPECT_FALSE(DeepLinkManager::getSingletonInstance().isDeepLinkRequested());
        advance(1.8);
        // The 1.8 seconds that are enough for a normal start must show nothing here. Reaching the
        // last checkpoint then brings the view at once, without advancing the clock.
        if (c.stage) {
            EXPECT_FALSE(menu.activeViewController());  // onboarding is not done yet
            checkpoints.setCheckPointReached("onboardingDone");
        }
        ASSERT_TRUE(active(menu));
        EXPECT_EQ(active(menu)->name, c.shown);
    }
}

// Switching on a saved preference must work while the container is already running, without
// another start-up.
TEST_F(WheelsMenuTest, AStartViewSavedInTheSettingsIsShownAtOnce) {
    auto& menu = start();
    ASSERT_TRUE(active(menu));
    ASSERT_EQ(active(menu)->name, "topics");
    // Posts what a save announces: the list of changed names, taken from the dictionary's keys,
    // and the values themselves. The queue is then run until idle, so that work the observers put
    // off is done before the check.
    auto save = [&](base::Dictionary values) {
        base::Array names;
        for (const auto& entry : values) names.push_back(base::Value(entry.first.str()));
        base::NotificationCenter::defaultCenter().post(
            PreferencesManager::ChangedNotification, nullptr,
            base::Dictionary{{PreferencesManager::SavedNamesKey, names},
                             {PreferencesManager::SavedValuesKey, values}});
        runUntilIdle();
    };
    // Another preference, a side-menu screen or an unknown id leave the view; a primary view is switched to.
    save(base::Dictionary{{"thumbnail", "true"}});
    EXPECT_EQ(active(menu)->name, "topics");
    for (const char* ignored : {"settings", "nowhere"}) {
        save(base::Dictionary{{"startview", ignored}});
        EXPECT_EQ(active(menu)->name, "topics") << ignored;
    }
    // The start view is saved together with another preference, so the container has to find it
    // among several names.
    save(base::Dictionary{{"startview", "people"}, {"thumbnail", "false"}});
    EXPECT_EQ(active(menu)->name, "people");
    // A list fetched (no save) changes nothing.
    base::NotificationCenter::defaultCenter().post(PreferencesManager::ChangedNotification);
    // This post carries no names or values. It comes after a real switch to people, so an unwanted
    // fallback to the default view would show.
    runUntilIdle();
    EXPECT_EQ(active(menu)->name, "people");
}

// A first start: the new account is attached and the application becomes active while the launch screen
// shows. Until the stage store says onboarding is finished, the pager follows the launch screen and no
// primary view (nor its first-use hint) is shown in between; finishing onboarding then shows the start view.
TEST_F(WheelsMenuTest, BeforeOnboardingIsFinishedThePagerFollowsTheLaunchScreen) {
    // Held by reference in the hook, so changing the variable later in the test changes what the
    // container reads as the stage.
    std::string stage = "notStarted";
    auto& hooks = ShellHooks::installed();
    hooks.onboardingStage = [&] { return stage; };
    std::vector<std::string> steps;
    hooks.detachLaunchScreen = [&] { steps.push_back("launch screen gone"); };
    auto pager = std::make_shared<views::ViewController>();
    // Registered so that the login screen could come up if the container asked for it; the later
    // check for the pager shows that it did not.
    auto login = std::make_shared<views::ViewController>();
    views::Storyboard::registerScene("OnboardingV3", "pager", [&] {
        steps.push_back("pager");
        return pager;
    });
    views::Storyboard::setInitialScene("OnboardingV3", "pager");
    views::Storyboard::registerScene("OnboardingV3", "LoginOrCreateAccountViewController",
                                     [&] { return login; });

    auto& menu = open();
    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    // Goes through both login answers, each followed by an activation, while the launch screen is
    // up. Neither may start the normal routing or present a second screen.
    for (int state : {Session::AccountAttached, Session::NoAccountAttached}) {
        SCOPED_TRACE(state);
        Session::current().setLoginState(state);
        base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    }
    Session::current().setLoginState(Session::AccountAttached);
    checkpoints.setCheckPointReached("loginDone");
    checkpoints.setCheckPointReached("preferencesLoaded");
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    advance(1.8);
    finishAnimations();
    // The exact list also proves that each step happened once, in spite of the repeated
    // activations and login states, and that the pager was created before the launch screen went
    // away.
    EXPECT_EQ(steps, (std::vector<std::string>{"pager", "launch screen gone"}));
    EXPECT_EQ(page->presentedViewController(), pager);
    EXPECT_FALSE(menu.activeViewController());
    // An attached account normally lets the login check reach this checkpoint. While the stage
    // says otherwise it must stay open, or the start view would be routed behind the pager.
    EXPECT_FALSE(checkpoints.allCheckPointsReached({"onboardingDone"}));
    // open() does not clear the journal as start() does, so an empty one means that no primary
    // view appeared or was asked anything since the container was created.
    EXPECT_TRUE(journal->empty());

    // Finishing stores the stage before it reaches the checkpoint.
    stage = "onboardingDone";
    // The checkpoint alone brings the view, with no clock step needed. It is the timeline and not
    // topics, because this start went through onboarding.
    checkpoints.setCheckPointReached("onboardingDone");
    ASSERT_TRUE(active(menu));
    EXPECT_EQ(active(menu)->name, "timeline");
}

TEST_F(WheelsMenuTest, TheLoginCheckFollowsTheLoginState) {
    bool pinDue = false;
    ShellHooks::installed().pinLockDue = [&] { return pinDue; };
    auto pin = std::make_shared<views::ViewController>();
    auto login = std::make_shared<views::ViewController>();
    views::Storyboard::registerScene("Account", "PinCodeProtectViewController", [&] { return pin; });
    views::Storyboard::registerScene("OnboardingV3", "LoginOrCreateAccountViewController",
                                     [&] { return login; });
    auto& menu = start();
    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();

    // Start-up has already reached this checkpoint. Taking it back is what makes the later checks
    // show whether checkLoginStatus() reached it again.
    checkpoints.setCheckPointNotReached("onboardingDone");
    // Without an answer from the server the check must neither present a screen nor complete
    // onboarding; it waits for a later call.
    Session::current().setLoginState(Session::NoAnswerYet);
    menu.checkLoginStatus();
    EXPECT_FALSE(page->presentedViewController());
    Session::current().setLoginState(Session::AccountAttached);
    menu.checkLoginStatus();
    EXPECT_TRUE(checkpoints.allCheckPointsReached({"onboardingDone"}));

    // Same login state as before, but now a PIN is due: the lock is presented and the checkpoint
    // stays open until the user has passed it.
    checkpoints.setCheckPointNotReached("onboardingDone");
    pinDue = true;
    menu.checkLoginStatus();
    finishAnimations();
    EXPECT_EQ(page->presentedViewController(), pin);  // the page that owns the screen presents
    EXPECT_FALSE(checkpoints.allCheckPointsReached({"onboardingDone"}));
    page->dismiss(false);
    finishAnimations();

    // A failed sign-in and a missing account are handled alike. The presented login is dismissed
    // at the end of each round, so that the second state starts from a clear page.
    for (int state : {Session::SignInFailed, Session::NoAccountAttached}) {
        Session::current().setLoginState(state);
        take();
        menu.checkLoginStatus();
        finishAnimations();
        EXPECT_EQ(page->presentedViewController(), login);
        // The active primary view is told that it disappears, although the login covers it from
        // the page above and the view itself is not replaced.
        EXPECT_EQ(take(), (std::vector<std::string>{"topics will-", "topics did-"}));
        base::NotificationCenter::defaultCenter().post(
            WheelsMenuViewController::CreateAccountOrLoginDoneNotification);
        // The done notification, and not the dismissal, brings the view back: the login is still
        // presented at this moment. The view goes through its full round of questions again,
        // without margins, shadow and selected item since topics has no sub-menu here.
        EXPECT_EQ(take(),
                  (std::vector<std::string>{"topics will+", "topics did+", "topics subMenu",
                                            "topics styledTitle", "topics title", "topics tagSearch",
                                            "topics multiSelect", "topics range", "topics category"}));
        page->dismiss(false);
        finishAnimations();
    }
}

TEST_F(WheelsMenuTest, TopicsUpdateAtFiveSecondsThenEveryFiveMinutesWhileActive) {
    int requests = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        WheelsMenuViewController::RequestTopicsUpdateNotification, nullptr,
        [&](const base::Notification&) { ++requests; });
    auto& menu = start();  // the start chain begins the update
    base::NotificationCenter::defaultCenter().post(
        views::AppNotification::DidBecomeActive);  // a second start: one schedule
    // Had the activation started a second schedule beside the first, the counts below would come
    // out too high.
    EXPECT_TRUE(menu.autoUpdateRunning());
    advance(4.9);
    EXPECT_EQ(requests, 0);
    advance(0.2);
    EXPECT_EQ(requests, 1);
    advance(299.8);
    EXPECT_EQ(requests, 1);
    advance(0.2);
    EXPECT_EQ(requests, 2);

    // In the background the next step still asks once and then stops; activation starts over after 5 s.
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidEnterBackground);
    // The step due at 605 s falls into this stretch and is the last one. The following 600 seconds
    // would hold two more if the schedule had kept running.
    advance(300);
    EXPECT_EQ(requests, 3);
    EXPECT_FALSE(menu.autoUpdateRunning());
    advance(600);
    EXPECT_EQ(requests, 3);
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    advance(5);
    EXPECT_EQ(requests, 4);
}

// Uses open() and not start(), so that topics is not loaded and the request has to be answered by
// the unseenTopicsExist hook.
TEST_F(WheelsMenuTest, NewTopicsShowTheBadgeUnlessTopicsIsSelected) {
    bool unseen = true;
    ShellHooks::installed().unseenTopicsExist = [&](std::function<void(bool)> answer) { answer(unseen); };
    auto& menu = open();
    auto& center = base::NotificationCenter::defaultCenter();
    // Reads the opacity of the badge layer's first sublayer: 1 is shown, 0 is hidden.
    auto badge = [&] { return menu.mainMenuView()->badgeLayer()->sublayers()[0]->opacity(); };
    menu.mainMenuView()->selectMenuItemWithId("feed", false);
    center.post(
        WheelsMenuViewController::RequestTopicsUpdateNotification);  // topics not loaded: asks the service
    EXPECT_EQ(badge(), 1);
    // Showing topics clears the badge, and news arriving while topics is selected does not bring
    // it back, even though the hook would still answer that there are unseen topics.
    menu.showTopicsView();
    EXPECT_EQ(badge(), 0);
    center.post(WheelsMenuViewController::NewTopicsNotification);
    EXPECT_EQ(badge(), 0);
}

TEST_F(WheelsMenuTest, ANewerContainerReplacesTheOlder) {
    auto& first = open();
    // The page still owns the first container, so both are alive at once. Loading the second one's
    // view is what makes it the current instance.
    auto second = std::make_shared<WheelsMenuViewController>();
    second->loadViewIfNeeded();
    EXPECT_EQ(WheelsMenuViewController::getSingletonInstance(), second);
    EXPECT_EQ(lastLogged(),
              "Warning: WheelsMenuViewController not singleton any more. Previous controller notified.");
    // The old one lost its routing waiter and its observers.
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("preferencesLoaded");
    // The two checkpoints are reached in the opposite order from start(); routing waits for both,
    // whichever comes last.
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("loginDone");
    advance(1.8);
    EXPECT_FALSE(first.activeViewController());
    EXPECT_TRUE(second->activeViewController());
}

// Follows two levels down and two back. At every level it checks which view is active, which
// filter each view got, and the chrome that depends on depth: colours, menu items, burger, back
// and rewind buttons.
TEST_F(WheelsMenuTest, DrillingDownTwiceAndBack) {
    auto& menu = start();
    menu.showPrimaryViewWithId("timeline");
    auto& timeline = view("timeline");
    auto first = DentFilter::withCategories({"photo"});
    auto second = DentFilter::withCategories({"mail"});
    auto mode = [&] { return hex(menu.mainMenuView()->baseColor()); };

    menu.pushNewPrimaryView("feed", first);
    finishAnimations();
    // Kept at once, because the second push loads another feed and view("feed") would then return
    // that one.
    auto firstFeed = loads["feed"].back();
    EXPECT_EQ(active(menu), firstFeed.get());
    EXPECT_EQ(mode(), "#1B1824");
    EXPECT_EQ(hex(*menu.topView()->backgroundColor()), "#1B1824");
    EXPECT_EQ(menu.mainMenuView()->menuIdArray(),
              (std::vector<std::string>{"feed", "places", "timeline", "older"}));
    EXPECT_TRUE(menu.burgerButton()->isHidden());
    EXPECT_FALSE(menu.backButton()->isHidden());
    EXPECT_EQ(menu.rewindButton()->alpha(), 0);
    // The view being left gets the narrowed filter too, with zoom on. On the way back the views
    // get their filter with zoom off.
    EXPECT_EQ(timeline.filters.back(), std::make_pair(first, true));

    menu.pushNewPrimaryView("feed", second);
    finishAnimations();
    // A push always loads a fresh feed, even when the active view is a feed already, so the first
    // level can be returned to with its own state.
    EXPECT_EQ(loads["feed"].size(), 2u);
    // Rewind is offered from the second level on; with a single level it would do the same as the
    // back button.
    EXPECT_EQ(menu.rewindButton()->alpha(), 1);

    menu.backButtonPressed();
    finishAnimations();
    EXPECT_EQ(active(menu), firstFeed.get());
    EXPECT_EQ(firstFeed->filters.back(), std::make_pair(first, false));
    EXPECT_EQ(menu.filterBarFilter(), first);
    // One level is still on the stack, so the drill-down colours stay; they change back only when
    // the stack is empty.
    EXPECT_EQ(mode(), "#1B1824");

    menu.backButtonPressed();
    finishAnimations();
    EXPECT_EQ(active(menu), &timeline);
    // The stack is empty now, so the global filter has to be the one from before the first push.
    EXPECT_EQ(FilterManager::manager().dentFilter(), startFilter);
    EXPECT_EQ(timeline.filters.back(), std::make_pair(startFilter, false));
    EXPECT_EQ(mode(), "#36314C");
    EXPECT_EQ(menu.mainMenuView()->menuIdArray().size(), 4u);
    EXPECT_EQ(menu.currentPrimaryViewId(), "timeline");
    EXPECT_FALSE(menu.burgerButton()->isHidden());
    EXPECT_TRUE(menu.backButton()->isHidden());
    // No feed was loaded before: the fresh one stays as the feed, now with the restored filter.
    EXPECT_EQ(menu.primaryViewController("feed"), firstFeed);

    menu.backButtonPressed();  // empty stack: nothing
    EXPECT_EQ(active(menu), &timeline);
}

// Drills three levels down from a loaded feed and returns in one step. The original feed must be
// active again, and the three fresh ones must be detached from the container.
TEST_F(WheelsMenuTest, RewindReturnsToTheFirstLevelAndDropsTheFreshViews) {
    auto& menu = start();
    menu.showPrimaryViewWithId("feed");
    auto original = loads["feed"].back();
    for (const char* category : {"a", "b", "c"}) {
        menu.pushNewPrimaryView("feed", DentFilter::withCategories({category}));
        finishAnimations();
    }
    ASSERT_EQ(menu.viewControllerStack().size(), 3u);
    auto deepest = loads["feed"].back();
    take();
    menu.popAllPrimaryViews();
    finishAnimations();
    EXPECT_TRUE(menu.viewControllerStack().empty());
    EXPECT_EQ(menu.primaryViewController("feed"), original);
    EXPECT_EQ(active(menu), original.get());
    EXPECT_EQ(FilterManager::manager().dentFilter(), startFilter);
    // Four feeds were loaded: index 0 is the original and 1 to 3 came from the pushes. The loop
    // covers 1 and 2, and the deepest, index 3, is checked on its own below.
    for (size_t i = 1; i + 1 < loads["feed"].size(); ++i) EXPECT_FALSE(loads["feed"][i]->parent());
    EXPECT_FALSE(deepest->parent());
}

TEST_F(WheelsMenuTest, DrillingWithinTheViewAndFromPeople) {
    auto& menu = start();
    menu.showPrimaryViewWithId("places");
    auto narrow = DentFilter::withCategories({"event"});
    auto& places = view("places");
    // Drops the filter received on loading, so that the vector shows only what the push and the
    // pop send.
    places.filters.clear();
    menu.pushCurrentPrimaryViewWithNewFilter(narrow, startFilter);
    finishAnimations();
    EXPECT_EQ(loads["places"].size(), 1u);
    // Empty because the same view stays on screen. The entry then only has a filter to restore,
    // and popping gives that back to the view, which is why no second places view is loaded.
    EXPECT_FALSE(menu.viewControllerStack().back().replacedViewController);
    EXPECT_TRUE(places.filters.empty());  // the caller gave it the filter already
    EXPECT_EQ(menu.currentPrimaryViewId(), "places");
    menu.popPrimaryView();
    finishAnimations();
    EXPECT_EQ(places.filters.back(), std::make_pair(startFilter, false));

    // From the people view (no menu item) the entry records "people", so that back returns there.
    menu.showPrimaryViewWithId("people");
    menu.pushNewPrimaryView("feed", narrow);
    finishAnimations();
    // The menu has no selected item for people, so the id has to be recorded explicitly; the
    // menu's own selection could not lead back there.
    EXPECT_EQ(menu.viewControllerStack().back().selectedMenuId, "people");
    menu.popPrimaryView();
    finishAnimations();
    EXPECT_EQ(active(menu)->name, "people");
}

// While the feed is in this mode the back button belongs to the given callback. The drill-down
// entry below it must survive, hence the stack size of one after the press.
TEST_F(WheelsMenuTest, FeedSubviewModeTakesTheBackButton) {
    auto& menu = start();
    int backs = 0;
    menu.pushNewPrimaryView("feed", DentFilter::withCategories({"a"}));
    finishAnimations();
    menu.setFeedTagMode(true, [&] { ++backs; });
    EXPECT_EQ(menu.menuVerticalConstraint(), -75);
    menu.backButtonPressed();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(menu.viewControllerStack().size(), 1u);
    EXPECT_TRUE(menu.burgerButton()->isHidden());
    // Leaving the mode moves the bottom menu back in. The constraint changes immediately, so no
    // clock step is needed before reading it.
    menu.setFeedTagMode(false, nullptr);
    EXPECT_EQ(menu.menuVerticalConstraint(), 0);
}

TEST_F(WheelsMenuTest, TopBarStateFollowsTheScrollOffset) {
    for (const char* id : {"topics", "feed"})
        script[id] = [](ScriptedView& v) { v.subMenu = std::vector<SubMenuItem>{"All"}; };
    // Both scripts are set before this line, because topics is loaded during start-up. The feed is
    // shown once as well, so that a loaded but inactive view exists for the last scroll check.
    auto& menu = start();
    menu.showPrimaryViewWithId("feed");
    menu.showTopicsView();
    auto& topics = view("topics");
    struct Case {
        double state, top, sub, title, retract;
    } cases[] = {
        {1, 0, -16, 1, 0},
        {0.76, 0, -41, 1, 0.25},
        {0.52, 0, -66, 1, 0.5},
        {0.41, -11.634615, -66, 0.5, 0.6145833},
        {0.3, -23.269231, -66, 0, 0.7291667},
        {0.04, -50.769231, -66, 0, 1},
        {0, -55, -66, 0, 1},
    };
    // From state 1 to 0.52 only the sub-menu moves, from -16 to -66: 0.76 is halfway, so -41.
    // Below 0.52 the top bar follows with (1 - state / 0.52) * -55, which for 0.41 gives -11.63.
    // The title fades between 0.52 and 0.3, and the retraction is (1 - state) / 0.96, capped at 1,
    // so 0.76 gives 0.25.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        menu.setTopBarsState(c.state);
        EXPECT_NEAR(menu.topBarVerticalConstraint(), c.top, 1e-4);
        EXPECT_NEAR(menu.subMenuVerticalConstraint(), c.sub, 1e-4);
        EXPECT_NEAR(menu.topTitle()->alpha(), c.title, 1e-4);
        EXPECT_NEAR(topics.retractions.back(), c.retract, 1e-4);
    }

    menu.resetTopPartMovement();
    // The top inset is 136 and the bottom one 56. Giving the same inset again would only make the
    // view lay itself out for nothing, so the count must not grow.
    EXPECT_EQ(topics.insets.back(), (gfx::EdgeInsets{47 + 89, 0, 56, 0}));
    size_t given = topics.insets.size();
    menu.updateInsets();
    EXPECT_EQ(topics.insets.size(), given);  // unchanged inset: not given again

    // Passes the distance scrolled, the position and a content height of 1000, large enough not to
    // be ignored. The offset adds up the distances, is kept between 0 and 210, and gives the state
    // as 1 - offset / 210.
    auto scroll = [&](double d, double T) { menu.primaryViewDidScroll(d, T, 1000, topics); };
    scroll(0, 500);
    EXPECT_EQ(menu.topBarVerticalConstraint(), 0);
    scroll(80, 50);  // not yet 100 points above the top: the offset grows, the bars stay
    EXPECT_EQ(menu.scrollOffset(), 80);
    EXPECT_EQ(menu.subMenuVerticalConstraint(), -16);
    scroll(30, 150);  // then they jump to the state of the whole offset
    // The offset is 80 + 30 = 110, so the state is 100 / 210, about 0.476. That is below 0.52, so
    // the sub-menu is fully away and the top bar stands at about -4.63.
    EXPECT_NEAR(menu.topBarVerticalConstraint(), (1 - (100.0 / 210) / 0.52) * -55, 1e-9);
    EXPECT_EQ(menu.subMenuVerticalConstraint(), -66);
    scroll(500, 700);
    // 110 + 500 is cut off at 210. Because of the limit a scroll back takes effect at once: the
    // next -5 gives 205, and the top bar starts to return.
    EXPECT_EQ(menu.scrollOffset(), 210);
    EXPECT_EQ(menu.topBarVerticalConstraint(), -55);
    scroll(-5, 700);
    EXPECT_NEAR(menu.topBarVerticalConstraint(), (1 - (1 - 205.0 / 210) / 0.52) * -55, 1e-9);

    // Too short content, or a view that is not the active one, changes nothing.
    double before = menu.scrollOffset();
    // Counts the note in the whole log instead of looking at the last entry, since a repeated note
    // would leave the last entry looking the same.
    auto notes = [&] {
        auto entries = log.entries();
        return std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.text ==
                   "[WheelsMenuViewController]:primaryViewDidScroll:ignored (too small content height)";
        });
    };
    const auto notesBefore = notes();
    menu.primaryViewDidScroll(50, 100, 100, topics);
    EXPECT_EQ(lastLogged(),
              "[WheelsMenuViewController]:primaryViewDidScroll:ignored (too small content height)");
    menu.primaryViewDidScroll(-20, 80, 100, topics);  // the same run of scrolls: noted once
    EXPECT_EQ(notes(), notesBefore + 1);
    // The content is long enough here; the scroll is ignored because the feed is loaded but not
    // active.
    menu.primaryViewDidScroll(50, 500, 500, view("feed"));
    EXPECT_EQ(menu.scrollOffset(), before);

    // The scroll-to-top answer puts the bars back; a hidden sub-menu stays at -66.
    EXPECT_EQ(menu.primaryViewRequestInsetForScrollToTop(), 47 + 89);
    EXPECT_EQ(menu.topBarVerticalConstraint(), 0);
    menu.hideSubMenu(true);
    menu.setTopBarsState(1);
    EXPECT_EQ(menu.subMenuVerticalConstraint(), -66);
}

// Whatever the bars' state and whether the view has a sub-menu (places and the older list have none), the
// filter bar begins below the top bar and the plate, and the view's content below the filter bar.
TEST_F(WheelsMenuTest, TheFilterBarNeverSlipsUnderTheTopBar) {
    script["topics"] = [](ScriptedView& v) { v.subMenu = std::vector<SubMenuItem>{"All"}; };
    auto& menu = start();
    menu.showTopicsView();
    auto& topics = view("topics");
    // Set on the bar directly, without going through the filter manager. The layout pass after it
    // gives the bar its height before anything is measured.
    menu.dentFiltersView()->setDentFilter(DentFilter::withCategories({"document"}));
    menu.view()->setNeedsLayout();
    window->layoutIfNeeded();
    finishAnimations();
    const auto& bar = *menu.dentFiltersView();
    // With a bar of no height its top and bottom would coincide, and the checks below would say
    // nothing about overlap.
    ASSERT_GT(bar.bounds().height(), 0);
    const double plateBottom = menu.topStatusBarPlateView()->frame().maxY();
    // The states cover both phases: down to 0.52 the sub-menu moves, and below it the top bar.
    // With the sub-menu hidden, the top bar and then the plate decide where the filter bar begins.
    for (const bool subMenuHidden : {false, true}) {
        menu.hideSubMenu(subMenuHidden);
        for (const double state : {1.0, 0.8, 0.52, 0.4, 0.2, 0.0}) {
            SCOPED_TRACE(std::string(subMenuHidden ? "no sub-menu" : "sub-menu") + ", state " +
                         std::to_string(state));
            menu.setTopBarsState(state);
            // Where the sub-menu shows below the top bar, the filter bar hangs from it.
            EXPECT_NEAR(
                bar.frame().minY(),
                std::max({plateBottom, menu.topView()->frame().maxY(), menu.subMenuView()->frame().maxY()}),
                1e-9);
            // Reading the last inset works even when the container skips an unchanged one, since
            // the last one given is then still in force.
            EXPECT_NEAR(topics.insets.back().top, bar.frame().maxY(), 1e-9);
        }
    }
}

// Each of the three bar types is scripted on a different view, since they differ in title wording,
// number of buttons and the rule that enables them.
TEST_F(WheelsMenuTest, MultiSelectTitlesAndButtons) {
    script["people"] = [](ScriptedView& v) {
        v.barType = 2;
        v.multiSelect = true;
    };
    script["feed"] = [](ScriptedView& v) {
        v.barType = 1;
        v.multiSelect = true;
    };
    script["topics"] = [](ScriptedView& v) {
        v.barType = 3;
        v.multiSelect = true;
    };
    auto& menu = start();

    menu.showPrimaryViewWithId("people");
    auto& people = view("people");
    // The same call toggles: it activates here and ends the selection further down. A bar
    // constraint of 0 is in place and -160 is out of sight, while the bottom menu goes the other
    // way, to -75 and back to 0.
    menu.multiSelectButtonPressed();
    finishAnimations();
    EXPECT_EQ(people.commands, std::vector<std::string>{"activate"});
    EXPECT_EQ(menu.multiSelectBarConstraint(2), 0);
    EXPECT_EQ(menu.menuVerticalConstraint(), -75);
    EXPECT_EQ(menu.closeButton()->alpha(), 1);
    EXPECT_EQ(hex(*menu.multiSelectBarView(2)->backgroundColor()), "#403A54");
    // No count is set and the view's map is empty, so every button starts out disabled.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(menu.multiSelectBarButton(2, i)->isEnabled());
    const char* titles[] = {"Select", "1 contact selected", "2 contacts selected"};
    for (long n = 0; n < 3; ++n) {
        people.count = n;
        // Stands in for a view that allows this button from two contacts on. The container does
        // not know that rule; it takes over the answer when updateMultiSelectButtons() asks again.
        people.enabled[1] = n > 1;
        menu.multiSelectCountChanged();
        menu.updateMultiSelectButtons();
        EXPECT_EQ(menu.topTitle()->text(), titles[n]);
        EXPECT_EQ(menu.multiSelectBarButton(2, 1)->isEnabled(), n > 1);
    }
    menu.multiSelectButtonPressed();
    finishAnimations();
    EXPECT_EQ(menu.multiSelectBarConstraint(2), -160);
    EXPECT_EQ(menu.menuVerticalConstraint(), 0);
    EXPECT_EQ(menu.topTitle()->text(), "people");

    menu.showPrimaryViewWithId("feed");
    auto& feed = view("feed");
    menu.multiSelectButtonPressed();
    finishAnimations();
    EXPECT_EQ(menu.topTitle()->text(), "Select");
    // The feed's map stays empty, which would mean disabled, yet the buttons come on with the
    // first item. On this bar the count alone decides, and multiSelectCountChanged() is enough to
    // apply it.
    for (long n : {0, 1, 5}) {
        feed.count = n;
        menu.multiSelectCountChanged();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(menu.multiSelectBarButton(1, i)->isEnabled(), n > 0);
    }
    EXPECT_EQ(menu.topTitle()->text(), "5 items selected");
    menu.multiSelectBarButton(1, 2)->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(feed.commands.back(), "tagEdit");
    // Ending through the container tells the view "done" and takes the bar away without waiting
    // for an animation, so the constraint is read straight away.
    menu.multiSelectDone();
    EXPECT_EQ(feed.commands.back(), "done");
    EXPECT_EQ(menu.multiSelectBarConstraint(1), -160);

    // Topics in drill-down: share only with exactly one; ending from the view keeps the drill-down colours.
    menu.showTopicsView();
    auto& topics = view("topics");
    // Enters drill-down first, so that the end of the selection has to return to the drill-down
    // colours and not to the normal ones.
    menu.pushCurrentPrimaryViewWithNewFilter(DentFilter::withCategories({"a"}), startFilter);
    finishAnimations();
    menu.multiSelectButtonPressed();
    finishAnimations();
    topics.count = 2;
    topics.enabled = {{0, false}, {1, false}, {2, true}};
    menu.multiSelectCountChanged();
    menu.updateMultiSelectButtons();
    EXPECT_FALSE(menu.multiSelectBarButton(3, 0)->isEnabled());
    EXPECT_FALSE(menu.multiSelectBarButton(3, 1)->isEnabled());
    // The view has no answer for index 3, which would mean disabled, so positions on this bar must
    // not be taken for the view's own indexes.
    EXPECT_TRUE(menu.multiSelectBarButton(3, 3)->isEnabled());
    menu.multiSelectBarButton(3, 2)->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(topics.commands.back(), "save");
    menu.multiSelectDone();
    EXPECT_EQ(hex(menu.mainMenuView()->baseColor()), "#1B1824");
}

// Goes through real touches, unlike the tests that call showPrimaryViewWithId(), so it also covers
// the button's place and the menu's index. Start-up shows topics, which is why topics comes last:
// tapping the item of the active view would prove nothing.
TEST_F(WheelsMenuTest, TappingEachBottomMenuItemShowsItsView) {
    auto& menu = start();
    finishAnimations();
    const std::pair<const char*, const char*> items[] = {
        {"feed", "feed"}, {"places", "places"}, {"timeline", "timeline"}, {"topics", "topics"}};
    for (auto [id, title] : items) {
        SCOPED_TRACE(id);
        auto bar = menu.mainMenuView();
        long index = bar->indexForId(id);
        // The menu's buttons carry the tag 1000 plus their index, so item 2 is found under 1002.
        auto button = bar->viewWithTag(1000 + static_cast<int>(index));
        // The button's centre is converted to window coordinates, because that is where the driver
        // places the finger.
        driver.tap(button->convertPointTo(button->bounds().center(), nullptr));
        finishAnimations();
        ASSERT_TRUE(active(menu));
        EXPECT_EQ(active(menu)->name, id);
        EXPECT_EQ(menu.topTitle()->text(), title);
        EXPECT_EQ(menu.currentPrimaryViewId(), id);
    }
}

}  // namespace
}  // namespace murvel::test

namespace murvel::test {
namespace {

// The container picks the segue by its identifier alone. Both segues have the same kind, source
// and destination, so the first one shows that the flag is not set for just any transition to a
// top-bar controller.
TEST_F(WheelsMenuTest, TheOnboardingSegueGivesTheTopBarItsInitialAnimation) {
    auto& menu = open();
    auto topBar = std::make_shared<WindowController>();
    views::StoryboardSegue other("OtherSegue", views::SegueKind::Custom, menu.shared_from_this(), topBar);
    menu.prepareForSegue(other, nullptr);
    EXPECT_FALSE(topBar->initialAnimation());
    views::StoryboardSegue onboarding("OnboardingSegue", views::SegueKind::Custom, menu.shared_from_this(),
                                      topBar);
    menu.prepareForSegue(onboarding, nullptr);
    EXPECT_TRUE(topBar->initialAnimation());
}

}  // namespace
}  // namespace murvel::test
