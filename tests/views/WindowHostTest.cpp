// The desktop host on SDL's dummy video driver: desktop events pushed into SDL's queue reach the views as a
// phone's touches would, and frames reach the desktop window.
#ifdef MURVEL_WINDOW_HOST

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "gfx/BitmapMemory.h"
#include "gfx/Context.h"
#include "views/Application.h"
#include "views/BasicAnimation.h"
#include "views/PanGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/ScrollView.h"
#include "views/TapGestureRecognizer.h"
#include "views/TextField.h"
#include "views/Window.h"
#include "views/WindowHost.h"

using namespace views;

namespace {

class WindowHostTest : public views::test::ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        WindowHost::Options options;
        options.videoDriver = "dummy";
        host = std::make_unique<WindowHost>(window, options);
        host->onClose = [this] { ++closes; };
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        host.reset();
        ViewsTest::TearDown();
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // With the desktop's own time of the event (SDL_PushEvent stamps it with the time it is pushed).
    static void pushAt(SDL_Event event, Uint32 milliseconds) {
        event.common.timestamp = milliseconds;
        ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
    }
    static SDL_Event button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static SDL_Event wheel(int x, int y, float dy, float dx = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseX = dx;
        e.wheel.preciseY = dy;
        e.wheel.x = static_cast<Sint32>(dx);
        e.wheel.y = static_cast<Sint32>(dy);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        return e;
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    std::unique_ptr<WindowHost> host;
    int closes = 0;
};

// With no display SDL would quietly draw offscreen and the window never show: the host says so instead.
TEST(WindowHostDisplayTest, WithoutADisplayItSaysSoPlainly) {
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    auto problem = WindowHost::displayProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("no display could be opened"), std::string::npos) << *problem;
    try {
        WindowHost host(std::make_shared<Window>(gfx::Rect{0, 0, 390, 844}));
        ADD_FAILURE() << "a host without a display";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), *problem);
    }
    // Asked for by name, the dummy driver is fine (that is how the tests run).
    EXPECT_FALSE(WindowHost::displayProblem("dummy"));
    for (auto& [name, value] : saved)
        if (value) setenv(name, value->c_str(), 1);
}

TEST_F(WindowHostTest, MouseAndWheelBecomeTouchesOnTheRunLoopsClock) {
    auto pad = View::create({0, 100, 390, 600});
    window->addSubview(pad);
    auto pan = std::make_shared<PanGestureRecognizer>();
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    std::vector<std::string> seen;
    gfx::Point translation;
    double scale = 1;
    pan->addTarget([&](GestureRecognizer& r) {
        seen.push_back("pan " + std::to_string(static_cast<int>(r.state())));
        translation = pan->translationInView(nullptr);
    });
    pinch->addTarget([&](GestureRecognizer& r) {
        seen.push_back("pinch " + std::to_string(static_cast<int>(r.state())));
        scale = pinch->scale();
    });
    pad->addGestureRecognizer(pan);
    pad->addGestureRecognizer(pinch);
    const std::string began = std::to_string(static_cast<int>(GestureState::Began));
    const std::string ended = std::to_string(static_cast<int>(GestureState::Ended));
    host->start();

    // A drag with the button held is one finger.
    push(button(SDL_MOUSEBUTTONDOWN, 100, 300));
    push(motion(100, 340));
    push(motion(130, 400));
    push(button(SDL_MOUSEBUTTONUP, 130, 400));
    EXPECT_TRUE(seen.empty());  // nothing happens before the host's next frame
    stepFrames(1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "pan " + began);
    EXPECT_EQ(seen.back(), "pan " + ended);
    EXPECT_EQ(translation, gfx::Point(30, 100));

    struct Case {
        const char* name;
        bool ctrl;
        float dy;
        float dx;
        gfx::Point translation;  // of the pan, or
        double scale;            // of the pinch
    };
    for (const Case& c : {Case{"wheel down: the finger goes up", false, -3, 0, {0, -120}, 1},
                          Case{"wheel to the right: the finger goes left", false, 0, 1.5, {-60, 0}, 1},
                          Case{"ctrl + wheel up: the fingers spread", true, 2, 0, {}, 1.21},
                          Case{"ctrl + wheel down: they close", true, -1, 0, {}, 1 / 1.1}}) {
        SCOPED_TRACE(c.name);
        seen.clear();
        translation = {};
        scale = 1;
        SDL_SetModState(c.ctrl ? KMOD_LCTRL : KMOD_NONE);
        // Two notches a frame apart: one gesture.
        push(wheel(200, 400, c.dy / 2, c.dx / 2));
        stepFrames(1);
        push(wheel(200, 400, c.dy / 2, c.dx / 2));
        stepFrames(1);
        const std::string kind = c.ctrl ? "pinch " : "pan ";
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), kind + began);
        EXPECT_NE(seen.back(), kind + ended);  // the fingers are still down
        EXPECT_EQ(translation, c.translation);
        EXPECT_NEAR(scale, c.scale, 1e-9);
        // They lift once the wheel has been still for a while.
        advance(host->options().wheelIdle + TestDriver::frame);
        EXPECT_EQ(seen.back(), kind + ended);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), kind + began), 1);
    }
    EXPECT_TRUE(window->activeTouches().empty());
}

