#include "HeadlessRun.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoginController.h"
#include "Providers/ProviderManager.h"
#include "ReachabilityProbe.h"
#include "Vello/ErrorReporter.h"
#include "Vello/Session.h"
#include "Vello/VelloLogger.h"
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
#include "services/ConnectivityManager.h"
#include "services/ServiceSignInController.h"

namespace murvel {

namespace {

constexpr double StepTimeout = 60;  // seconds for the sign-in, and again for the first page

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
    std::optional<std::string> failure;
    bool signedIn = false;
    auto& center = base::NotificationCenter::defaultCenter();
    std::vector<base::ObserverToken> observers;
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

    auto& login = LoginController::controller();
    login.launch();
    ServiceSignInController::shared().reload();  // the sign-in clients' ids and scopes
    center.post(LoginController::ApplicationDidBecomeActive);
    if (!waitFor([&] { return signedIn || failure.has_value(); }, StepTimeout) || failure) {
        std::fprintf(stderr, "murvel: sign-in failed: %s\n", failure.value_or("no answer in time").c_str());
        return base::Shutdown::finish(1);
    }

    auto query =
        QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()}, 40, std::nullopt, 0);
    bool paged = false;
    auto subscription =
        query->observe("items", [&] { base::DispatchQueue::main()->async([&] { paged = true; }); });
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
    // The person's preferences, as the settings screen groups them.
    bool preferencesLoaded = false;
    observers.push_back(center.addObserver(PreferencesManager::ChangedNotification, nullptr,
                                           [&](const base::Notification&) { preferencesLoaded = true; }));
    auto& preferences = PreferencesManager::manager();
    if (!waitFor([&] { return preferencesLoaded || failure.has_value(); }, StepTimeout) || failure) {
        std::fprintf(stderr, "murvel: the preferences failed: %s\n",
                     failure.value_or("no answer in time").c_str());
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
    waitFor(
        [&] {
            return std::all_of(collecting.begin(), collecting.end(), [&](const auto& p) {
                // A run ends with its counter report answered, so that nothing is in flight at exit.
                return !providerManager->checkIfProvierIsActive(*p) ||
                       (p->finishedRunCount() > 0 && !p->isRunning() && p->pendingReportCount() == 0);
            });
        },
        300);
    for (const auto& provider : providerManager->providers())
        say("Collected by %s: %lld records\n", provider->className().c_str(),
            static_cast<long long>(provider->totalSentCount()));
    say("Request log: %s\n", (VelloLogger::logger().logsURL() /
                              VelloLogger::logger().file().fileNameForDate(base::Clock::current().now()))
                                 .c_str());
    base::RunLoop::main().runUntilIdle();  // the last log lines
    std::fflush(stdout);
    return base::Shutdown::finish(0);
}

}  // namespace murvel
