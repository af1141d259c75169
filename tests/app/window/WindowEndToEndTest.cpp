// The application as a person uses it: `murvel --window` in a private X server, driven by real pointer,
// wheel and key events through XTEST, against the local backend with its sample archive, and judged by the
// window's pixels. These catch what driving the views directly cannot: the input path from the desktop, the
// life cycle, and what is on screen. Skipped when no X server can be started here.
#include <gtest/gtest.h>

#if defined(MURVEL_APP_BINARY)
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "WindowSession.h"
#include "gfx/Image.h"
#include "support/SourceTree.h"
#include "support/TempAppFolder.h"

using namespace std::chrono_literals;

namespace {

using namespace xtest::spots;
constexpr int HintCloseX = 333;
constexpr int HintCloseY = 381;

// Where things are in the window (points; the window runs at one pixel per point).
constexpr int ContentTop = 200;     // below the top bars
constexpr int TopBarBottom = 100;   // the status plate and the top bar
constexpr int ContentBottom = 740;  // above the bottom bar
// Where only the feed's cards move (below the top bars at their tallest, above the bottom bar).
constexpr int ScrollBandTop = 240;
constexpr int ScrollBandBottom = 720;
// The side menu's entries, the account screen's PIN row and its "Lock now", the first pinmark of the list,
// and the PIN keypad's "1" with the steps to the next column and row.
constexpr int MenuX = 168;
constexpr int MenuAccountY = 174;
constexpr int MenuPinmarksY = 398;
constexpr int PinSwitchX = 344;
constexpr int PinSwitchY = 335;
constexpr int PinRowTop = 303;
constexpr int LockNowX = 285;
constexpr int LockNowY = 399;
constexpr int FirstPinmarkX = 195;
constexpr int FirstPinmarkY = 226;
constexpr int PinKeyX = 91;
constexpr int PinKeyY = 410;
constexpr int PinKeyStepX = 104;
constexpr int PinKeyStepY = 92;

// The onboarding pages of a first start: the welcome page's "Get started", the account page's fields, its
// terms circle and "Create account", the privacy page's "Continue", the Photos switch of the photos page,
// and the apps pages' "Continue".
constexpr int GetStartedY = 765;
constexpr int LowerHalfY = 620;
constexpr int EmailY = 249;
constexpr int PasswordY = 311;
constexpr int TermsX = 42;
constexpr int TermsY = 370;
constexpr int CreateAccountY = 438;
constexpr int PrivacyContinueY = 753;
constexpr int PhotosSwitchX = 344;
constexpr int PhotosSwitchY = 495;
constexpr int AppsContinueX = 293;
constexpr int AppsContinueY = 793;
// The slides' main button (the loading page's "Continue", "No, thanks", "Start exploring") and "Skip".
constexpr int SlideButtonY = 740;
constexpr int SkipX = 340;
constexpr int SkipY = 792;

class WindowEndToEndTest : public ::testing::Test {
protected:
    // A first start instead of a device that has been set up (set before SetUp).
    bool firstStart = false;

    void SetUp() override {
        xtest::WindowSession::Options options;
        options.firstStart = firstStart;
        options.binary = MURVEL_APP_BINARY;
        options.sourceDir = support::sourceTree();
        options.folder = folder.root();
        options.width = Width;
        options.height = Height;
        std::string problem;
        session = xtest::WindowSession::start(options, problem);
        if (!session) GTEST_SKIP() << "no X server: " << problem;
        ASSERT_TRUE(session->waitForWindow()) << "no window; the application said:\n" << session->errors();
        ASSERT_EQ(session->display().windowWidth(), Width);
        ASSERT_EQ(session->display().windowHeight(), Height);
    }

    void TearDown() override {
        if (HasFailure() && session) {
            std::fprintf(stderr, "The application said:\n%s\n", session->errors().c_str());
            std::fprintf(stderr, "The end of its frame log:\n%s\n", session->frameLogTail(40).c_str());
            std::fprintf(stderr, "The backend was asked:\n%s\n", session->commandsAsked().c_str());
        }
        session.reset();
    }

    // Input (in window points, which are pixels here).
    void tap(int x, int y) { session->tap(x, y); }
    void drag(int fromY, int toY, std::chrono::milliseconds duration, int steps = 20) {
        session->drag(FeedX, fromY, toY, duration, steps);
    }