TEST_F(WindowHostTest, AFrameIsPresentedWhenSomethingChanged) {
    window->setBackgroundColor(gfx::Color(0, 0, 1));
    auto box = View::create({10, 20, 100, 50});
    box->setBackgroundColor(gfx::Color(1, 0, 0));
    window->addSubview(box);
    EXPECT_EQ(host->screenshot(), nullptr);
    EXPECT_EQ(window->presentedPicture({0, 0, 100, 100}, 0.5), nullptr) << "nothing presented yet";

    EXPECT_TRUE(host->processEvents());
    EXPECT_EQ(host->framesPresented(), 1u);
    auto shot = host->screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 390);
    EXPECT_EQ(shot->pixelHeight(), 844);
    EXPECT_EQ(shot->pixelAt(50, 40), gfx::Color(1, 0, 0));
    EXPECT_EQ(shot->pixelAt(200, 400), gfx::Color(0, 0, 1));

    // The presented frame, read back from the frame buffer in averaged blocks: the box's left edge is half
    // red, half blue.
    ASSERT_EQ(host->options().scale, 1);
    auto edge = window->presentedPicture({9, 20, 4, 2}, 0.5);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->pixelWidth(), 2);
    EXPECT_EQ(edge->pixelHeight(), 1);
    EXPECT_NEAR(edge->pixelAt(0, 0).red, 0.5, 0.01);
    EXPECT_NEAR(edge->pixelAt(0, 0).blue, 0.5, 0.01);
    EXPECT_EQ(edge->pixelAt(1, 0), gfx::Color(1, 0, 0));
    EXPECT_EQ(window->presentedPicture({0, 0, 10, 10}, 0.3), nullptr) << "no whole blocks of pixels";
    EXPECT_EQ(window->presentedPicture({380, 0, 20, 10}, 0.5), nullptr) << "beyond the frame";

    host->processEvents();
    EXPECT_EQ(host->framesPresented(), 1u);  // nothing changed, nothing drawn

    // An animation is shown frame by frame on the clock.
    host->start();
    View::animate(0.5, [&] { box->setCenter({box->center().x + 200, box->center().y}); });
    stepFrames(15);
    EXPECT_GE(host->framesPresented(), 15u);
    shot = host->screenshot();
    EXPECT_EQ(shot->pixelAt(50, 40), gfx::Color(0, 0, 1));
    EXPECT_EQ(shot->pixelAt(160, 40), gfx::Color(1, 0, 0));
    advance(1);
    EXPECT_EQ(host->screenshot()->pixelAt(260, 40), gfx::Color(1, 0, 0));
    host.reset();
    EXPECT_EQ(window->presentedPicture({0, 0, 100, 100}, 0.5), nullptr) << "the host is gone";
}

