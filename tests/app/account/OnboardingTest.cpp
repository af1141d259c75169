// Onboarding: the stage store and the onboarding type, the pager's page map, ranges, resume walk and finish,
// the privacy page's guarded way back, the apps pages' ranges and the music hint, and the intro slides'
// progress, tooltips and done screen.
#include "AccountFixture.h"

#include <functional>

#include "Providers/ProvidersManager.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/apps/AppsConfigurationActiveCellView.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/onboarding/OnboardingSetup.h"
#include "ViewControllers/onboarding/OnboardingV3AppsViewController.h"
#include "ViewControllers/onboarding/OnboardingV3LandingViewController.h"
#include "ViewControllers/onboarding/OnboardingV3PrivacyViewController.h"
#include "ViewControllers/onboarding/OnboardingV3SlidesViewController.h"
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "device/DesktopFolders.h"
#include "model/CheckPointSupervisor.h"
#include "ui/HintBoxView.h"
#include "ui/MurvelWaitView.h"
#include "views/Button.h"
#include "views/Control.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/PageControl.h"
#include "views/ProgressView.h"

namespace murvel::test {
namespace {

using Pager = OnboardingV3SupervisorViewController;
using Landing = OnboardingV3LandingViewController;

// Runs the onboarding pages inside a presented pager, with a fake backend answering, and checks
// the page in view, the range that can be reached, the stored stage and the requests sent. The
// stage in the user defaults decides where a pager starts, so a test stores it first and presents
// afterwards. Pages are then fetched from the pager by stage name and their handlers called
// directly, with deliverAll, runUntilIdle and advance letting the results arrive. Defaults,
// checkpoints and the slides' process-wide state outlive a single test and are cleared before each
// one.
class OnboardingTest : public AccountFixture {
protected:
    // Scenes are registered before a storyboard is asked for one. "ApplicationHintsDone" is
    // cleared together with the stage, because an unset stage is derived from it and would
    // otherwise read as "onboardingDone".
    void SetUp() override {
        AccountFixture::SetUp();
        registerOnboardingScenes();
        auto& defaults = base::UserDefaults::standard();
        for (const char* key :
             {"OnboardStage", "ApplicationHintsDone", "OnboardStage-account", "OnboardStage-slides"})
            defaults.removeObjectForKey(key);
        OnboardingV3SlidesViewController::resetProcessStateForTesting();
        // A "primaryViewLoaded" left over from an earlier test would let a finishing pager go at
        // once instead of waiting.
        CheckPointSupervisor::getSingletonInstance().reset();
    }
    // Any stage or sub-stage to resume from must be stored before this call. Nothing is animated,
    // and the second of advance lets the first page settle.
    std::shared_ptr<Pager> presentPager() {
        auto pager =
            std::dynamic_pointer_cast<Pager>(views::Storyboard(Pager::StoryboardName).instantiateInitial());
        root->present(pager, false);
        advance(1);
        return pager;
    }
    // Reads the raw default, unlike getOnboardStage, which can derive a value and write it back.
    static std::optional<std::string> stored(const char* key) {
        return base::UserDefaults::standard().stringForKey(key);
    }
    // Gives null when the page is of another class. The images, music and locations pages share
    // one class, so there the stage name alone tells them apart.
    template <class Page>
    static std::shared_ptr<Page> page(Pager& pager, const char* stage) {
        return std::dynamic_pointer_cast<Page>(pager.pageViewControllerForStageName(stage));
    }
    // Finds the button by its tag, FirstButtonTag plus index, and sends the press through the hint
    // box. An index without a button does nothing, so the expectations that follow would fail.
    static void closeHint(views::View& view, int index) {
        for (const auto& sub : view.subviews())
            if (auto box = std::dynamic_pointer_cast<HintBoxView>(sub))
                if (auto button = std::dynamic_pointer_cast<views::Control>(
                        box->viewWithTag(HintBoxView::FirstButtonTag + index)))
                    box->buttonPressed(*button);
    }
};

TEST_F(OnboardingTest, TheStageStoreKeepsTheOrder) {
    EXPECT_EQ(Pager::getOnboardStage(), "notStarted");
    EXPECT_FALSE(stored("OnboardStage")) << "a fresh installation stores nothing on asking";
    // A finished hint tour counts as finished onboarding. This time the derived stage is also
    // written, as the next lines check.
    base::UserDefaults::standard().setBool("ApplicationHintsDone", true);
    EXPECT_EQ(Pager::getOnboardStage(), "onboardingDone");
    EXPECT_EQ(stored("OnboardStage"), "onboardingDone");

    // Pairs the stored stage with the expected answer to "after account".
    struct Case {
        const char* current;
        bool afterAccount;
    };
    for (const Case& c :
         {Case{"undefined", false}, Case{"notStarted", false}, Case{"splash", false}, Case{"account", true},
          Case{"privacy", true}, Case{"slides", true}, Case{"onboardingDone", true}, Case{"damaged", true}}) {
        // The comparison includes the stage itself: with "account" stored, "after account" is
        // true. A stored value that is no known stage, such as "damaged", also counts as after.
        Pager::setOnboardStage(c.current);
        EXPECT_EQ(Pager::isOnboardStageAfter("account"), c.afterAccount) << c.current;
    }
    // Asking about an unknown stage is different from having one stored: the answer is false and
    // the log names it.
    base::Log::Capture log;
    EXPECT_FALSE(Pager::isOnboardStageAfter("nowhere"));
    EXPECT_NE(log.text().find("Unknown stage 'nowhere'"), std::string::npos);

    Pager::setOnboardStage("account");
    // With a second argument the value goes under a key of its own, "OnboardStage-slides", so
    // resuming can use both.
    Pager::setOnboardStage("slides", "3");
    EXPECT_EQ(stored("OnboardStage"), "account") << "a sub-stage leaves the stage alone";
    EXPECT_EQ(stored("OnboardStage-slides"), "3");
    EXPECT_TRUE(Pager::isOnboardStage("account"));
}

TEST_F(OnboardingTest, TheOnboardingTypeFallsBackToLegacy) {
    // A null warning means that the log is not checked, not that it has to be empty.
    struct Case {
        const char* name;
        long status;
        const char* body;
        const char* profile;
        const char* warning;
    };
    const Case cases[] = {
        {"answer", 200, R"({"defaultProfile":"standard"})", "standard", nullptr},
        {"missing key", 200, R"({"other":1})", "legacy", "Missing defaultProfile key"},
        {"not an object", 200, "[1,2]", "legacy", "Error retrieving defaultProfile"},
        {"not JSON", 200, "<html>", "legacy", "Error retrieving defaultProfile"},
        {"failure", 500, "down", "legacy", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->respond("GET", "/Vello/info", c.status, c.body);
        base::Log::Capture log;
        // Collected in a list, so that a callback that never comes and one that comes twice both
        // fail the size check.
        std::vector<std::string> answers;
        Pager::getOnboardingType([&](const std::string& profile) { answers.push_back(profile); });
        fake->deliverAll();
        runUntilIdle();
        advance(1);
        ASSERT_EQ(answers.size(), 1u);
        // For example, {"other":1} is a valid object without the key, so it gives "legacy" and the
        // warning about the missing key; the 500 gives "legacy" as well.
        EXPECT_EQ(answers[0], c.profile);
        if (c.warning) {
            EXPECT_NE(log.text().find(c.warning), std::string::npos);
        }
    }
}

TEST_F(OnboardingTest, AFreshPagerStartsOnTheWelcomePage) {
    auto pager = presentPager();
    EXPECT_EQ(pager->pageMap.size(), 7u);
    const char* stages[] = {"splash", "account", "privacy", "images", "music", "locations", "slides"};
    // The map is keyed by the page number written as text, "0" to "6", and each entry repeats its
    // number.
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(pager->pageMap.at(std::to_string(n)).stageName, stages[n]);
        EXPECT_EQ(pager->pageMap.at(std::to_string(n)).pageNumber, n);
    }
    // Showing the first page has already moved the stored stage on from "notStarted".
    EXPECT_EQ(stored("OnboardStage"), "splash");
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_EQ(pager->allowFirstPage, 0);
    // Before there is an account, the range ends at the account page, so privacy cannot be reached
    // by swiping.
    EXPECT_EQ(pager->allowLastPage, 1);
    EXPECT_TRUE(pager->prefersStatusBarHidden());

    // Once the entrance animation has grown the learn-more button, its film icon sits at its right end.
    auto welcome = page<OnboardingV3LandingViewController>(*pager, "splash");
    // The button's bounds are still changing during the entrance, so the icon is measured after
    // it.
    advance(4);
    const auto button = welcome->learnMoreButton->bounds();
    const auto icon = welcome->movieImageView->frame();
    // The centre lies half an icon height plus 10 in from the right end. With a button 200 wide
    // and a square icon of 30, that is 200 - 15 - 10 = 175, which leaves 10 free beside the icon.
    EXPECT_NEAR(icon.midX(), button.width() - icon.height() * 0.5 - 10, 0.5);
    EXPECT_NEAR(icon.midY(), button.height() * 0.5, 0.5);

    // The welcome page's continue moves to the account page, which stores its sub-stage.
    page<OnboardingV3LandingViewController>(*pager, "splash")->continueButtonPressed();
    advance(1);
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(stored("OnboardStage"), "account");
    EXPECT_EQ(stored("OnboardStage-account"), "create");
}

TEST_F(OnboardingTest, TapsDuringTheWelcomeEntranceReachItsButtons) {
    // While the buttons grow, while the text springs in, while the skip control fades in.
    for (double moment : {0.45, 1.2, 2.4}) {
        SCOPED_TRACE(moment);
        // The previous round ended on the account page and stored that stage; without this the
        // next pager would not start on the welcome page.
        base::UserDefaults::standard().removeObjectForKey("OnboardStage");
        auto pager =
            std::dynamic_pointer_cast<Pager>(views::Storyboard(Pager::StoryboardName).instantiateInitial());
        root->present(pager, false);
        advance(moment);
        auto welcome = page<OnboardingV3LandingViewController>(*pager, "splash");
        ASSERT_EQ(pager->currentPage(), 0);
        // A real tap at the button's centre in window coordinates, so hit testing during the
        // animation is covered. Calling the handler directly would prove nothing here.
        views::TestDriver(window).tap(
            welcome->continueButton->convertPointTo(welcome->continueButton->bounds().center(), nullptr));
        advance(1);
        EXPECT_EQ(pager->currentPage(), 1);
        pager->dismiss(false);
        advance(0.5);
    }
}

TEST_F(OnboardingTest, TheVideoOverlayGoesWithItsPage) {
    // The page and its window end while the overlay still fades out.
    std::vector<std::weak_ptr<views::View>> overlay;
    {
        // Page and window belong to this block alone. Its closing brace releases them in the
        // middle of the fade.
        auto welcome = std::make_shared<OnboardingV3LandingViewController>();
        auto stage = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        stage->setRootViewController(welcome);
        advance(3);
        welcome->learnMoreButtonPressed();
        for (int tag : {Landing::BlurTag, Landing::VideoTag, Landing::CloseTag, Landing::PanelTag})
            overlay.push_back(welcome->view()->viewWithTag(tag));
        // Closing starts a tenth of a second after opening, so the two animations can overlap.
        advance(0.1);
        welcome->removeLearnMore();
        advance(0.1);
        // Makes sure that the fade had not already finished; otherwise the expired pointers below
        // would say nothing about the page's end.
        ASSERT_TRUE(overlay[0].lock()) << "still fading";
    }
    for (const auto& part : overlay) EXPECT_TRUE(part.expired());
    // Lets the rest of the fade's time pass with page and window gone; whatever is still due must
    // cope with that.
    advance(1);
}

TEST_F(OnboardingTest, EveryTextFitsItsLabel) {
    // A label draws inside its bounds only: one shorter than its lines cuts the last line's descenders off.
    auto pager = presentPager();
    // Held in a std::function captured by reference, because the lambda calls itself for the
    // subviews.
    std::function<void(const views::View&, const std::string&)> check = [&](const views::View& view,
                                                                            const std::string& stage) {
        if (auto label = dynamic_cast<const views::Label*>(&view);
            label && !label->text().empty() && !view.isHidden()) {
            // Asks for the height the text needs at the label's present width. Half a point is
            // allowed for rounding: a label 40 high passes with 40.4 needed and fails with 41.
            const double needed = label->sizeThatFits({label->bounds().width(), 0}).height;
            EXPECT_GE(label->bounds().height() + 0.5, needed) << stage << ": \"" << label->text() << "\"";
        }
        if (dynamic_cast<const views::Button*>(&view)) return;  // titles are laid out by their buttons
        for (const auto& sub : view.subviews()) check(*sub, stage);
    };
    // The slides are not among the stages checked here.
    for (const char* stage : {"splash", "account", "privacy", "images", "music", "locations"})
        check(*pager->pageViewControllerForStageName(stage)->view(), stage);
}

TEST_F(OnboardingTest, ResumingWalksThePagesUpToTheStoredOne) {
    Pager::setOnboardStage("music");
    auto pager = presentPager();
    EXPECT_EQ(pager->currentPage(), 4);
    EXPECT_EQ(stored("OnboardStage"), "music");
    // The range starts at the privacy page, so a resumed person cannot swipe back to the welcome
    // or account page.
    EXPECT_EQ(pager->allowFirstPage, 2);
    EXPECT_EQ(pager->allowLastPage, 4) << "no enabled app: swiping ends at the music page";

    // Changing the range keeps the page in view.
    pager->allowMoveFromPage(2, 6);
    EXPECT_EQ(pager->currentPage(), 4);
    // The offset counts from the first page allowed, not from page 0: page 4 in a range starting
    // at 2 lies 4 - 2 = 2 widths in.
    EXPECT_DOUBLE_EQ(pager->scrollView->contentOffset().x, 2 * pager->scrollView->bounds().width());

    pager->dismiss(false);
    advance(1);
    // Both are needed: the stage picks the slides page, the sub-stage the slide page within it.
    Pager::setOnboardStage("slides");
    Pager::setOnboardStage("slides", "1");
    auto again = presentPager();
    EXPECT_EQ(again->currentPage(), 6);
    EXPECT_EQ(again->allowLastPage, 6);
    auto slides = page<OnboardingV3SlidesViewController>(*again, "slides");
    EXPECT_EQ(slides->currentPage(), 1) << "slide page 1 resumes with only the first two reachable";
    // Two reachable pages, 0 and 1, make a limit of two widths.
    EXPECT_DOUBLE_EQ(slides->scrollLimitEnd, 2 * slides->scrollView->bounds().width());
}

// The order is checked from inside the notification: by the time it is posted, the stage must be
// stored and the checkpoint set. A listener that asks for either then gets the finished state.
TEST_F(OnboardingTest, FinishingRunsTheSequenceInOrder) {
    auto pager = presentPager();
    std::vector<std::string> order;
    auto observer = base::NotificationCenter::defaultCenter().addObserver(
        "CreateAccountOrLoginDoneNotification", nullptr, [&](const base::Notification&) {
            order.push_back("notification:" + Pager::getOnboardStage());
            EXPECT_TRUE(
                CheckPointSupervisor::getSingletonInstance().allCheckPointsReached({"onboardingDone"}));
        });
    fake->clearJournal();
    pager->dismissOnboarding();
    runUntilIdle();
    // One entry exactly, so the notification is posted once.
    EXPECT_EQ(order, std::vector<std::string>{"notification:onboardingDone"});
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("HasOnboarded"));
    bool reported = false;
    // The report may stand among other requests, so the paths are searched for one that starts
    // with "reportevent" and mentions "onboarded".
    for (const auto& path : pathsSent())
        reported =
            reported || (path.rfind("reportevent", 0) == 0 && path.find("onboarded") != std::string::npos);
    EXPECT_TRUE(reported);
    ASSERT_TRUE(pager->waitView);
    EXPECT_TRUE(pager->waitView->superview());
    EXPECT_EQ(root->presentedViewController(), pager) << "it waits for the primary view";

