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
#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AppDelegate.h"
#include "ApplicationHooks.h"
#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "base/Shutdown.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"
#include "device/MailComposer.h"
#include "device/URLEntry.h"
#include "device/UserNotificationCenter.h"
#include "device/URLOpener.h"
#include "device/VideoPlayer.h"
#include "device/WebSignInPage.h"
#include "LoginController.h"
#include "services/ServiceSignInController.h"
#include "model/DentFilter.h"
#include "net/HttpSession.h"
#include "net/Reachability.h"
#include "Providers/ProviderManager.h"
#include "services/ConnectivityManager.h"
#include "Vello/ErrorReporter.h"
#include "model/PreferencesManager.h"
#include "Vello/VelloLogger.h"
#include "Vello/BackendURL.h"
#include "model/QueryVelloRetriever.h"
#include "views/Application.h"
#include "views/ApplicationMain.h"
#include "views/Renderer.h"
#ifdef MURVEL_WINDOW_HOST
#include "views/WindowHost.h"
#endif

namespace {

constexpr double StepTimeout = 60;  // seconds for the sign-in, and again for the first page

struct Options {
    bool headless = false;
    bool window = false;
    std::optional<std::string> backend;
    std::optional<std::string> caFile;
    std::optional<std::string> firstFrame;
};

int usage(const char* message) {
    std::fprintf(stderr, "murvel: %s\nusage: murvel [--headless|--window] [--backend BASE_URLS] [--ca-file FILE] [--first-frame PNG]\n       murvel --open-url URL\n", message);
    return 2;
}

const char* stateText(int state) {
    switch (state) {
        case murvel::LoginController::AccountAttached: return "signed in, account attached";
        case murvel::LoginController::NoAccountAttached: return "signed in, no account attached";
        case murvel::LoginController::SignInFailed: return "sign-in failed";
        default: return "no sign-in answer";
    }
}

// Runs the main loop until `done` holds or the time-out passes; false on time-out.
bool waitFor(const std::function<bool()>& done, double seconds) {
    auto timedOut = std::make_shared<bool>(false);
    base::DispatchQueue::main()->asyncAfter(seconds, [timedOut] { *timedOut = true; });
    base::RunLoop::main().runUntil([&] { return done() || *timedOut; }, seconds + 5);
    return done();
}

[[gnu::format(printf, 1, 2)]] void say(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    std::fputs(text.c_str(), stdout);
}

// Reachability of the backend host: exchanges decide it; while it is unreachable, "version" is asked.
void installReachabilityProbe() {
    net::Reachability::setProbe([](const std::string&, std::function<void(bool)> done) {
        static const auto session = net::HttpSession::make("Reachability probe");
        auto base = murvel::BackendURL::currentURL();
        auto url = base ? base->resolving("version") : std::nullopt;
        if (!url) return done(false);
        net::Request request;
        request.url = *url;
        request.timeout = 10;
        session->dataTask(request, [done](net::Result result) { done(result.response.has_value()); });
    });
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
    installReachabilityProbe();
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
    // Sign-in pages open in the desktop's browser; their redirects come back through `murvel --open-url`.
    device::WebSignInPage::setSystemBrowserEnabled(true);
    // The introduction video comes from the media host.
    device::VideoPlayer::setNetworkLoadingEnabled(true);
    // Calls, messages and mails from the action wheel go to the desktop's opener.
    device::URLOpener::setDesktopOpenerEnabled(true);
    auto urlEntry = device::URLEntry::listen(device::URLEntry::defaultSocketPath(), [](const std::string& url) {
        views::ApplicationOpenURLFromOutside(url);
    });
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
    // A peer that hangs up early (a URL sender, a backend connection, a pipe) makes the write fail with EPIPE,
    // which its caller handles; it never ends the process.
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
    if (options.headless && (options.window || options.firstFrame)) return usage("--headless runs without a window");

    using namespace murvel;
    base::RunLoop::main().attachToCurrentThread();
    installApplicationHooks();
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
    if (!options.headless) {
        // Local notifications show on the desktop while the window runs.
        device::UserNotificationCenter::current().setDesktopDelivery(!options.firstFrame);
        return runApplication(options);
    }

    std::optional<std::string> failure;
    bool signedIn = false;
    auto& center = base::NotificationCenter::defaultCenter();
    std::vector<base::ObserverToken> observers;
    // What the application delegate and the shell will do: present report mails, answer the handshake.
    observers.push_back(center.addObserver(ErrorReporter::PresentErrorViewController, nullptr, [](const base::Notification& n) {
        if (auto composer = n.senderAs<device::MailComposer>())
            if (auto path = composer->present()) std::fprintf(stderr, "Error report written to %s\n", path->c_str());
    }));
    observers.push_back(center.addObserver(LoginController::ExistingCredentialsNotification, nullptr, [](const base::Notification&) {
        if (!LoginController::controller().isSettingUp())
            base::DispatchQueue::main()->async([] { LoginController::controller().proceedWithExistingCredentials(); });
    }));
    observers.push_back(center.addObserver(LoginController::FailedCredentialsNotification, nullptr, [&](const base::Notification&) {
        base::DispatchQueue::main()->async([&] { failure = failure.value_or("Registration failed"); });
    }));
    for (const char* name : {Session::UpdatedSessionNotification, Session::UpdatedCredentialsNotification}) {
        observers.push_back(center.addObserver(name, nullptr, [&](const base::Notification&) {
            base::DispatchQueue::main()->async([&] {
                if (LoginController::controller().sessionId()) signedIn = true;
            });
        }));
    }
    ErrorReporter::setObserver([&](const ErrorReporter::Report& report) {
        std::string message = report.message;
        base::DispatchQueue::main()->async([&, message] { failure = failure.value_or(message); });
    });

    // The analytics client, with the project token of the build (empty: nothing leaves the process).
    auto& analytics = device::AnalyticsClient::sharedInstance();
    analytics.start(base::Settings::shared().string("analyticsToken"));
    for (const char* property : {"Murvel uuid", "Account uuid", "Device uuid"}) analytics.unregisterSuperProperty(property);

    // Data collection: the providers on the device stores the settings name. The connectivity manager asks the
    // provider manager whether an active provider needs the network.
    auto providerManager = ProviderManager::make(ProviderManager::storesFromSettings(options.headless ? 0 : 60));
    providerManager->answerConnectivityQuestions();
    providerManager->answerPermissionQuestions();

    auto& login = LoginController::controller();
    login.launch();
    ServiceSignInController::shared().reload();  // the sign-in clients' ids and scopes
    center.post(LoginController::ApplicationDidBecomeActive);
    if (!waitFor([&] { return signedIn || failure.has_value(); }, StepTimeout) || failure) {
        std::fprintf(stderr, "murvel: sign-in failed: %s\n", failure.value_or("no answer in time").c_str());
        return base::Shutdown::finish(1);
    }

    auto query = QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()}, 40, std::nullopt, 0);
    bool paged = false;
    auto subscription = query->observe("items", [&] {
        base::DispatchQueue::main()->async([&] { paged = true; });
    });
    query->fetch();
    if (!waitFor([&] { return paged || failure.has_value(); }, StepTimeout) || failure || !query->items()) {
        std::fprintf(stderr, "murvel: the first page failed: %s\n", failure.value_or("no records").c_str());
        return base::Shutdown::finish(1);
    }

    std::map<std::string, int> byCategory;
    for (const auto& dent : *query->items()) {
        const auto* category = dent->values().getString("category");
        ++byCategory[category ? *category : "document"];
    }
    say("Login state: %d (%s)\n", login.getLoginControllerState(), stateText(login.getLoginControllerState()));
    say("Session: %s\n", VelloLogger::maskedId(*login.sessionId()).c_str());
    say("Records: %zu", query->items()->size());
    const char* separator = " (";
    for (const auto& [category, count] : byCategory) {
        say("%s%s %d", separator, category.c_str(), count);
        separator = ", ";
    }
    say("%s\n", byCategory.empty() ? "" : ")");
    // The person's preferences, as the settings screen groups them.
    bool preferencesLoaded = false;
    observers.push_back(center.addObserver(PreferencesManager::ChangedNotification, nullptr,
                                           [&](const base::Notification&) { preferencesLoaded = true; }));
    auto& preferences = PreferencesManager::manager();
    if (!waitFor([&] { return preferencesLoaded || failure.has_value(); }, StepTimeout) || failure) {
        std::fprintf(stderr, "murvel: the preferences failed: %s\n", failure.value_or("no answer in time").c_str());
        return base::Shutdown::finish(1);
    }
    const auto groups = preferences.groups();
    say("Preferences: %zu groups\n", groups.size());
    for (const auto& group : groups) {
        say("  %s (%lld):", group.groupName().c_str(), static_cast<long long>(group.groupId()));
        separator = " ";
        for (const auto& item : group.preferences()) {
            auto value = item.value();
            say("%s%s=%s", separator, item.name().c_str(),
                        value ? PreferencesManager::textValue(*value).c_str() : "");
            separator = ", ";
        }
        say("\n");
    }
    installReachabilityProbe();
    auto& connectivity = ConnectivityManager::manager();
    base::RunLoop::main().runUntilIdle();
    say("Backend reachable: %s\n", connectivity.canReachVello() ? "yes" : "no");
    if (options.headless) {
        // One collection run of every provider whose store the settings name, at once.
        auto& settings = base::Settings::shared();
        auto& defaults = base::UserDefaults::standard();
        const std::map<std::string, const char*> stores = {{"ContactsProvider", "contactsFolder"},
                                                           {"PhotosProvider", "photosFolder"},
                                                           {"CalendarProvider", "calendarsFolder"},
                                                           {"LocationProvider", "locationTrack"}};
        std::vector<std::shared_ptr<Provider>> collecting;
        for (const auto& provider : providerManager->providers()) {
            if (settings.string(stores.at(provider->className())).empty()) continue;
            defaults.setBool(provider->switchKey(), true);
            provider->resetHiatusDate();
            collecting.push_back(provider);
        }
        providerManager->startProviders();
        waitFor([&] {
            return std::all_of(collecting.begin(), collecting.end(), [&](const auto& p) {
                // A run ends with its counter report answered, so that nothing is in flight at exit.
                return !providerManager->checkIfProvierIsActive(*p) ||
                       (p->finishedRunCount() > 0 && !p->isRunning() && p->pendingReportCount() == 0);
            });
        }, 300);
        for (const auto& provider : providerManager->providers())
            say("Collected by %s: %lld records\n", provider->className().c_str(),
                static_cast<long long>(provider->totalSentCount()));
    }
    say("Request log: %s\n", (VelloLogger::logger().logsURL() / VelloLogger::logger().file().fileNameForDate(
                                                                            base::Clock::current().now())).c_str());
    base::RunLoop::main().runUntilIdle();  // the last log lines
    std::fflush(stdout);
    return base::Shutdown::finish(0);
}
