#include "HeadlessRun.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApplicationHooks.h"
#include "LoginController.h"
#include "Providers/ProviderManager.h"
#include "ReachabilityProbe.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "Vello/Session.h"
#include "Vello/VelloLogger.h"
#include "Vello/VelloRetriever.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "base/Shutdown.h"
#include "base/UserDefaults.h"
#include "device/AnalyticsClient.h"
#include "device/MailComposer.h"
#include "model/DentFilter.h"
#include "model/PreferencesManager.h"
#include "model/QueryVelloRetriever.h"
#include "net/Reachability.h"
#include "services/ConnectivityManager.h"
#include "services/ServiceSignInController.h"

namespace murvel {

namespace {

// The seconds each step may take: the sign-in, the first page, the preferences, the reachability; and the
// collection. MURVEL_HEADLESS_STEP_LIMIT (seconds) sets them all, for tests that should not wait a minute.
struct Limits {
    double step = 60;
    double collection = 300;
};
Limits limits() {
    Limits limits;
    if (const char* text = std::getenv("MURVEL_HEADLESS_STEP_LIMIT")) {
        char* end = nullptr;
        double seconds = std::strtod(text, &end);
        if (end != text && *end == 0 && seconds > 0 && seconds <= 86400)
            limits.step = limits.collection = seconds;
    }
    return limits;
}

const char* stateText(int state) {
    switch (state) {
        case LoginController::AccountAttached:
            return "signed in, account attached";
        case LoginController::NoAccountAttached:
            return "signed in, no account attached";
        case LoginController::SignInFailed:
            return "sign-in failed";
        default:
            return "no sign-in answer";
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
}  // namespace

int runHeadless() {
    // Everything below reads what the start-up installs.
    if (!startedUp()) {
        std::fprintf(stderr, "murvel: the application's start-up has not run\n");
        return 1;
    }
    const Limits limit = limits();
    std::optional<std::string> failure;
    auto& center = base::NotificationCenter::defaultCenter();
    std::vector<base::ObserverToken> observers;
    // A server that answers is reachable whichever instance asks first: the probe is there before anything
    // that watches the backend's reachability is made.
    installReachabilityProbe();
    // What the application delegate and the shell will do: present report mails, answer the handshake.
    observers.push_back(center.addObserver(
        ErrorReporter::PresentErrorViewController, nullptr, [](const base::Notification& n) {
            if (auto composer = n.senderAs<device::MailComposer>())
                if (auto path = composer->present())
                    std::fprintf(stderr, "Error report written to %s\n", path->c_str());
        }));
    observers.push_back(center.addObserver(
        LoginController::ExistingCredentialsNotification, nullptr, [](const base::Notification&) {
            if (!LoginController::controller().isSettingUp())
                base::DispatchQueue::main()->async(
                    [] { LoginController::controller().proceedWithExistingCredentials(); });
        }));
    observers.push_back(center.addObserver(
        LoginController::FailedCredentialsNotification, nullptr, [&](const base::Notification&) {
            base::DispatchQueue::main()->async([&] { failure = failure.value_or("Registration failed"); });
        }));
    // Only to say why a step got no answer: the steps themselves wait for what they can read.
    auto unanswered = std::make_shared<std::atomic<int>>(0);
    observers.push_back(center.addObserver(VelloRetriever::BackendUnresponsiveNotification, nullptr,
                                           [unanswered](const base::Notification&) { ++*unanswered; }));
    ErrorReporter::setObserver([&](const ErrorReporter::Report& report) {
        std::string message = report.message;
        base::DispatchQueue::main()->async([&, message] { failure = failure.value_or(message); });
    });
    // The reason a step ended without its answer.
    auto noAnswer = [&](int unansweredBefore) {
        auto url = BackendURL::currentURL();
        const bool reachable =
            url && (net::Reachability::flagsForHost(url->host()) & net::Reachability::Reachable);
        if (*unanswered == unansweredBefore && reachable) return std::string("no answer in time");
        return "no answer in time (the backend at " + (url ? url->absoluteString() : std::string("?")) +
               " does not answer)";
    };

    // The analytics client, with the project token of the build (empty: nothing leaves the process).
    auto& analytics = device::AnalyticsClient::shared();
    analytics.start(base::Settings::shared().string("analyticsToken"));
    for (const char* property : {"Murvel uuid", "Account uuid", "Device uuid"})
        analytics.unregisterSuperProperty(property);

    // Data collection: the providers on the device stores the settings name. The connectivity manager asks
    // the provider manager whether an active provider needs the network. The location track comes as one
    // update.
    auto providerManager = ProviderManager::make(ProviderManager::storesFromSettings(0));
    providerManager->answerConnectivityQuestions();
    providerManager->answerPermissionQuestions();

    // Each step waits for a state it reads, not for a notification: whichever process-wide instance was made
    // first may have had its answer (and posted it) before the step began.
    auto& login = LoginController::controller();
    int unansweredBefore = *unanswered;
    login.launch();
    ServiceSignInController::shared().reload();  // the sign-in clients' ids and scopes
    center.post(LoginController::ApplicationDidBecomeActive);
    if (!waitFor([&] { return login.sessionId().has_value() || failure.has_value(); }, limit.step) ||
        failure) {
        std::fprintf(stderr, "murvel: sign-in failed: %s\n",
                     failure.value_or(noAnswer(unansweredBefore)).c_str());
        return base::Shutdown::finish(1);
    }

    auto query =
        QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()}, 40, std::nullopt, 0);
    bool paged = false;
    auto subscription =
        query->observe("items", [&] { base::DispatchQueue::main()->async([&] { paged = true; }); });
    unansweredBefore = *unanswered;
    query->fetch();
    if (!waitFor([&] { return paged || failure.has_value(); }, limit.step) || failure || !query->items()) {
        std::fprintf(stderr, "murvel: the first page failed: %s\n",
                     failure.value_or(paged ? "no records" : noAnswer(unansweredBefore)).c_str());
        return base::Shutdown::finish(1);
    }