    // The window once the application has handled every input sent so far and has fallen quiet after it
    // (and after frame log line `since`): nothing left to draw, animate or lift.
    xtest::Picture quiet(size_t since = 0) {
        EXPECT_TRUE(session->quiet(since)) << "the window did not fall quiet";
        return session->display().capture();
    }

    // The window once no frame has come for `calm`: the cards' pictures arrive from the content store after
    // the cards, with no input, so a window fallen quiet may still change (a few rounds at the most).
    xtest::Picture settled(std::chrono::seconds calm = 3s) {
        for (int round = 0; round < 10; ++round) {
            size_t lines = session->frameLog().lines().size();
            if (!session->waitUntil([&] { return session->frameLog().lines().size() > lines; }, calm)) break;
            // (The lines that came count: the first may itself say the window fell quiet again, after a turn
            // that drew nothing, and no other line follows it.)
            quiet(lines ? lines - 1 : 0);
        }
        return session->display().capture();
    }

    // The window once `shows` holds for it (looked at after each frame), and it has fallen quiet since.
    xtest::Picture showing(const std::function<bool(const xtest::Picture&)>& shows, const char* what,
                           std::chrono::seconds limit = 60s) {
        size_t seen = 0;
        bool ok = session->waitUntil(
            [&] {
                seen = session->frameLog().lines().size();
                auto picture = session->display().capture();
                return !picture.empty() && shows(picture);
            },
            limit);
        EXPECT_TRUE(ok) << "the window never showed " << what;
        return quiet(seen ? seen - 1 : 0);
    }

    // The window once it differs from `before` below its top rows and has stopped moving there: several
    // frames drawn in a row changed nothing, or the window has fallen quiet. For screens whose progress bar
    // along the top never lets the window fall quiet. (Two looks with no frame between them say nothing, and
    // one frame alike may come between the steps of an animation: a page still arriving would pass for one at
    // rest, and a tap sent then may land where the page is passing or be refused while it moves.)
    xtest::Picture changedFrom(const xtest::Picture& before, const char* what,
                               std::chrono::seconds limit = 60s) {
        constexpr int Below = 8;
        constexpr std::uint64_t StillFrames = 6;
        xtest::Picture last, now;
        std::uint64_t lastFrame = 0, still = 0;
        bool ok = session->waitUntil(
            [&] {
                // (Only once the application has handled every input sent: until then an idle line or frames
                // alike say nothing of what the input will do.)
                if (!session->inputsHandled()) return false;
                const bool resting = session->quietNow();
                const std::uint64_t frame = session->frameLog().frames();
                now = session->display().capture();
                if (now.empty()) return false;
                if (last.empty() || xtest::differs(last, now, 0, Below, Width, Height)) {
                    last = now;
                    still = 0;
                } else if (frame > lastFrame) {
                    still += frame - lastFrame;
                }
                lastFrame = frame;
                return (resting || still >= StillFrames) &&
                       (before.empty() || xtest::differs(before, now, 0, Below, Width, Height));
            },
            limit);
        EXPECT_TRUE(ok) << "the window never showed " << what;
        return now;
    }

    // Taps (x, y) until the window changes from `before`, then the window once it has stopped moving. A page
    // still arriving may not take a tap on a loaded machine; the tap is sent again only once the application
    // has taken the last one and drawn a second's frames (or fallen quiet) after it with nothing changed: a
    // tap sent again while the first is still on its way would land on the page the first one led to.
    xtest::Picture tapUntilChanged(int x, int y, const xtest::Picture& before, const char* what) {
        auto changed = [&] {
            return xtest::differs(before, session->display().capture(), 0, 8, Width, Height);
        };
        auto ignored = [&] {
            const size_t up = session->lastUpLine();
            if (up == std::string::npos) return false;
            if (session->frameLog().quietAfter(up)) return true;
            const auto& lines = session->frameLog().lines();
            return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(up) + 1, lines.end(),
                                 [](const xtest::FrameLogLine& line) { return line.kind == "frame"; }) >= 60;
        };
        for (int attempt = 0; attempt < 8; ++attempt) {
            tap(x, y);
            if (!session->waitUntil([&] { return changed() || ignored(); }, 120s)) break;
            if (!changed()) continue;
            // (A button's highlight alone comes and goes: what counts is a window at rest that differs.)
            auto after = changedFrom({}, what);
            if (xtest::differs(before, after, 0, 8, Width, Height)) return after;
        }
        ADD_FAILURE() << "the window never showed " << what;
        return session->display().capture();
    }

