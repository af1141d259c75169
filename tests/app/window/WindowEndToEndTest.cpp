// The application as a person uses it: `murvel --window` in a private X server, driven by real pointer,
// wheel and key events through XTEST, against the local backend with its sample archive, and judged by the
// window's pixels. These catch what driving the views directly cannot: the input path from the desktop, the
// life cycle, and what is on screen. Skipped when no X server can be started here.
#include <gtest/gtest.h>

#if defined(MURVEL_APP_BINARY)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SampleArchive.h"
#include "Service.h"
#include "XDisplay.h"
#include "gfx/Image.h"
#include <cairo.h>
#include "support/TempAppFolder.h"

using namespace std::chrono_literals;

namespace {

constexpr int Width = 390;
constexpr int Height = 844;
constexpr int BurgerX = 25;
constexpr int BurgerY = 73;
constexpr int HintCloseX = 333;
constexpr int HintCloseY = 381;

class WindowEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        display = xtest::XDisplay::start(Width + 40, Height + 40, problem);
        if (!display) GTEST_SKIP() << "no X server: " << problem;
        auto dataDir = folder.root() / "backend";
        std::filesystem::create_directories(dataDir);
        service = std::make_unique<backend::Service>(dataDir.string());
        backend::SampleArchive::fill(service->commands());
        service->commands().setAttachSampleAccount(true);
        service->start(0);
        home = folder.root() / "home";
        std::filesystem::create_directories(home / "tmp");
        application = launch({"--window", "--backend", service->baseUrl(), "--ca-file", service->caFile()});
        ASSERT_TRUE(display->findWindow("Murvel", 60s)) << "no window; the application said:\n" << errors();
        ASSERT_EQ(display->windowWidth(), Width);
        ASSERT_EQ(display->windowHeight(), Height);
    }

    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "The application said:\n%s\n", errors().c_str());
        if (application > 0) {
            ::kill(application, SIGTERM);
            ::waitpid(application, nullptr, 0);
        }
        if (service) service->stop();
    }

    // Runs the application's binary with the test's display, home and temporary folders.
    pid_t launch(const std::vector<std::string>& arguments) {
        std::filesystem::path log = home / "stderr.txt";
        pid_t child = ::fork();
        if (child == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(fd, 2);
            ::dup2(fd, 1);
            ::setenv("DISPLAY", display->name().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("SDL_VIDEODRIVER");
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
            ::setenv("MURVEL_KEYCHAIN", "files", 1);
            ::setenv("MURVEL_SETTINGS", settingsFile().c_str(), 1);
            for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "DBUS_SESSION_BUS_ADDRESS"})
                ::unsetenv(v);
            std::vector<char*> argv{const_cast<char*>(MURVEL_APP_BINARY)};
            for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(MURVEL_APP_BINARY, argv.data());
            ::_exit(127);
        }
        return child;
    }

    // The build's settings at scale 1, so that a window pixel is a point.
    std::string settingsFile() {
        auto path = home / "settings.json";
        if (std::filesystem::exists(path)) return path.string();
        const char* source = std::getenv("MURVEL_SOURCE_DIR");
        std::ifstream in(std::filesystem::path(source ? source : ".") / "resources" / "settings.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string settings = text.str();
        auto brace = settings.find('{');
        settings.insert(brace + 1, "\n  \"windowScale\": \"1\",");
        std::ofstream(path) << settings;
        return path.string();
    }

    // Hands a URL to the running application as the desktop's handler of its scheme does.
    int openURL(const std::string& url) {
        pid_t child = launch({"--open-url", url});
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors() const {
        std::ifstream in(home / "stderr.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The application's first screen once it is drawn and still (the launch screen has gone).
    xtest::Picture launched() {
        auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            auto picture = display->capture();
            bool drawn = !picture.empty() &&
                         std::any_of(picture.pixels.begin(), picture.pixels.end(), [&](auto p) { return p != picture.pixels[0]; });
            if (drawn) break;
            std::this_thread::sleep_for(200ms);
        }
        return settled(20s);
    }

    // The first-use hint over the first screen closes by its cross (a click there without a hint does nothing).
    void closeFirstUseHint(std::chrono::milliseconds wait = 15s) {
        // It comes a moment after the first screen; it is the crimson box.
        auto hintShown = [&] {
            auto picture = display->capture();
            if (picture.empty()) return false;
            std::uint32_t p = picture.at(HintCloseX - 40, HintCloseY + 30);
            return (p >> 16) > 0xB0 && ((p >> 8) & 0xFF) < 0x70;
        };
        auto until = std::chrono::steady_clock::now() + wait;
        while (!hintShown() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
        for (int attempt = 0; attempt < 3 && hintShown(); ++attempt) {
            display->click(HintCloseX, HintCloseY);
            std::this_thread::sleep_for(800ms);
        }
    }

    // The window once it has stopped changing (or after `limit`).
    xtest::Picture settled(std::chrono::milliseconds limit = 3s) {
        auto until = std::chrono::steady_clock::now() + limit;
        auto last = display->capture();
        EXPECT_FALSE(last.empty()) << "the window could not be read";
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(250ms);
            auto now = display->capture();
            if (!xtest::differs(last, now, 0, 0, Width, Height)) return now;
            last = std::move(now);
        }
        return last;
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
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
            for (int x = 0; x < picture.width; ++x) row[x] = picture.at(x, y) | 0xFF000000u;
        }
        cairo_surface_mark_dirty(surface);
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        image->writePng(std::filesystem::path(dir) / (std::string(info ? info->name() : "test") + "-" + name + ".png"));
    }


    support::TempAppFolderScope folder;
    std::unique_ptr<xtest::XDisplay> display;
    std::unique_ptr<backend::Service> service;
    std::filesystem::path home;
    pid_t application = -1;
};

// Where things are in the window (points; the window runs at one pixel per point).
constexpr int FeedX = 195;
constexpr int ContentTop = 200;     // below the top bars
constexpr int ContentBottom = 740;  // above the bottom bar
const std::string FeedLink = "com.murvel.Murvel://dl/feed";

// One run of the application, as a person would use it: a deep link handed over while it runs opens the
// feed at its first day; twenty drags in a row each scroll it; the wheel scrolls it; a tap on the status bar
// brings the top bars back whole; the burger opens the side menu and a tap on the front closes it.
TEST_F(WindowEndToEndTest, TheFeedFollowsTheMouseAndTheWheel) {
    auto start = launched();
    keep(start, "start");
    closeFirstUseHint();
    start = settled();
    ASSERT_EQ(openURL(FeedLink), 0) << errors();
    settled(30s);
    closeFirstUseHint(2s);
    auto feed = settled(30s);
    keep(feed, "feed");
    ASSERT_TRUE(xtest::differs(start, feed, 0, ContentTop, Width, ContentBottom)) << "the feed did not open";
    // It opened at its top: a tap on the status bar (scroll to top) moves nothing.
    display->click(FeedX, 8);
    EXPECT_FALSE(xtest::differs(feed, settled(), 0, 0, Width, ContentTop)) << "the feed did not open at its first day";

    // The burger opens the menu; a tap on the blurred front closes it.
    display->click(BurgerX, BurgerY);
    auto open = settled();
    keep(open, "menu-open");
    EXPECT_TRUE(xtest::differs(feed, open, 0, ContentTop, Width / 2, ContentBottom)) << "the menu did not open";
    display->click(Width - 30, Height / 2);
    auto closed = settled();
    keep(closed, "menu-closed");
    EXPECT_FALSE(xtest::differs(feed, closed, 0, 0, Width, ContentTop)) << "a tap on the front did not close the menu";

    // Twenty drags in a row, each scrolls.
    auto before = closed;
    for (int drag = 0; drag < 20; ++drag) {
        SCOPED_TRACE("drag " + std::to_string(drag));
        display->drag(FeedX, 560, FeedX, 400, 300ms);
        std::this_thread::sleep_for(400ms);
        auto after = display->capture();
        bool moved = xtest::differs(before, after, 0, ContentTop, Width, ContentBottom);
        if (!moved) keep(after, "drag" + std::to_string(drag));
        EXPECT_TRUE(moved);
        before = after;
    }

    // The wheel scrolls: three notches down show what lies below.
    before = settled();
    display->moveTo(FeedX, 500);
    for (int notch = 0; notch < 3; ++notch) display->wheel(false);
    auto wheeled = settled();
    EXPECT_TRUE(xtest::differs(before, wheeled, 0, ContentTop, Width, ContentBottom)) << "the wheel did not scroll";

    // Back at the top (the status bar), the top bars are whole again: as they were when the feed opened.
    display->click(FeedX, 8);
    auto top = settled(6s);
    keep(top, "back-at-top");
    EXPECT_FALSE(xtest::differs(feed, top, 0, 0, Width, ContentTop)) << "the top bars did not come back whole";
}

}  // namespace

#endif
