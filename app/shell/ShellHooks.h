// What the root container and the top bar get from the screens and services built around them at start
// (murvel::startUp hands them in): the launch screen, onboarding, the PIN lock, demo mode's accounts and
// indicator, the first-use hints, topics, the action wheel and the sign-in with stored credentials. Demo mode
// itself is asked through VelloHooks::demoModeOn.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/StartUpHook.h"
#include "model/DentFilter.h"

namespace views {
class View;
}

namespace murvel {

struct ShellHooks {
    // The onboarding stage stored ("onboardingDone" once it has ended).
    base::StartUpHook<std::string()> onboardingStage{"The root container: the onboarding stage"};
    base::StartUpHook<void()> removeStoredCredentials{"The root container: the stored credentials' removal"};
    base::StartUpHook<void(std::function<void()> answered)> requestOnboardingType{
        "The root container: the onboarding type's request"};
    base::StartUpHook<void(std::function<void()> done)> launchScreenToOnboardingColor{
        "The root container: the launch screen's turn to the onboarding colour"};
    // True until the launch screen has been attached once in this process (LaunchScreenExtender).
    base::StartUpHook<bool()> launchScreenFirstTime{"The root container: the launch screen's first time"};
    base::StartUpHook<void(const std::shared_ptr<views::View>& view, double giveUpAfter)> attachLaunchScreen{
        "The root container: the launch screen's attach"};
    base::StartUpHook<void()> detachLaunchScreen{"The root container: the launch screen's detach"};
    // The primary view to start with (the preference "startview").
    base::StartUpHook<std::optional<std::string>()> startViewPreference{
        "The root container: the start view's preference"};
    base::StartUpHook<void()> refreshPinProtection{"The PIN lock: the protection's refresh"};
    base::StartUpHook<bool()> pinLockDue{"The PIN lock: whether it is due"};
    base::StartUpHook<bool()> pinProtectionOn{"The PIN lock: whether it is switched on"};
    base::StartUpHook<void()> notePinActivation{"The PIN lock: an activation noted"};
    base::StartUpHook<void()> resetPinTimer{"The PIN lock: the timer's reset"};
    base::StartUpHook<void()> loadDemoAccounts{"Demo mode: the demo accounts' load"};
    // Shows demo mode's indicator as demo mode now is.
    base::StartUpHook<void()> updateDemoIndicator{"Demo mode: the indicator's update"};
    base::StartUpHook<void()> reportVisit{"The root container: the visit's report"};
    base::StartUpHook<void(std::function<void(bool)> answer)> unseenTopicsExist{
        "The root container: whether unseen topics exist"};
    base::StartUpHook<void(const std::string& hintName)> hintViewEntered{"Hints: a primary view entered"};
    base::StartUpHook<void()> hintDrilldown{"Hints: a drill-down"};
    base::StartUpHook<void(bool longPress)> hintRangeButton{"Hints: the range button pressed"};
    // A long press on a filter of the filter bar opens the action wheel on its records.
    base::StartUpHook<void(DentFilterPtr filter, const std::string& name)> openActionWheel{
        "The root container: the action wheel on a filter"};
    // Hands the container's view, each time it is about to appear, to the off-screen HTML renderers.
    base::StartUpHook<void(const std::shared_ptr<views::View>& view)> offscreenRendererHost{
        "The root container: the off-screen renderers' host"};
    // The top bar's sign-in with the stored credentials ("ExistingCredentials").
    base::StartUpHook<void()> proceedWithExistingCredentials{
        "The top bar: the sign-in with stored credentials"};

    static ShellHooks& installed() { return base::installedHooks<ShellHooks>(); }
};

}  // namespace murvel
