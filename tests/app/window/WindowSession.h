// The application's own binary (`murvel --window`) in a private X server, against the local backend with its
// sample archive served from this process, driven as a person would through XTEST and watched through the
// window host's frame log. The end-to-end test and the frame-pacing benchmark both run on it.
//
// Input is counted as it is sent, so that quiet() knows what the application has to have handled before its
// window counts as quiet. Nothing here waits on the clock: waits look again whenever the frame log grows, and
// their limits are only there so that a broken run ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FrameLog.h"
#include "XDisplay.h"

namespace support {
class StandInBackend;
}

namespace xtest {

// Where things are in the application's window, in points.
namespace spots {
constexpr int Width = 390;
constexpr int Height = 844;
constexpr int BurgerX = 25;
constexpr int BurgerY = 73;
// The middle of the feed's cards.
constexpr int FeedX = 195;
// The link that opens the feed, and the backend command the feed asks first on each load (its listening
// sessions; the strips above its cards ask "query" too).
constexpr const char* FeedLink = "com.murvel.Murvel://dl/feed";
constexpr const char* FeedQuery = "querygroups";
}  // namespace spots

class WindowSession {
public:
    struct Options {
        // The application's binary, and the source tree (for the build's settings file).
        std::filesystem::path binary;
        std::filesystem::path sourceDir;
        // An empty folder that the session may fill: the backend's data, the application's home.
        std::filesystem::path folder;
        // The window's size in points, and desktop pixels per point.
        int width = spots::Width;
        int height = spots::Height;
        int scale = 1;
        // More of the application's preferences, as JSON members (`"Key": value, ...`).
        std::string preferences;
        // A first start: no account on the device and onboarding ahead, with a pictures folder in the
        // home (six photos in ~/Pictures) for the Photos switch to find.
        bool firstStart = false;
    };

    // Starts the X server and the backend (seeded with the sample archive, with onboarding behind the
    // person), then the application with `--window`; nothing, and the reason in `problem`, when no X server
    // can be started here. The application may still be starting: wait for its window with waitForWindow().
    static std::unique_ptr<WindowSession> start(const Options& options, std::string& problem);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    XDisplay& display() { return *display_; }
    FrameLog& frameLog() { return *frameLog_; }
    int scale() const { return options_.scale; }

    // Until the application's window shows its first frame; false when it ended or never did.
    bool waitForWindow(std::chrono::seconds limit = std::chrono::seconds(60));

    // Hands a URL to the running application as the desktop's handler of its scheme does; the exit status.
    int openURL(const std::string& url);
    // What the application wrote to its error output, and the last `count` lines of its frame log.
    std::string errors() const;
    std::string frameLogTail(size_t count) const;
    bool applicationRuns();
    // The application's process (for its processor time).
    pid_t applicationPid() const { return application_; }
    // How many times the backend has been asked `command`; every command asked, with its count.
    int commandCount(const std::string& command);
    std::string commandsAsked();

    // Waits until `done` holds, looking again whenever the frame log grows; false once `limit` passed or the
    // application ended.
    bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));

    // Input at window points (scaled to the window's pixels), counted.
    void tap(int x, int y);
    void drag(int x, int fromY, int toY, std::chrono::milliseconds duration, int steps = 20);
    void dragFrom(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds duration, int steps = 20);
    void wheel(int x, int y, bool up);
    // Types `text` on the keyboard, key by key (letters, digits, "@", ".", "-", "_", " ").
    void type(const std::string& text);
    // The home folder the application runs with.
    const std::filesystem::path& home() const { return home_; }

    // Once the application has handled every input sent so far and its window has fallen quiet after that
    // (and after frame log line `since`): true, or false when that did not come within the limit.
    bool quiet(size_t since = 0, std::chrono::seconds limit = std::chrono::seconds(60));
    // The same, as things stand now (no waiting); and whether every input sent so far has been handled.
    bool quietNow(size_t since = 0) const;
    bool inputsHandled() const;
    // The frame log's line of the last "up" sent (npos before any).
    size_t lastUpLine() const;

private:
    WindowSession() = default;
    pid_t launch(const std::vector<std::string>& arguments);
    std::string settingsFile();

    Options options_;
    std::unique_ptr<XDisplay> display_;
    std::unique_ptr<FrameLog> frameLog_;
    std::unique_ptr<support::StandInBackend> backend_;
    std::filesystem::path home_;
    pid_t application_ = -1;
    size_t sentUps_ = 0;
    size_t sentWheels_ = 0;
    size_t sentKeys_ = 0;
};

}  // namespace xtest