    pager->notifyPageOfActivation({0, 0});
    // The test reports the primary view as loaded itself. That ends the waiting, and the pager may
    // leave.
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(stored("OnboardStage"), "onboardingDone");
}

TEST_F(OnboardingTest, BackFromPrivacyLogsOutOnlyAfterConfirming) {
    Pager::setOnboardStage("privacy");
    auto pager = presentPager();
    auto privacy = page<OnboardingV3PrivacyViewController>(*pager, "privacy");
    EXPECT_EQ(pager->allowFirstPage, 2);
    EXPECT_EQ(pager->allowLastPage, 4);
    fake->clearJournal();

    privacy->backButtonPressed();
    closeHint(*privacy->view(), 0);  // "Cancel"
    advance(1);
    // Cancelling keeps both the page and the account: nothing at all has been sent.
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_TRUE(pathsSent().empty());

    privacy->backButtonPressed();
    closeHint(*privacy->view(), 1);  // "Logout"
    fake->deliverAll();
    advance(1);
    EXPECT_EQ(pager->currentPage(), 1);
    // The range shrinks back to 0..1 along with the log-out, so the privacy page is out of reach
    // until there is an account again.
    EXPECT_EQ(pager->allowFirstPage, 0);
    EXPECT_EQ(pager->allowLastPage, 1);
    EXPECT_EQ(stored("OnboardStage"), "account");
    bool detached = false;
    for (const auto& path : pathsSent())
        detached = detached || path.find("detachaccount") != std::string::npos;
    EXPECT_TRUE(detached);
}

TEST_F(OnboardingTest, TheMusicPageNeedsAnEnabledApp) {
    // The pages' lists show (and count) their rows once the registry's lists have arrived.
    fake->respond("GET", "/Vello/getallprovidertypes/", 200,
                  R"([{"id":46,"uuid":"u-46","displayName":"Spotify","credentialType":12}])", {}, true);
    fake->respond("GET", "/Vello/getproviders/", 200, "[]", {}, true);
    fake->respond("GET", "/Vello/clientidsandscopes", 200, "{}", {}, true);
    base::Settings::setForTesting({{"spotifyClientId", "client-1"}});  // Spotify can be connected
    auto& registry = ProvidersManager::getSingletonInstance();
    // Fetched and delivered before the pager is presented, so that the app pages find their rows
    // when they are built.
    registry.fetchProviders();
    fake->deliverAll();
    runUntilIdle();
    ASSERT_TRUE(registry.providersLoaded());
    Pager::setOnboardStage("music");
    auto pager = presentPager();
    auto images = page<OnboardingV3AppsViewController>(*pager, "images");
    ASSERT_TRUE(images);
    ASSERT_EQ(images->providersView->stackedViews().size(), 2u);  // the photos row and the footer
    EXPECT_EQ(images->providersView->stackedViews()[1], images->footerView);
    EXPECT_TRUE(std::dynamic_pointer_cast<AppsConfigurationActivePhotoCellView>(
        images->providersView->stackedViews()[0]))
        << "during onboarding the photos row carries the mobile-data switch";
    auto music = page<OnboardingV3AppsViewController>(*pager, "music");
    // The argument is the page to go on to, 5 for locations. With no source enabled the move is
    // refused and a hint explains why.
    music->checkAndContinueButtonPressed(5);
    advance(1);
    EXPECT_EQ(pager->currentPage(), 4);
    ASSERT_TRUE(music->hint());
    EXPECT_EQ(music->hint()->message(), "You must enable at least one photo app or music app.");

    // A source switched on widens the range at once; the locations page does not count.
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool("ActivateLocationProvider", true);
    // The defaults are written directly here, so the test posts the update itself; on it the pager
    // works out its range again.
    base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification, nullptr);
    EXPECT_EQ(pager->allowLastPage, 4);
    defaults.setBool("ActivatePhotosProvider", true);
    base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification, nullptr);
    // Location and Photos are both on, yet the count is 1, and only now does the range reach page
    // 6.
    EXPECT_EQ(pager->enabledAppsCount(), 1);
    EXPECT_EQ(pager->allowLastPage, 6);
    music->checkAndContinueButtonPressed(5);
    advance(1);
    EXPECT_EQ(pager->currentPage(), 5);
    EXPECT_EQ(stored("OnboardStage"), "locations");
    defaults.setBool("ActivatePhotosProvider", false);
    defaults.setBool("ActivateLocationProvider", false);

    // With no pictures folder and no service this build can connect, nothing can be asked of the person:
    // the music page lets them on, and says at once which service is out of reach.
    base::Settings::setForTesting({{"spotifyClientId", ""}});
    music->updateServices();
    auto spotify =
        std::dynamic_pointer_cast<AppsConfigurationPassiveCellView>(music->providersView->stackedViews()[0]);
    ASSERT_TRUE(spotify);
    EXPECT_TRUE(spotify->isUnavailable());
    // Goes back to the music page first. The pager was already on page 5, so the check at the end
    // would pass without any move.
    pager->moveToPage(4, false, [] {});
    advance(1);
    EXPECT_TRUE(music->noSourceCanBeHad());
    music->checkAndContinueButtonPressed(5);
    advance(1);
    EXPECT_EQ(pager->currentPage(), 5);
    // Drops the test's client id settings again.
    base::Settings::reload();
}

