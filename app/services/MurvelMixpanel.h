// The one place through which the application reports usage to the analytics service: each method builds one
// event with a fixed name and fixed property keys and hands it to the analytics client.
//
// Every event passes one gate (track()): first the client is told who the person is (the analytics id that
// the backend gives at sign-in, else an anonymous random id), then the event is sent unless the user-defaults
// bool "DisableMixpanel" is set. While it is set no event, identify or user-property call leaves through the
// facade, the alias made at account creation and the identity reset included.
//
// Main thread only: the facade's state (anonymous id, last identified id, last tracked view) has no lock.
#pragma once

#include <optional>
#include <string>

#include "base/Value.h"
#include "model/DentFilter.h"

namespace device {
class AnalyticsClient;
}

namespace murvel {

class MurvelMixpanel {
public:
    MurvelMixpanel() = delete;

    static constexpr const char* DisableKey = "DisableMixpanel";
    static constexpr const char* AllowAcceptanceTestingKey = "AllowAcceptanceTesting";
    static constexpr const char* FirstTimeOnboardingResetDoneKey = "firstTimeOnboardingResetDone";

    static void trackData(const base::Dictionary& data);
    static void trackView(const std::string& view, const std::optional<std::string>& subview,
                          const DentFilter::Ptr& filter);
    static void trackNotification(const std::string& name, const std::string& type,
                                  const std::string& details, const std::string& status,
                                  const std::optional<std::string>& provider);
    static void trackNotification(const std::optional<std::string>& name,
                                  const std::optional<std::string>& provider, const std::string& type,
                                  bool clicked);
    static void trackFilter(const std::string& method, bool longPress, const std::string& view,
                            const DentFilter::Ptr& filter,
                            const std::optional<std::string>& subMethod = std::nullopt);
    static void trackOnboarding(const std::string& view);
    static void trackAnonymousOnboarding(const std::string& view);
    static void trackOnboardingStatus(const std::string& status);
    static void trackTooltip(const std::string& hintName);
    static void trackProvider(const std::string& provider, const std::string& source);
    static void trackProvider(const std::string& provider, const std::string& source,
                              const std::string& status);
    static void trackActOnContent(const std::string& view, const std::string& type);
    static void trackActOnContent(const std::string& view, const std::string& type,
                                  const std::string& status);
    static void trackAccount(const std::string& action);
    static void trackAccount(const std::string& action, const base::Dictionary& additionalData);
    static void setKey(const std::string& key, bool boolValue);

    // The gate through which every event above goes.
    static void track(const std::string& event, const std::optional<base::Dictionary>& properties);
    // "Filter Count" and "Filter Names" (the operations of the filter's subfilters, sorted without regard
    // to case and joined with ", "); no filter gives "Filter Count" 0 alone.
    static void addFilterData(const DentFilter::Ptr& filter, base::Dictionary& properties);

    static void updateMixpanelId();
    static void loggedIn() { updateMixpanelId(); }
    static void loggedOut();
    static void resetToRandomDistinctId();
    static void createdAccount();

    // The analytics client for the few callers that talk to it directly; nothing while "DisableMixpanel" or
    // "AllowAcceptanceTesting" is set.
    static device::AnalyticsClient* murvelInstance();

    static bool isDisabled();
    // Tests: forget the anonymous id, the last identified id and the last tracked view.
    static void resetForTesting();
};

}  // namespace murvel