TEST_F(WindowHostTest, KeysTypeIntoTheEditingFieldAndTheStatusBarScrollsToTop) {
    auto scroll = ScrollView::create({0, 0, 390, 844});
    scroll->setContentSize({390, 3000});
    scroll->setContentOffset({0, 1000});
    window->addSubview(scroll);
    auto field = TextField::create({20, 1100, 200, 30});
    scroll->addSubview(field);
    field->becomeFirstResponder();

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "héllo");
    push(text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    push(key);
    int returns = 0;
    field->addTarget([&](Control&) { ++returns; }, ControlEvent::EditingDidEndOnExit);
    key.key.keysym.sym = SDLK_RETURN;
    push(key);
    // A click on the status bar is no touch: it taps the status bar.
    push(button(SDL_MOUSEBUTTONDOWN, 200, 10));
    push(button(SDL_MOUSEBUTTONUP, 200, 12));
    host->processEvents();
    EXPECT_EQ(field->text(), "héll");
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(window->activeTouches().empty());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, 0));
    field->resignFirstResponder();
}

// A 60 Hz finger's moves come about when a frame is due: one that comes just after the tick is shown as it
// arrives (not a frame later, with the next move), and the ticks start again from that frame.
TEST_F(WindowHostTest, AFrameWaitsForTheMovingFingersLateMove) {
    constexpr double frame = TestDriver::frame;
    auto pad = View::create({0, 100, 390, 600});
    window->addSubview(pad);
    auto box = View::create({0, 0, 20, 20});
    box->setBackgroundColor(gfx::Color(1, 0, 0));
    pad->addSubview(box);
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget([&](GestureRecognizer&) {
        gfx::Point t = pan->translationInView(nullptr);
        box->setCenter({100 + t.x, 100 + t.y});
    });
    pad->addGestureRecognizer(pan);
    host->start();
    push(button(SDL_MOUSEBUTTONDOWN, 100, 300));
    push(motion(100, 340));
    stepFrames(1);
    push(motion(100, 360));
    stepFrames(1);  // in time for its tick
    auto shown = host->framesPresented();
    ASSERT_EQ(box->center(), gfx::Point(100, 160));

    stepFrames(1);  // the tick passes without a move
    advance(0.0025);
    EXPECT_EQ(host->framesPresented(), shown);
    push(motion(100, 380));
    advance(0.001);
    EXPECT_EQ(host->framesPresented(), shown + 1);
    EXPECT_EQ(host->screenshot()->pixelAt(100, 280), gfx::Color(1, 0, 0));

    // The next tick is a frame after that one, not on the old beat.
    push(motion(100, 400));
    advance(frame - 0.003);
    EXPECT_EQ(host->framesPresented(), shown + 1);
    advance(0.0035);
    EXPECT_EQ(host->framesPresented(), shown + 2);

    // A finger that has stopped holds back no frame: once a tick went by without a move, what changed
    // elsewhere is shown on its tick.
    stepFrames(1);
    box->setBackgroundColor(gfx::Color(0, 1, 0));
    stepFrames(1);
    EXPECT_EQ(host->framesPresented(), shown + 3);
    push(button(SDL_MOUSEBUTTONUP, 100, 400));
    stepFrames(1);
    EXPECT_TRUE(window->activeTouches().empty());

    // A slower finger (a move every 50 ms, three frames) leaves frames without a move anyway: they wait for
    // nothing.
    Uint32 ms = 100000;
    pushAt(button(SDL_MOUSEBUTTONDOWN, 100, 300), ms);
    stepFrames(3);
    for (int i = 1; i <= 3; ++i) {
        pushAt(motion(100, 300 + 30 * i), ms += 50);
        stepFrames(1);
        auto before = host->framesPresented();
        box->setBackgroundColor(gfx::Color(0, 0, i / 3.0));
        stepFrames(1);
        EXPECT_EQ(host->framesPresented(), before + 1) << i;
        stepFrames(1);
    }
    push(button(SDL_MOUSEBUTTONUP, 100, 390));
    stepFrames(1);
}