// A first start as a new person meets it: an account is made, Photos goes on from the pictures folder of the
// person's home, and the pages lead through to the application.
TEST_F(OnboardingTest, AFirstStartMakesAnAccountSwitchesPhotosOnAndReachesTheApplication) {
    const auto home = folder.root() / "home";
    // The folder has to exist for the Photos switch to stay on further down.
    std::filesystem::create_directories(home / "Pictures");
    device::DesktopFolders::setHomeForTesting(home);
    // Starts as somebody without an account, so the account page has one to make.
    Session::current().setLoginState(Session::NoAccountAttached);
    fake->respond(
        "GET", "/Vello/getallprovidertypes/", 200,
        R"([{"id":50,"uuid":"u-50","name":"googlephotos","displayName":"Google Photos","credentialType":2},)"
        R"({"id":46,"uuid":"u-46","name":"spotify","displayName":"Spotify","credentialType":12}])",
        {}, true);
    fake->respond("GET", "/Vello/getproviders/", 200, "[]", {}, true);
    fake->respond("GET", "/Vello/clientidsandscopes", 200, "{}", {}, true);
    fake->respond("GET", "/Vello/detachaccount/", 200, "ok");  // the device's earlier account goes first
    fake->respond("GET", "/Vello/upgradeaccount/", 200, "ACC-2");
    auto& registry = ProvidersManager::getSingletonInstance();
    registry.fetchProviders();
    runUntilIdle();
    ASSERT_TRUE(registry.providersLoaded());

    auto pager = presentPager();
    page<OnboardingV3LandingViewController>(*pager, "splash")->continueButtonPressed();
    advance(1);
    auto account = page<OnboardingV3AccountViewController>(*pager, "account");
    ASSERT_TRUE(account);
    account->email->setText("new@example.com");
    account->password->setText("secret-1");
    // Accepts the terms before the account is asked for.
    account->toggleTermsButtonPressed();
    account->createAccountButtonPressed();
    runUntilIdle();
    advance(6);
    const auto paths = pathsSent();
    // The paths are joined only to show, should the page not change, which requests did go out.
    std::string sent;
    for (const auto& p : paths) sent += p + "\n";
    ASSERT_EQ(pager->currentPage(), 2) << "the account is made; sent:\n" << sent;
    // Reaching page 2 is not enough: the account must have come from an upgrade request.
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(),
                            [](const std::string& p) { return p.rfind("upgradeaccount/", 0) == 0; }));

    page<OnboardingV3PrivacyViewController>(*pager, "privacy")->continueButtonPressed();
    advance(1);
    ASSERT_EQ(pager->currentPage(), 3);
    auto images = page<OnboardingV3AppsViewController>(*pager, "images");
    auto photos =
        std::dynamic_pointer_cast<AppsConfigurationActiveCellView>(images->providersView->stackedViews()[0]);
    ASSERT_TRUE(photos);
    // The switch is set first and its handler called afterwards, which is the order a tap would
    // give.
    photos->onOffSwitch->setOn(true, views::NotAnimated);
    photos->switchChanged();
    runUntilIdle();
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("ActivatePhotosProvider"))
        << "the pictures folder is there";
    EXPECT_TRUE(photos->onOffSwitch->isOn());
    // Each page is told the number of the next: images goes to 4, music to 5, locations to 6.
    images->continueButtonPressed(4);
    advance(1);
    // The call that was refused in the music page test passes here, because Photos is on.
    page<OnboardingV3AppsViewController>(*pager, "music")->checkAndContinueButtonPressed(5);
    advance(1);
    ASSERT_EQ(pager->currentPage(), 5) << "Photos counts as a source";
    page<OnboardingV3AppsViewController>(*pager, "locations")->continueButtonPressed(6);
    advance(1);
    EXPECT_EQ(pager->currentPage(), 6);

    pager->dismissOnboarding();
    runUntilIdle();
    // As in the finishing test, the pager waits until the primary view is reported.
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
    advance(1);
    EXPECT_FALSE(root->presentedViewController()) << "the application is in front";
    EXPECT_EQ(stored("OnboardStage"), "onboardingDone");
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("ActivatePhotosProvider"));
    // SetUp above does not remove this key, so it is switched off here; left on, it would count as
    // an enabled app in a later test.
    base::UserDefaults::standard().setBool("ActivatePhotosProvider", false);
    // Points the home at a folder that is not there, so later tests find no pictures folder.
    device::DesktopFolders::setHomeForTesting("/nonexistent/murvel-test-home");
}

