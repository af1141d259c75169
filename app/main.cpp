// The application's entry point.
//
//   murvel [--window] [--backend BASE_URLS] [--ca-file FILE] [--first-frame PNG]
// runs the application: the application delegate wires the services, and the controller tree of the main
// storyboard shows in a phone-sized desktop window (builds with SDL2) until the window is closed. With
// --first-frame it renders the first frame off screen into PNG instead, and ends (no display needed).
//
//   murvel --headless [--backend BASE_URLS] [--ca-file FILE]
//   murvel --open-url URL    hands URL to the running application (the desktop's handler of its scheme)
// signs in against the backend (the flags override the settings "backendURLs" and "extraCAFile"), pages the
// first 40 records of the empty filter, loads the preferences, prints a short summary with the preference
// groups and exits 0; any failure ends it with a non-zero status and the reason.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "AppDelegate.h"
#include "ApplicationHooks.h"
#include "HeadlessRun.h"
#include "Vello/BackendURL.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "device/URLEntry.h"
#include "gfx/Image.h"
#include "net/HttpSession.h"
#include "views/Application.h"
#include "views/ApplicationMain.h"
#ifdef MURVEL_WINDOW_HOST
#include "views/WindowHost.h"
#endif

namespace {

struct Options {
    bool headless = false;
    bool window = false;
    std::optional<std::string> backend;
    std::optional<std::string> caFile;
    std::optional<std::string> firstFrame;
};

int usage(const char* message) {
    std::fprintf(stderr,
                 "murvel: %s\nusage: murvel [--headless|--window] [--backend BASE_URLS] [--ca-file FILE] "
                 "[--first-frame PNG]\n       murvel --open-url URL\n",
                 message);
    return 2;
}

// The application's run ends the process itself: HTTP and log workers may still be running when the window
// closes (or the first frame is written), so the process does not return into static destruction under them.
[[noreturn]] void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The exit status of a windowed run when no desktop window can be opened.
[[maybe_unused]] constexpr int kNoDisplay = 3;

// The application: the delegate, the window and its run loop.
int runApplication(const Options& options) {
    // Everything below reads what the start-up installs.
    if (!murvel::startedUp()) {
        std::fprintf(stderr, "murvel: the application's start-up has not run\n");
        return 1;
    }
    views::ApplicationMainOptions run;
    // The "windowScale" setting overrides the display's own density.
    try {
        std::string scale = base::Settings::shared().string("windowScale");
        if (!scale.empty()) run.scale = std::stod(scale);
    } catch (const std::exception&) {
    }
    // Tools that drive the window from outside (the end-to-end tests, the frame-pacing benchmark) read its
    // frame log.
    if (const char* frameLog = std::getenv("MURVEL_FRAME_LOG")) run.frameLog = frameLog;
    if (options.firstFrame) {
        run.headless = true;
        std::string path = *options.firstFrame;
        bool written = false;
        run.onFirstFrame = [&](const std::shared_ptr<gfx::Image>& frame) {
            written = frame && frame->writePng(path);
        };
        views::ApplicationMain(std::make_shared<murvel::AppDelegate>(), run);
        if (!written) std::fprintf(stderr, "murvel: could not write the first frame to %s\n", path.c_str());
        endProcess(written ? 0 : 1);
    }
    auto urlEntry =
        device::URLEntry::listen(device::URLEntry::defaultSocketPath(),
                                 [](const std::string& url) { views::ApplicationOpenURLFromOutside(url); });
    if (!urlEntry)
        std::fprintf(stderr, "murvel: URLs from the browser cannot reach this application (%s)\n",
                     device::URLEntry::defaultSocketPath().empty() ? "no runtime folder of this user's own"
                                                                   : "its socket cannot be made");
    try {
        endProcess(views::ApplicationMain(std::make_shared<murvel::AppDelegate>(), run));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "murvel: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A peer that hangs up early (a URL sender, a backend connection, a pipe) makes the write fail with
    // EPIPE, which its caller handles; it never ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--headless")) {
            options.headless = true;
        } else if (!std::strcmp(argv[i], "--window")) {
            options.window = true;
        } else if (!std::strcmp(argv[i], "--backend") && i + 1 < argc) {
            options.backend = argv[++i];
        } else if (!std::strcmp(argv[i], "--ca-file") && i + 1 < argc) {
            options.caFile = argv[++i];
        } else if (!std::strcmp(argv[i], "--first-frame") && i + 1 < argc) {
            options.firstFrame = argv[++i];
        } else if (!std::strcmp(argv[i], "--open-url") && i + 1 < argc) {
            // The desktop's handler of the application's scheme: hand the URL to the running application.
            if (device::URLEntry::send(device::URLEntry::defaultSocketPath(), argv[i + 1])) return 0;
            std::fprintf(stderr, "murvel: no running application took the URL\n");
            return 1;
        } else {
            return usage((std::string("unknown argument ") + argv[i]).c_str());
        }
    }
    if (options.headless && (options.window || options.firstFrame))
        return usage("--headless runs without a window");

    using namespace murvel;
    base::RunLoop::main().attachToCurrentThread();
    // The window's run with the desktop's programs; the first frame alone and the headless summary without.
    startUp({.desktop = !options.headless && !options.firstFrame, .reachabilityProbe = !options.headless});
    auto& settings = base::Settings::shared();
    net::HttpSession::setExtraCAFile(options.caFile.value_or(settings.string("extraCAFile")));
    BackendURL::load(options.backend.value_or(settings.string("backendURLs")));
    if (!BackendURL::currentURL()) return usage("no backend URL configured");
#ifdef MURVEL_WINDOW_HOST
    // Without a display there is nothing to wait for: say so at once (./run then runs headless).
    if (!options.headless && !options.firstFrame) {
        if (auto problem = views::WindowHost::displayProblem()) {
            std::fprintf(stderr, "murvel: %s\n", problem->c_str());
            return kNoDisplay;
        }
    }
#endif
    if (!options.headless) return runApplication(options);
    return runHeadless();
}