    // With MURVEL_WINDOW_PICTURES=DIR set, keeps `picture` as DIR/<test>-<name>.png (to see what a test saw).
    static void keep(const xtest::Picture& picture, const std::string& name) {
        const char* dir = std::getenv("MURVEL_WINDOW_PICTURES");
        if (!dir || picture.empty()) return;
        auto image = gfx::Image::create(picture.width, picture.height);
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < picture.height; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
            for (int x = 0; x < picture.width; ++x) row[x] = picture.at(x, y) | 0xFF000000u;
        }
        cairo_surface_mark_dirty(surface);
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        image->writePng(std::filesystem::path(dir) /
                        (std::string(info ? info->name() : "test") + "-" + name + ".png"));
    }

    // Cards, not the grey shapes that stand for them while the feed loads: something in full colour (a
    // card's icon, a face of the contacts strip) between the top bars and the bottom bar.
    static bool showsCards(const xtest::Picture& picture) {
        for (int y = ContentTop; y < ContentBottom; y += 2) {
            for (int x = 0; x < Width - 80; x += 2) {
                std::uint32_t p = picture.at(x, y);
                int r = static_cast<int>(p >> 16) & 0xFF, g = static_cast<int>(p >> 8) & 0xFF,
                    b = static_cast<int>(p) & 0xFF;
                if (std::max({r, g, b}) > 160 && std::max({r, g, b}) - std::min({r, g, b}) > 100) return true;
            }
        }
        return false;
    }

    // The first-use hint (the crimson box over the first screen) is shown: crimson at two places of the box
    // far apart (one crimson disc of the timeline's may lie under either).
    static bool hintShown(const xtest::Picture& picture) {
        auto crimson = [&](int x, int y) {
            std::uint32_t p = picture.at(x, y);
            return (p >> 16) > 0xB0 && ((p >> 8) & 0xFF) < 0x70;
        };
        return crimson(HintCloseX - 40, HintCloseY + 30) && crimson(HintCloseX - 280, HintCloseY - 10);
    }

    // The first screen once its first-use hint is closed, as a person closes it.
    xtest::Picture startScreen() {
        auto start = showing(hintShown, "the first-use hint");
        EXPECT_TRUE(hintShown(start)) << "the first-use hint went by itself";
        keep(start, "start");
        tap(HintCloseX, HintCloseY);
        start = quiet();
        EXPECT_FALSE(hintShown(start)) << "the first-use hint did not close";
        return start;
    }

    // Six digits on the PIN screens' keypad.
    void typePin(const char* digits) {
        for (const char* d = digits; *d; ++d) {
            int digit = *d - '0';
            int column = digit == 0 ? 1 : (digit - 1) % 3;
            int row = digit == 0 ? 3 : (digit - 1) / 3;
            tap(PinKeyX + column * PinKeyStepX, PinKeyY + row * PinKeyStepY);
        }
    }

    support::TempAppFolderScope folder;
    std::unique_ptr<xtest::WindowSession> session;
};