TEST_F(OnboardingTest, SlidesRunTheProgressAndShowEachTooltipOnce) {
    Pager::setOnboardStage("slides");
    auto pager = presentPager();
    // An empty answer, so the slides run without any records.
    fake->respond("GET", "/Vello/query", 200, "[]", {}, true);
    auto slides = page<OnboardingV3SlidesViewController>(*pager, "slides");
    EXPECT_EQ(slides->pageControl->numberOfPages(), 5);
    // Presenting has already let the slides' clock run, so the test measures from here and not
    // from zero.
    const double started = slides->time;
    advance(60);
    EXPECT_NEAR(slides->time - started, 60, 0.15);
    // The bar fills over 120 seconds, so it stands at about half after the first 60.
    EXPECT_NEAR(slides->progressView->progress(), slides->time / 120, 0.01);
    // 60 and 62 more would make at least 122. The time stops at 120 exactly, and the bar is hidden
    // then.
    advance(62);
    EXPECT_DOUBLE_EQ(slides->time, 120);
    EXPECT_EQ(slides->progressView->alpha(), 0);

    // A slide's tooltip hides no icon, and each of its pointers points at a part of the picture close by;
    // checked while the slide is in view (one left behind keeps its turn and its raised tooltip).
    auto checkTooltip = [&](int n) {
        SCOPED_TRACE(n);
        auto& slide = *slides->sortedPages[static_cast<size_t>(n)];
        auto hint = std::dynamic_pointer_cast<HintBoxView>(
            slide.viewWithTag(OnboardingV3SlidesViewController::SlideTooltipTag));
        ASSERT_TRUE(hint);
        auto& picture = *slide.viewWithTag(OnboardingV3SlidesViewController::SlidePictureTag);
        const views::View* icon = nullptr;
        // Walks the whole picture and keeps the last image view it meets as the icon.
        std::function<void(const views::View&)> find = [&](const views::View& v) {
            for (const auto& sub : v.subviews()) {
                if (dynamic_cast<const views::ImageView*>(sub.get())) icon = sub.get();
                find(*sub);
            }
        };
        find(picture);
        ASSERT_TRUE(icon);
        // Everything is converted to the slide's coordinates first; rectangles of different views
        // could not be compared otherwise.
        gfx::Rect box = hint->boxView()->convertRectTo(hint->boxView()->bounds(), &slide);
        EXPECT_FALSE(box.intersects(icon->convertRectTo(icon->bounds(), &slide)));
        for (bool up : {true, false}) {
            double position = up ? hint->topPointerPosition() : hint->bottomPointerPosition();
            if (position == HintBoxView::NoPointer) continue;
            // The position is a fraction of the box's width without 35 at either end. A box at x
            // 20 and 270 wide with position 0.5 gives 20 + 35 + 100 = 155, its middle.
            const double x = box.x() + 35 + position * (box.width() - 70);
            // The pointer's tip stands 14 outside the box, above it or below it.
            const double tip = up ? box.y() - 14 : box.maxY() + 14;
            bool pointsAtSomething = false;
            for (const auto& part : picture.subviews()) {
                gfx::Rect r = part->convertRectTo(part->bounds(), &slide);
                // The distance from the tip to the near edge of a part. With the box at y 300 the
                // upper tip is at 286: a part ending at 276 leaves 10 and counts, one ending at
                // 290 gives -4 and does not. More than 20 is too far off.
                double gap = up ? tip - r.maxY() : r.y() - tip;
                if (x >= r.x() && x <= r.maxX() && gap >= 0 && gap <= 20) pointsAtSomething = true;
            }
            EXPECT_TRUE(pointsAtSomething) << (up ? "top" : "bottom") << " pointer at x " << x;
        }
    };

    slides->noButtonPressed();
    // Long enough for the new page to be current, but the movement is still going on, so the
    // tooltip has to wait.
    advance(0.4);
    EXPECT_EQ(slides->currentPage(), 2);
    EXPECT_FALSE(slides->tooltipShown(2)) << "not while moving";
    advance(1);
    EXPECT_TRUE(slides->tooltipShown(2));
    EXPECT_TRUE(slides->sortedPages[2]->viewWithTag(OnboardingV3SlidesViewController::SlideTooltipTag));
    EXPECT_EQ(stored("OnboardStage-slides"), "2");
    checkTooltip(2);
    // The dots stand for slide pages 2 to 6, so dot 1 leads to page 3. Pages 0 and 1 have no dot
    // of their own.
    for (int dot : {1, 2, 3}) {
        slides->pageChanged(dot);
        advance(1);
        EXPECT_EQ(slides->currentPage(), dot + 2);
        EXPECT_TRUE(slides->tooltipShown(dot + 2));
        checkTooltip(dot + 2);
    }
}

