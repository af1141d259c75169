// The help screen: the folding tutorial list, the button looks, the versions, the tutorial video overlay
// (playback, pause and resume, the device's turns, closing), restarting the first-use hints through the
// confirmation, the error report mail, and the side menu's way in.
#include <gtest/gtest.h>

#include <numbers>

#include "ShellFixture.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"
#include "device/MailComposer.h"
#include "model/HTMLColor.h"
#include "shell/ApplicationHints.h"
#include "shell/MainStoryboard.h"
#include "shell/MenuViewController.h"
#include "shell/MurvelRevealViewController.h"
#include "shell/help/HelpConfirmTooltipsViewController.h"
#include "shell/help/HelpViewButton.h"
#include "shell/help/HelpViewController.h"
#include "shell/help/MurvelWebPageViewController.h"
#include "support/FakeTransport.h"
#include "support/TempAppFolder.h"
#include "ui/MurvelWaitView.h"
#include "ui/VideoView.h"
#include "views/ActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Storyboard.h"

namespace murvel::test {
namespace {

using device::DeviceOrientation;
using device::DeviceOrientationSource;

// Puts a fake backend, five video addresses and cleared recordings in place, but leaves opening
// the screen to the test. A test can therefore change answers, settings or stored hints first and
// then call open(), which builds a new screen from the storyboard on that state.
class HelpScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The fake transport is installed before the backend address is loaded and before a screen
        // exists. Requests without an answer of their own get 503; only the version request is
        // answered here, with the 7.3.1 that the version test looks for.
        installation_ = fake->installAsDefault();
        fake->setFallback(support::FakeTransport::answer(503));
        fake->respond("GET", "/Vello/version", 200, "7.3.1");
        BackendURL::load("https://a.example:8443/Vello/");
        // The addresses are numbered from 0 like the play buttons, so a played address tells which
        // button led to it: playButtons()[1] must play 1.mp4.
        base::Settings::setForTesting(
            {{"tutorialVideoURLs",
              base::Array{"https://m.example/0.mp4", "https://m.example/1.mp4", "https://m.example/2.mp4",
                          "https://m.example/3.mp4", "https://m.example/4.mp4"}}});
        device::AnalyticsClient::clearRecordedCalls();
        device::MailComposer::clearRecordedMessages();
        DeviceOrientationSource::reset();
        views::Storyboard::clearRegistry();
        HelpViewController::registerScenes();
    }
    // The screen is released while the fake transport and the test settings are still there. After
    // it the process-wide state is put back, so that orientation, mail, scenes, settings and
    // backend address do not leak into the next test.
    void TearDown() override {
        help.reset();
        DeviceOrientationSource::reset();
        device::MailComposer::setCanSendMailForTesting(std::nullopt);
        views::Storyboard::clearRegistry();
        base::Settings::reload();
        BackendURL::load("");
        installation_.reset();
        ShellTest::TearDown();
    }
    void open() {
        help = std::dynamic_pointer_cast<HelpViewController>(
            views::Storyboard(HelpViewController::StoryboardName).instantiateInitial());
        ASSERT_TRUE(help);
        show(help);
        advance(1);
    }
    // The mean over the buttons is 0 or 1 only when they agree: with five buttons and one still
    // hidden it would be 0.8.
    double playAlpha() const {
        double sum = 0;
        for (auto& button : help->playButtons()) sum += button->alpha();
        return sum / HelpViewController::VideoCount;
    }
    // The state the fold shows: constraint priority, header arrow, play buttons' alpha, the lower part's top.
    std::tuple<double, int, double, double> foldState() const {
        // Packed in one tuple so that two states can be compared with a single ==; the tests pick
        // entries by this order.
        return {help->hideVideosConstraint()->priority(), help->waysToUseMurvelButton()->leftSymbolType(),
                playAlpha(), help->showIntroScreensButton()->superview()->frame().minY()};
    }
    // A player the test moves through its states.
    std::shared_ptr<device::VideoPlayer> scriptPlayer() {
        // The factory hands out the same player for any address and notes the address when it is
        // asked. Since it is set on the video view, this must be called after a video button was
        // pressed, and before the zoom ends and the player is requested.
        auto player = std::make_shared<device::VideoPlayer>("");
        help->videoView()->setPlayerFactory([this, player](const std::string& url) {
            playedURLs.push_back(url);
            return player;
        });
        return player;
    }
    // Reduces the recorded analytics to the views that were tracked, in order. A call counts if
    // its kind is "track", its name is "View" and its value is a dictionary; Name "video" with
    // Subview "find a photo" becomes "video/find a photo", and without a Subview the name stands
    // alone.
    std::vector<std::string> trackedViews() const {
        std::vector<std::string> views;
        for (const auto& call : device::AnalyticsClient::recordedCalls()) {
            if (call.kind != "track" || call.name != "View" || !call.value.isDictionary()) continue;
            const auto& properties = call.value.dictionary();
            std::string line = properties.getString("Name") ? std::string(*properties.getString("Name")) : "";
            if (auto subview = properties.getString("Subview")) line += "/" + std::string(*subview);
            views.push_back(line);
        }
        return views;
    }

