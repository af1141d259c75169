// What the backend client gets from the layers above at start (murvel::startUp hands them in): the alert
// of an error report, the log that report mails attach besides the request log, and demo mode, which every
// layer asks through this one hook.
#pragma once

#include <optional>
#include <string>

#include "base/StartUpHook.h"
#include "base/Value.h"
#include "device/AlertPresenter.h"

namespace murvel {

struct VelloHooks {
    // Shows an error report's "Unexpected error" question in the window.
    base::StartUpHook<void(device::Alert alert)> presentErrorAlert{"Error reports: the alert's presenter"};
    // The providers' log ({"data", "filename"}) that a report mail attaches after the request log.
    base::StartUpHook<std::optional<base::Dictionary>()> providerLog{"Error reports: the providers' log"};
    // Whether the application runs in demo mode (the demo controller's answer). Read on any thread.
    base::StartUpHook<bool()> demoModeOn{"Demo mode: whether it is on"};
    // Told of each command answered locally in demo mode (the demo controller shows its notice).
    base::StartUpHook<void(const std::string& commandName)> commandSimulated{
        "Demo mode: a command answered locally"};

    static VelloHooks& installed() { return base::installedHooks<VelloHooks>(); }
};

}  // namespace murvel