TEST_F(OnboardingTest, TheDoneScreenWaitsForFiveRecords) {
    Pager::setOnboardStage("slides");
    auto pager = presentPager();
    auto slides = page<OnboardingV3SlidesViewController>(*pager, "slides");
    std::shared_ptr<OnboardingSlidesDoneViewController> done;
    // The done screen is a child controller of the slides and is found by its class.
    for (const auto& child : slides->children())
        if (auto d = std::dynamic_pointer_cast<OnboardingSlidesDoneViewController>(child)) done = d;
    ASSERT_TRUE(done);
    // Content type 1 is the waiting state; it becomes 2 once enough records have come.
    EXPECT_EQ(done->contentType, 1);
    // Builds a list of records that carry nothing but an id: items(2) gives [{"id":1},{"id":2}].
    auto items = [](int count) {
        std::string body = "[";
        for (int i = 0; i < count; ++i)
            body += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i + 1) + "}";
        return body + "]";
    };
    fake->respond("GET", "/Vello/query", 200, items(4));
    // Time has to pass before the question is sent, and only then is there an answer to deliver.
    advance(5.5);
    fake->deliverAll();
    advance(1);
    EXPECT_EQ(done->contentType, 1) << "four records are not enough";
    // The screen goes on asking after an answer that was too short. Another 5 seconds bring the
    // next query, which now gets five records.
    fake->respond("GET", "/Vello/query", 200, items(5));
    advance(5);
    fake->deliverAll();
    advance(1);
    EXPECT_EQ(done->contentType, 2);
}

}  // namespace
}  // namespace murvel::test