// The frame log says where the time went before a frame shown long after the one before, and only then.
TEST_F(WindowHostTest, ASlowFrameIsAccountedForInTheFrameLog) {
    auto path = std::filesystem::temp_directory_path() /
                ("murvel-window-host-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    WindowHost::Options options;
    options.videoDriver = "dummy";
    options.frameLog = path.string();
    host = std::make_unique<WindowHost>(window, options);
    auto box = View::create({10, 20, 100, 50});
    window->addSubview(box);
    host->processEvents();
    for (double gap : {0.010, 0.040}) {
        box->setBackgroundColor(gfx::Color(gap, 0, 0));
        advance(gap);
        host->processEvents();
    }
    host.reset();
    std::ifstream in(path);
    std::vector<std::string> slow;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("slow ", 0) == 0) slow.push_back(line);
    std::filesystem::remove(path);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(slow[0].rfind("slow 3 40.0 waited 40.0 input ", 0), 0u) << slow[0];
    EXPECT_NE(slow[0].find(" turns 1 moves 0 stores "), std::string::npos) << slow[0];
}

// Focus, minimising and restoring are the application's life cycle.
TEST_F(WindowHostTest, FocusAndMinimisingAreTheApplicationsLifeCycle) {
    std::vector<std::string> posted;
    auto token =
        base::NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const base::Notification& n) {
            if (n.name.rfind("UIApplication", 0) == 0) posted.push_back(n.name);
        });
    auto& app = Application::shared();
    app.setApplicationState(ApplicationState::Active);
    auto windowEvent = [](Uint8 kind) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        return e;
    };
    push(button(SDL_MOUSEBUTTONDOWN, 100, 300));  // a finger down when the focus goes is cancelled
    host->processEvents();
    ASSERT_EQ(window->activeTouches().size(), 1u);
    struct Step {
        Uint8 event;
        ApplicationState state;
        std::vector<std::string> posted;
    };
    for (const Step& step :
         {Step{SDL_WINDOWEVENT_FOCUS_LOST, ApplicationState::Inactive, {AppNotification::WillResignActive}},
          Step{SDL_WINDOWEVENT_FOCUS_GAINED, ApplicationState::Active, {AppNotification::DidBecomeActive}},
          Step{SDL_WINDOWEVENT_MINIMIZED,
               ApplicationState::Background,
               {AppNotification::WillResignActive, AppNotification::DidEnterBackground}},
          Step{SDL_WINDOWEVENT_RESTORED, ApplicationState::Inactive, {AppNotification::WillEnterForeground}},
          Step{SDL_WINDOWEVENT_FOCUS_GAINED, ApplicationState::Active, {AppNotification::DidBecomeActive}}}) {
        SCOPED_TRACE(static_cast<int>(step.event));
        posted.clear();
        push(windowEvent(step.event));
        host->processEvents();
        EXPECT_EQ(app.applicationState(), step.state);
        EXPECT_EQ(posted, step.posted);
        EXPECT_TRUE(window->activeTouches().empty());
    }
}