// One run of the application, as a person would use it: a deep link handed over while it runs opens the
// feed at its first day; the burger opens the side menu and a tap on the front closes it; twenty drags in a
// row each scroll the feed, and a slow one moves it by about its own length; the wheel
// scrolls it; a drag back up brings the top bar back whole; one pull is one reload.
TEST_F(WindowEndToEndTest, TheFeedFollowsTheMouseAndTheWheel) {
    auto start = startScreen();
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(session->openURL(FeedLink), 0) << session->errors();
    // The feed's first day comes with its cards (and a hint of its own, closed as the first was). On a loaded
    // machine the backend's first answers may take several tries.
    // (The hint's own colour counts until it is closed.)
    auto feed = showing(showsCards, "the feed's cards", 180s);
    if (hintShown(feed)) {
        tap(HintCloseX, HintCloseY);
        quiet();
        feed = showing(showsCards, "the feed's cards", 180s);
    }
    feed = settled();
    keep(feed, "feed");
    ASSERT_TRUE(xtest::differs(start, feed, 0, ContentTop, Width, ContentBottom)) << "the feed did not open";
    // It opened at its top: a tap on the status bar (scroll to top) moves nothing.
    tap(FeedX, 8);
    EXPECT_FALSE(xtest::differs(feed, quiet(), 0, 0, Width, ContentBottom))
        << "the feed did not open at its first day";

    // The burger opens the menu; a tap on the blurred front closes it.
    tap(BurgerX, BurgerY);
    auto open = quiet();
    keep(open, "menu-open");
    EXPECT_TRUE(xtest::differs(feed, open, 0, ContentTop, Width / 2, ContentBottom))
        << "the menu did not open";
    tap(Width - 30, Height / 2);
    auto closed = quiet();
    keep(closed, "menu-closed");
    EXPECT_FALSE(xtest::differs(feed, closed, 0, 0, Width, ContentBottom))
        << "a tap on the front did not close the menu";

    // One pull is one reload.
    int queries = session->commandCount(FeedQuery);
    drag(300, 600, 500ms);
    ASSERT_TRUE(session->waitUntil([&] { return session->commandCount(FeedQuery) > queries; }))
        << "the pull did not reload";
    quiet();
    auto pulled = settled();
    EXPECT_EQ(session->commandCount(FeedQuery), queries + 1) << "one pull reloaded more than once";

    EXPECT_FALSE(xtest::differs(feed, pulled, 0, ContentTop, Width, ContentBottom))
        << "the feed changed on a reload";

    // Twenty drags in a row, each scrolls.
    auto before = pulled;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("drag " + std::to_string(i));
        drag(560, 400, 300ms);
        auto after = quiet();
        bool moved = xtest::differs(before, after, 0, ContentTop, Width, ContentBottom);
        if (!moved) keep(after, "drag" + std::to_string(i));
        EXPECT_TRUE(moved);
        before = after;
    }

    // A slow drag moves the feed by about its own length (and a little glide).
    drag(560, 410, 1500ms, 30);
    auto slow = quiet();

    auto slowShift = xtest::verticalShift(before, slow, ScrollBandTop, ScrollBandBottom, 400);
    ASSERT_TRUE(slowShift.has_value()) << "the slow drag moved the feed more than a screen";
    EXPECT_GE(*slowShift, 140);
    EXPECT_LE(*slowShift, 260);

    // The wheel scrolls: three notches down show what lies below.
    before = slow;
    for (int notch = 0; notch < 3; ++notch) session->wheel(FeedX, 500, false);
    auto wheeled = quiet();
    EXPECT_TRUE(xtest::differs(before, wheeled, 0, ContentTop, Width, ContentBottom))
        << "the wheel did not scroll";

    // A drag back up brings the top bar back whole: as it was when the feed opened.
    drag(400, 560, 600ms);
    auto back = quiet();
    keep(back, "back");
    EXPECT_FALSE(xtest::differs(feed, back, 0, 0, Width, TopBarBottom))
        << "the top bar did not come back whole";
}

// Ctrl + wheel is the desktop's pinch: on the places screen it zooms the map (the wheel alone is a one-finger
// drag, which at the world's zoom moves nothing: the whole height is in view). Ctrl is read from the server's
// pointer events: SDL's key state misses a Ctrl pressed while the window did not have the keyboard's focus.
TEST_F(WindowEndToEndTest, CtrlAndTheWheelZoomThePlaces) {
    startScreen();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(session->openURL("com.murvel.Murvel://dl/places"), 0) << session->errors();
    auto world = settled();
    keep(world, "places");
    session->display().key("Control_L", true);
    for (int notch = 0; notch < 3; ++notch) session->wheel(Width / 2, 450, true);
    session->display().key("Control_L", false);
    auto zoomed = settled();
    keep(zoomed, "places-zoomed");
    EXPECT_TRUE(xtest::differs(world, zoomed, 80, ContentTop, Width - 80, 650))
        << "Ctrl + wheel did not zoom the map";
}