    support::TempAppFolderScope folder;
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    std::shared_ptr<HelpViewController> help;
    std::vector<std::string> playedURLs;

private:
    // Held for the length of a test and released in TearDown, before the base class cleans up.
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

TEST_F(HelpScreenTest, OpensFoldedAndFoldingOpenAndShutTwiceEndsWhereItBegan) {
    open();
    const auto folded = foldState();
    EXPECT_EQ(std::get<0>(folded), 750);
    EXPECT_EQ(std::get<1>(folded), 1);
    EXPECT_EQ(std::get<2>(folded), 0);

    help->toggleVideos();
    advance(0.5);
    const auto unfolded = foldState();
    EXPECT_EQ(std::get<0>(unfolded), 250);
    EXPECT_EQ(std::get<1>(unfolded), 2);
    EXPECT_EQ(std::get<2>(unfolded), 1);
    // The lower part must have moved down by more than 5 * 46 = 230 points, so revealing the
    // buttons without moving what lies below them would fail.
    EXPECT_GT(std::get<3>(unfolded), std::get<3>(folded) + 5 * 46) << "the rest of the page makes room";

    // Three more turns shut, open and shut the list, so with the first one it was opened and shut
    // twice. The comparison after the loop is exact, which leaves no room for a constraint or
    // alpha that drifts from turn to turn.
    for (int i = 0; i < 3; ++i) {
        help->toggleVideos();
        advance(0.5);
    }
    EXPECT_EQ(foldState(), folded);
    // Folding is not tracked as a view; the single entry comes from opening the screen.
    EXPECT_EQ(trackedViews(), std::vector<std::string>{"help"});
}

TEST_F(HelpScreenTest, ButtonsTakeTheirSchemesAndSymbols) {
    open();
    auto color = [](const char* hex) { return *HTMLColor::colorWithHTMLColor(hex); };
    struct Case {
        std::shared_ptr<HelpViewButton> button;
        gfx::Color border, background, title;
        int left, right;
    };
    // Symbol type 0 means no symbol, and its view must then be hidden. The left 1 of
    // waysToUseMurvelButton is the arrow of the folded list, which becomes 2 on unfolding, so the
    // table holds only for a freshly opened screen.
    const Case cases[] = {
        {help->restartTooltipsButton(), color("36314c"), color("36314c"), gfx::Color::white(), 0, 1},
        {help->showIntroScreensButton(), color("36314c"), color("36314c"), gfx::Color::white(), 0, 0},
        {help->waysToUseMurvelButton(), color("D33868"), color("D33868"), gfx::Color::white(), 1, 3},
        {help->playButtons()[0], color("D33868"), gfx::Color::white(), color("D33868"), 0, 2},
        {help->errorReportButton(), color("36314c"), gfx::Color::white(), color("36314c"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.button->titleForState(views::ControlState::Normal));
        c.button->layoutIfNeeded();
        EXPECT_EQ(c.button->layer()->borderColor(), c.border);
        EXPECT_EQ(c.button->backgroundColor(), c.background);
        EXPECT_EQ(c.button->titleColorForState(views::ControlState::Normal), c.title);
        EXPECT_EQ(c.button->layer()->cornerRadius(), 6);
        EXPECT_EQ(c.button->layer()->borderWidth(), 2);
        EXPECT_EQ(c.button->leftSymbolType(), c.left);
        EXPECT_EQ(c.button->rightSymbolType(), c.right);
        EXPECT_EQ(c.button->leftSymbolView()->isHidden(), c.left == 0);
        EXPECT_EQ(c.button->rightSymbolView()->isHidden(), c.right == 0);
    }
    // The play symbol's frame, and the turned arrow keeps its frame's centre.
    auto play = help->playButtons()[0];
    // The play symbol is a 22 point square, centred vertically, whose right edge lies 12 points
    // inside the button: w - 34 + 22 = w - 12.
    const double w = play->bounds().width(), h = play->bounds().height();
    EXPECT_EQ(play->rightSymbolView()->frame(), (gfx::Rect{w - 34, (h - 22) / 2, 22, 22}));
    auto restart = help->restartTooltipsButton();
    const double rw = restart->bounds().width(), rh = restart->bounds().height();
    // Only the centre is compared, as turning the arrow about its centre changes its outline but
    // not that point. It lies at x = rw - 24 + 5 = rw - 19 and y = (rh - 14) / 2 + 8, one point
    // below the middle.
    EXPECT_EQ(restart->rightSymbolView()->center(), (gfx::Rect{rw - 24, (rh - 14) / 2, 10, 16}.center()));

    // A finger on a button shows the faint highlight; lifting it fades it away.
    play->sendActionsForControlEvents(views::ControlEvent::TouchDown);
    advance(0.2);
    EXPECT_DOUBLE_EQ(play->highlightView()->alpha(), 0.1);
    play->sendActionsForControlEvents(views::ControlEvent::TouchUpOutside);
    advance(0.2);
    EXPECT_EQ(play->highlightView()->alpha(), 0);
}

TEST_F(HelpScreenTest, TheVersionLabelNamesClientAndBackendAndStaysEmptyWhenTheBackendCannotSay) {
    open();
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(help->versionLabel()->text().rfind("Client ", 0), 0u) << help->versionLabel()->text();
    EXPECT_NE(help->versionLabel()->text().find(" Backend 7.3.1"), std::string::npos);

    // The new answer must be set before the screen is opened again, because the version is asked
    // for by the new screen. When the backend fails, the label drops the client part as well.
    fake->respond("GET", "/Vello/version", 500, "");
    help.reset();
    open();
    EXPECT_EQ(help->versionLabel()->text(), "");
}

TEST_F(HelpScreenTest, AVideoZoomsOutOfItsButtonPlaysPausesAndCloses) {
    open();
    help->toggleVideos();
    advance(0.5);
    auto button = help->playButtons()[1];
    help->murvelVideoButtonPressed(button.get());
    EXPECT_EQ(trackedViews().back(), "video/find a photo");
    const double W = help->view()->bounds().width();
    // The video is 16:9 with 10 points free on both sides, its height rounded up: a 390 point wide
    // view would give 380 * 9 / 16 = 213.75, so 214. Its centre sits 40 points above the middle of
    // the view.
    const double height = std::ceil((W - 20) * 9 / 16);
    EXPECT_EQ(help->videoRect(),
              (gfx::Rect{10, help->view()->bounds().midY() - 40 - height / 2, W - 20, height}));
    // The presentation layer holds what is on screen at this moment, so the start of the zoom is
    // visible there and not in the zoom view's own frame.
    EXPECT_EQ(help->zoomView()->layer()->presentation().bounds.size, button->bounds().size)
        << "grows from the button";
    EXPECT_EQ(help->closeVideoButton()->frame(), (gfx::Rect{W - 60, 10, 50, 50}));
    EXPECT_EQ(help->videoView()->alpha(), 0);
    // The video view exists by now but has not asked for a player yet; the address is noted during
    // the next 0.3 s.
    auto player = scriptPlayer();

    advance(0.3);
    EXPECT_EQ(help->zoomView()->frame(), help->videoRect());
    EXPECT_EQ(playedURLs, std::vector<std::string>{"https://m.example/1.mp4"});
    EXPECT_TRUE(help->isPlayingVideo());
    EXPECT_TRUE(help->prefersStatusBarHidden());
    // The wait view covers the time between the end of the zoom and real playback. The player is
    // moved to ready and then to playing before the wait view is expected to be gone.
    ASSERT_TRUE(help->waitView());
    player->setStatus(device::PlayerStatus::readyToPlay);
    player->setTimeControlStatus(device::TimeControlStatus::playing);
    EXPECT_FALSE(help->waitView()) << "playback started";
    advance(0.8);
    EXPECT_EQ(help->zoomView()->alpha(), 0);

    help->tappedOnVideo();
    EXPECT_FALSE(help->isPlayingVideo());
    EXPECT_EQ(help->stateIcon()->image(), gfx::Image::imageNamed("VideoPauseButton"));
    EXPECT_EQ(help->stateIcon()->center(), help->videoCenter());
    // Kept aside because stateIcon() shows the play picture after the next tap. Both the icon for
    // pausing and the one for resuming must have left the screen half a second later.
    auto pauseIcon = help->stateIcon();
    help->tappedOnVideo();
    EXPECT_TRUE(help->isPlayingVideo());
    EXPECT_EQ(help->stateIcon()->image(), gfx::Image::imageNamed("VideoPlayButton"));
    advance(0.5);
    EXPECT_EQ(pauseIcon->superview(), nullptr);
    EXPECT_EQ(help->stateIcon()->superview(), nullptr);

    // Closing clears videoView() at once, while the view itself stays on screen to fade. This
    // pointer keeps it reachable so its removal can be checked.
    auto video = help->videoView();
    help->closeVideoButtonPressed();
    EXPECT_FALSE(help->isPlayingVideo());
    EXPECT_FALSE(help->videoView());
    EXPECT_EQ(video->superview(), help->view()) << "fading out";
    advance(0.5);
    EXPECT_EQ(video->superview(), nullptr);
}

TEST_F(HelpScreenTest, TheOverlayFollowsTheDeviceButNotFaceUp) {
    open();
    // No button is passed here, so the overlay must also open without a sender. The 1.2 s that
    // follow let the opening animations end, so the portrait frame taken afterwards is the settled
    // one.
    help->murvelVideoButtonPressed(nullptr);
    scriptPlayer();
    advance(1.2);
    auto video = help->videoView();
    const gfx::Rect portrait = video->frame();
    const gfx::Rect screen = help->view()->bounds();

    DeviceOrientationSource::turn(DeviceOrientation::FaceUp);
    advance(0.3);
    EXPECT_EQ(help->currentOrientation(), DeviceOrientation::Portrait);
    EXPECT_EQ(video->frame(), portrait);

    DeviceOrientationSource::turn(DeviceOrientation::LandscapeLeft);
    advance(0.3);
    // Width and height are swapped on the bounds, which the turn does not affect, and the video is
    // centred on the whole view rather than 40 points above the middle.
    EXPECT_EQ(video->bounds().size, (gfx::Size{screen.height(), screen.width()}));
    EXPECT_EQ(video->center(), screen.center());
    // In a rotation matrix b is the sine of the angle: 1 at +90 degrees, -1 at -90. The small
    // tolerance absorbs the rounding of pi.
    EXPECT_NEAR(video->layer()->affineTransform().b, 1, 1e-9) << "turned +90 degrees";
    // The button stays at the top right as seen by someone holding the device. With the picture
    // turned by +90 degrees that is the view's bottom right corner, and with -90 degrees its top
    // left.
    EXPECT_EQ(help->closeVideoButton()->frame(),
              (gfx::Rect{screen.width() - 60, screen.height() - 60, 50, 50}));

    DeviceOrientationSource::turn(DeviceOrientation::LandscapeRight);
    advance(0.3);
    EXPECT_NEAR(video->layer()->affineTransform().b, -1, 1e-9);
    EXPECT_EQ(help->closeVideoButton()->frame(), (gfx::Rect{10, 10, 50, 50}));

    // Portrait follows face down without any time between them. The frame must then equal the
    // first one, so neither the turn nor the swapped size may remain.
    DeviceOrientationSource::turn(DeviceOrientation::FaceDown);
    DeviceOrientationSource::turn(DeviceOrientation::Portrait);
    advance(0.3);
    EXPECT_EQ(video->frame(), portrait);
    EXPECT_EQ(video->layer()->cornerRadius(), 3);
    EXPECT_EQ(help->closeVideoButton()->frame(), (gfx::Rect{screen.width() - 60, 10, 50, 50}));
}

TEST_F(HelpScreenTest, RestartingTheHintsThroughTheConfirmationStoresAnEmptyDoneState) {
    auto& defaults = base::UserDefaults::standard();
    // The done hint is stored before the singleton is reset, as the first round expects the
    // singleton to know it as done.
    defaults.setObject(ApplicationHints::DoneKey, base::Value(base::Dictionary{{"LongPressHint", "done"}}));
    ApplicationHints::getSingletonInstance().resetForTesting();
    open();
    // "No" has to come first: it must leave the hint done, which can be seen only while nothing
    // has been cleared. "Yes" then clears it, so isHintDone is expected to be the opposite of the
    // answer.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        help->restartAllHintsButtonPressed();
        advance(1);
        auto confirm =
            std::dynamic_pointer_cast<HelpConfirmTooltipsViewController>(help->presentedViewController());
        ASSERT_TRUE(confirm);
        if (yes)
            confirm->YesButtonPressed();
        else
            confirm->NoButtonPressed();
        advance(1);
        EXPECT_FALSE(help->presentedViewController());
        EXPECT_EQ(ApplicationHints::getSingletonInstance().isHintDone("LongPressHint"), !yes);
    }
    // The key must still be there with an empty dictionary; removing it would fail the check
    // before this one on its contents.
    auto stored = defaults.dictionaryForKey(ApplicationHints::DoneKey);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
    ApplicationHints::getSingletonInstance().resetForTesting();
}

TEST_F(HelpScreenTest, TheErrorReportIsAMailOnlyWhereMailCanBeSent) {
    open();
    // The report shows itself as a notification whose sender is the mail composer. Collecting the
    // senders lets the test count the reports and read the message.
    std::vector<std::shared_ptr<device::MailComposer>> composed;
    auto observer = base::NotificationCenter::defaultCenter().addObserver(
        ErrorReporter::PresentErrorViewController, nullptr,
        [&](const base::Notification& n) { composed.push_back(n.senderAs<device::MailComposer>()); });
    device::MailComposer::setCanSendMailForTesting(false);
    help->sendErrorReport();
    // Queued work is run before counting, so an empty list means that no report came, not that it
    // is still on its way.
    runUntilIdle();
    EXPECT_TRUE(composed.empty());

    device::MailComposer::setCanSendMailForTesting(true);
    help->sendErrorReport();
    runUntilIdle();
    // A fatal check, because the lines below index the list and go through its pointer.
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_TRUE(composed[0]);
    EXPECT_NE(composed[0]->message().body.find("Write a message\u2026"), std::string::npos);
    EXPECT_EQ(composed[0]->message().subject, ErrorReporter::reportSubject());
}

TEST_F(HelpScreenTest, TheWebPageOpensFreshOverHttpsOnlyAndStopsWaitingEitherWay) {
    open();
    EXPECT_FALSE(help->webPageButton()) << "no page in the settings, no button";
    fake->respond("GET", "/help/page", 200, "<html><body><h1>Help</h1></body></html>");
    // The button depends on the settings, so each round sets the address first and then builds a
    // new screen. Both addresses end in the same path, for which the fake has an answer, so the
    // scheme alone makes the difference.
    for (const char* address : {"https://h.example/help/page", "http://h.example/help/page"}) {
        SCOPED_TRACE(address);
        base::Settings::setForTesting({{"helpWebPageURL", address}});
        help.reset();
        open();
        ASSERT_TRUE(help->webPageButton());
        help->webPageButton()->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
        advance(1);
        auto page = std::dynamic_pointer_cast<MurvelWebPageViewController>(help->presentedViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->showUrl, address);
        EXPECT_EQ(page->preferredStatusBarStyle(), views::StatusBarStyle::LightContent);
        EXPECT_FALSE(page->activityIndicator()->isAnimating());
        // Compares two truths: the page has a height exactly when the address is https. The
        // indicator must have stopped in either case.
        EXPECT_EQ(page->webView()->pageHeight() > 0, std::string(address).starts_with("https"));
    }
    // One request for two rounds shows that the http address never reached the transport.
    auto fetched = fake->requests("GET", "/help/page");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].timeout, MurvelWebPageViewController::TimeOut);
}

TEST_F(HelpScreenTest, TheSideMenuSlidesTheHelpScreenInOverEverything) {
    // SetUp registers only the help scenes, while this test starts from the main storyboard.
    MainStoryboard::registerScenes();
    auto outer = std::dynamic_pointer_cast<KpRevealViewController>(
        views::Storyboard(MainStoryboard::Name).instantiateInitial());
    ASSERT_TRUE(outer);
    show(outer);
    advance(1);
    // Two containers are nested: the front of the outer one is the inner one, whose rear is the
    // menu. The segue starts in the menu but places the help screen behind the outer front, which
    // moves to the far right and so takes the inner container along.
    auto inner = std::dynamic_pointer_cast<MurvelRevealViewController>(outer->frontViewController());
    auto menu = std::dynamic_pointer_cast<MenuViewController>(inner->rearViewController());
    ASSERT_TRUE(menu);
    menu->performSegue(HelpViewController::MenuSegue, nullptr);
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HelpViewController>(outer->rearViewController()));
    EXPECT_EQ(outer->frontViewPosition(), KpFrontRightFar);
}

}  // namespace
}  // namespace murvel::test