// At rest no tick comes; what can change the window wakes the host for a turn at once, and it sleeps again
// once all is quiet.
TEST_F(WindowHostTest, AtRestTheHostSleepsUntilSomethingChanges) {
    auto box = View::create({10, 20, 100, 50});
    box->setBackgroundColor(gfx::Color(1, 0, 0));
    window->addSubview(box);
    int taps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([&](GestureRecognizer&) { ++taps; });
    box->addGestureRecognizer(tap);
    // Bitmap memory let go of is kept for the next frames, and let go of when the host falls quiet: unmapping
    // it in the first frame after a rest made that frame late.
    { gfx::BitmapContext scratch({200, 200}, 1, true); }
    ASSERT_GT(gfx::BitmapMemory::keptBytes(), 0u);
    host->start();
    stepFrames(3);
    ASSERT_EQ(host->framesPresented(), 1u);
    ASSERT_TRUE(host->isAsleep());
    EXPECT_EQ(gfx::BitmapMemory::keptBytes(), 0u);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> seen;
    };
    for (const Case& c :
         {Case{"a layer changed", [&] { box->setBackgroundColor(gfx::Color(0, 1, 0)); },
               [&] { return host->screenshot()->pixelAt(50, 40) == gfx::Color(0, 1, 0); }},
          Case{"a desktop event",
               [&] {
                   push(button(SDL_MOUSEBUTTONDOWN, 50, 40));
                   push(button(SDL_MOUSEBUTTONUP, 50, 40));
               },
               [&] { return taps == 1; }},
          Case{"an animation",
               [&] { View::animate(0.5, [&] {
                         box->setCenter({box->center().x + 200, box->center().y});
                     }); },
               [&] { return host->screenshot()->pixelAt(160, 40) == gfx::Color(0, 1, 0); }}}) {
        SCOPED_TRACE(c.name);
        auto frames = host->framesPresented();
        advance(10);
        EXPECT_EQ(host->framesPresented(), frames) << "nothing changed, nothing drawn";
        c.change();
        stepFrames(15);
        EXPECT_TRUE(c.seen());
        advance(1);
        EXPECT_TRUE(host->isAsleep());
    }
    // An animation that starts later wakes it as it starts; hidden or transparent views' movements ending
    // before that show nothing, and the host sleeps through these events' approach rather than come round
    // every frame.
    double start = currentMediaTime();
    std::vector<std::shared_ptr<View>> unseen;
    for (bool transparent : {false, true}) {
        auto view = View::create({10, 100, 50, 50});
        view->setBackgroundColor(gfx::Color(0, 0, 1));
        if (transparent)
            view->setAlpha(0);
        else
            view->setHidden(true);
        window->addSubview(view);
        View::animate(4, [&] { view->setCenter({view->center().x, view->center().y - 90}); });
        unseen.push_back(view);
    }
    auto later = BasicAnimation::withKeyPath("opacity");
    later->fromValue = 1.0;
    later->toValue = 0.5;
    later->duration = 1;
    later->beginTime = currentMediaTime() + 5;
    box->layer()->addAnimation(later, "later");
    runUntilIdle();
    advance(1);
    ASSERT_TRUE(host->isAsleep());
    auto frames = host->framesPresented();
    for (double t : {2.5, 3.99, 4.01, 4.9}) {
        advance(t - (currentMediaTime() - start));
        EXPECT_TRUE(host->isAsleep()) << t;
        EXPECT_EQ(host->framesPresented(), frames) << t;
    }
    advance(0.5);
    EXPECT_GT(host->framesPresented(), frames);
    EXPECT_FALSE(host->isAsleep());
}

// While the host runs, SIGTERM (and SIGINT) close the window as the desktop's close button does, asleep or
// not.
TEST_F(WindowHostTest, ASignalClosesTheWindow) {
    host->start();
    stepFrames(3);
    ASSERT_TRUE(host->isAsleep());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return closes == 1; }, 30));
    EXPECT_FALSE(host->isRunning());
    // Once it has stopped, the signal is what it was before.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(WindowHostTest, ClosingTheWindowEndsTheHost) {
    host->start();
    push(button(SDL_MOUSEBUTTONDOWN, 100, 300));  // a finger down when it closes is cancelled
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    stepFrames(1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(host->isClosed());
    EXPECT_FALSE(host->isRunning());
    EXPECT_TRUE(window->activeTouches().empty());
    EXPECT_FALSE(host->processEvents());
}

}  // namespace

#endif  // MURVEL_WINDOW_HOST