// A PIN set from the side menu's account screen locks the application at "Lock now" (which first closes the
// menus over the main view); a wrong PIN leaves it locked and the right one opens it again on the main view.
TEST_F(WindowEndToEndTest, APinSetFromTheSideMenuLocksAndOpensTheApplication) {
    auto main = startScreen();
    ASSERT_FALSE(HasFailure());
    keep(main, "main");
    tap(BurgerX, BurgerY);
    auto menu = quiet();
    tap(MenuX, MenuAccountY);
    // The row's highlight, then the menu sliding away over the account page.
    auto account = quiet();
    keep(account, "account");
    ASSERT_TRUE(xtest::differs(menu, account, 0, 0, Width, Height)) << "the account screen did not open";

    tap(PinSwitchX, PinSwitchY);
    auto setPin = quiet();
    keep(setPin, "set-pin");
    ASSERT_TRUE(xtest::differs(account, setPin, 0, 0, Width, Height)) << "no set-PIN screen opened";
    typePin("135790");
    auto confirm = quiet();
    keep(confirm, "confirm-pin");
    typePin("135790");
    auto withPin = quiet();
    keep(withPin, "with-pin");
    ASSERT_TRUE(xtest::differs(account, withPin, 0, PinRowTop, Width, PinRowTop + 120))
        << "the account screen shows no PIN set";

    tap(LockNowX, LockNowY);
    auto locked = quiet();
    keep(locked, "locked");
    ASSERT_TRUE(xtest::differs(withPin, locked, 0, 0, Width, Height)) << "\"Lock now\" did not lock";
    typePin("246802");
    auto wrong = quiet();
    keep(wrong, "wrong-pin");
    EXPECT_TRUE(xtest::differs(withPin, wrong, 0, 0, Width, Height)) << "a wrong PIN opened the application";
    typePin("135790");
    auto open = quiet();
    keep(open, "unlocked");
    // (The timeline's discs settle anew each time it is shown, and the bottom bar may have gained a badge
    // meanwhile: the top bar says which screen is up.)
    EXPECT_FALSE(xtest::differs(main, open, 0, 0, Width, TopBarBottom))
        << "the PIN did not open the application on its main view";
}

class FirstStartTest : public WindowEndToEndTest {
protected:
    FirstStartTest() { firstStart = true; }
};