    std::map<std::string, int> byCategory;
    for (const auto& dent : *query->items()) {
        const auto* category = dent->values().getString("category");
        ++byCategory[category ? *category : "document"];
    }
    say("Login state: %d (%s)\n", login.getLoginControllerState(),
        stateText(login.getLoginControllerState()));
    say("Session: %s\n", VelloLogger::maskedId(*login.sessionId()).c_str());
    say("Records: %zu", query->items()->size());
    const char* separator = " (";
    for (const auto& [category, count] : byCategory) {
        say("%s%s %d", separator, category.c_str(), count);
        separator = ", ";
    }
    say("%s\n", byCategory.empty() ? "" : ")");
    // The person's preferences, as the settings screen groups them. The manager was made (and fetched)
    // by whoever used it first, possibly long before this step.
    auto& preferences = PreferencesManager::manager();
    unansweredBefore = *unanswered;
    using Load = PreferencesManager::LoadState;
    if (!waitFor([&] { return preferences.loadState() != Load::Waiting || failure.has_value(); },
                 limit.step) ||
        preferences.loadState() != Load::Loaded) {
        std::string reason =
            failure ? *failure : preferences.lastFailure().value_or(noAnswer(unansweredBefore));
        std::fprintf(stderr, "murvel: the preferences failed: %s\n", reason.c_str());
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
    // The backend answered a moment ago; its reachability follows from that (or from the probe) shortly.
    auto& connectivity = ConnectivityManager::manager();
    waitFor([&] { return connectivity.canReachVello(); }, limit.step);
    say("Backend reachable: %s\n", connectivity.canReachVello() ? "yes" : "no");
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
    unansweredBefore = *unanswered;
    providerManager->startProviders();
    const bool collected = waitFor(
        [&] {
            return std::all_of(collecting.begin(), collecting.end(), [&](const auto& p) {
                // A run ends with its counter report answered, so that nothing is in flight at exit.
                return !providerManager->checkIfProvierIsActive(*p) ||
                       (p->finishedRunCount() > 0 && !p->isRunning() && p->pendingReportCount() == 0);
            });
        },
        limit.collection);
    for (const auto& provider : providerManager->providers())
        say("Collected by %s: %lld records\n", provider->className().c_str(),
            static_cast<long long>(provider->totalSentCount()));
    say("Request log: %s\n", (VelloLogger::logger().logsURL() /
                              VelloLogger::logger().file().fileNameForDate(base::Clock::current().now()))
                                 .c_str());
    base::RunLoop::main().runUntilIdle();  // the last log lines
    std::fflush(stdout);
    if (!collected) {
        // What was sent is counted above; a run that did not end is no success.
        std::fprintf(stderr, "murvel: the collection did not finish: %s\n",
                     noAnswer(unansweredBefore).c_str());
        return base::Shutdown::finish(1);
    }
    return base::Shutdown::finish(0);
}

}  // namespace murvel