// A first start as a new person meets it, from the launch screen through onboarding to the first primary
// view: an account is made, Photos goes on from the pictures folder of the person's home, the apps pages
// lead on, and the application comes up with its first-use hint.
TEST_F(FirstStartTest, OnboardingMakesAnAccountTurnsPhotosOnAndReachesTheApplication) {
    // The launch screen gives way to the welcome page: "Get started" in crimson under the dark lower half
    // (the account page after it is crimson there).
    auto crimson = [](const xtest::Picture& p, int x, int y) {
        std::uint32_t c = p.at(x, y);
        return (c >> 16) > 0xB0 && ((c >> 8) & 0xFF) < 0x70;
    };
    // (Left of the button's title, which is white.)
    auto welcomeShown = [&](const xtest::Picture& p) {
        return crimson(p, 50, GetStartedY) && !crimson(p, 50, LowerHalfY);
    };
    auto welcome = showing(welcomeShown, "the welcome page", 120s);
    welcome = changedFrom({}, "the welcome page at rest");
    keep(welcome, "welcome");
    bool accountShown = false;
    for (int attempt = 0; attempt < 4 && !accountShown; ++attempt) {
        tap(FeedX, GetStartedY);
        accountShown =
            session->waitUntil([&] { return crimson(session->display().capture(), 50, LowerHalfY); }, 15s);
    }
    ASSERT_TRUE(accountShown) << "\"Get started\" led nowhere";
    // (A field's caret blinks on the account page: the window is not quiet there either.)
    auto account = changedFrom({}, "the account page");
    keep(account, "account");

    tap(FeedX, EmailY);
    session->type("new.person@example.com");
    tap(FeedX - 40, PasswordY);
    session->type("secret-1");
    tap(TermsX, TermsY);
    auto filled = changedFrom({}, "the account page filled in");
    keep(filled, "account-filled");
    const int created = session->commandCount("upgradeaccount");
    tapUntilChanged(FeedX, CreateAccountY, filled, "the account being made");
    ASSERT_TRUE(session->waitUntil([&] { return session->commandCount("upgradeaccount") > created; }))
        << "no account was asked for";
    // The privacy page follows once the account is made.
    // (Its teal where the account page is crimson.)
    ASSERT_TRUE(session->waitUntil(
        [&] {
            std::uint32_t c = session->display().capture().at(50, LowerHalfY);
            return ((c >> 8) & 0xFF) > 0xA0 && (c >> 16) < 0x70;
        },
        120s))
        << "the privacy page did not follow";
    auto privacy = changedFrom({}, "the privacy page");
    keep(privacy, "privacy");
    ASSERT_TRUE(xtest::differs(filled, privacy, 0, 0, Width, Height)) << "the account page stayed";

    auto photos = tapUntilChanged(FeedX, PrivacyContinueY, privacy, "the photos page");
    // The page's rows come with the backend's list of services, after the page: the Photos row's purple icon.
    auto photosRow = [](const xtest::Picture& p) {
        std::uint32_t c = p.at(24, PhotosSwitchY);
        return ((c >> 16) & 0xFF) > 0x70 && (c & 0xFF) > 0x70 && ((c >> 8) & 0xFF) < 0x60;
    };
    ASSERT_TRUE(session->waitUntil([&] { return photosRow(session->display().capture()); }, 120s))
        << "the photos page showed no Photos row";
    photos = changedFrom({}, "the photos page with its rows");
    keep(photos, "photos");
    auto photosOn = tapUntilChanged(PhotosSwitchX, PhotosSwitchY, photos, "the Photos switch on");
    keep(photosOn, "photos-on");
    ASSERT_TRUE(xtest::differs(photos, photosOn, PhotosSwitchX - 20, PhotosSwitchY - 12, PhotosSwitchX + 20,
                               PhotosSwitchY + 12))
        << "the Photos switch did not stay on";

    // Photos counts as a source, so the music page lets one go on without a music app. Then the slides: the
    // loading page (its progress bar runs: the window is never quiet there), the question about
    // notifications, the tour (skipped), and the done page, which offers "Start exploring" once the archive
    // answers five records.
    struct Step {
        int x, y;
        const char* page;
        const char* picture;
    };
    auto shown = photosOn;
    for (const Step& step :
         {Step{AppsContinueX, AppsContinueY, "the music page", "music"},
          Step{AppsContinueX, AppsContinueY, "the places page", "places"},
          Step{AppsContinueX, AppsContinueY, "the loading page", "loading"},
          Step{FeedX, SlideButtonY, "the question about notifications", "notifications"},
          Step{FeedX, SlideButtonY, "the tour", "tour"}, Step{SkipX, SkipY, "the done page", "done"}}) {
        shown = tapUntilChanged(step.x, step.y, shown, step.page);
        keep(shown, step.picture);
        ASSERT_FALSE(HasFailure()) << "stopped before " << step.page;
    }
    // The first primary view comes with its first-use hint once "Start exploring" is there and tapped.
    bool started = false;
    for (int attempt = 0; attempt < 12 && !started; ++attempt) {
        tap(FeedX, SlideButtonY);
        started = session->waitUntil([&] { return hintShown(session->display().capture()); }, 10s);
    }
    auto first = session->display().capture();
    keep(first, "first-view");
    EXPECT_TRUE(started) << "the application did not come up after onboarding";
    // Photos, switched on during onboarding, collects and uploads. (How many photos one run sends depends on
    // whether the backend counts as reachable at that moment, which a loaded machine may change: the rest
    // follow in later runs.)
    EXPECT_TRUE(session->waitUntil([&] { return session->commandCount("dent") >= 1; }, 120s))
        << "no photo reached the backend";
}

// A pinmark of the side menu's list opens its detail.
TEST_F(WindowEndToEndTest, APinmarkOfTheSideMenuOpensItsDetail) {
    startScreen();
    ASSERT_FALSE(HasFailure());
    tap(BurgerX, BurgerY);
    quiet();
    tap(MenuX, MenuPinmarksY);
    auto list = quiet();
    keep(list, "pinmarks");
    tap(FirstPinmarkX, FirstPinmarkY);
    auto detail = quiet();
    keep(detail, "pinmark-detail");
    EXPECT_TRUE(xtest::differs(list, detail, 0, 0, Width, Height)) << "the pinmark's detail did not open";
}

}  // namespace

#endif
