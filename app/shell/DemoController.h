// Demo mode: the application signs in with the demo account in place of the stored one, so every screen shows
// the prepared demo archive. While it is on, the on-device providers count as inactive and the write commands
// are answered locally. The switch starts off at every launch and is never stored.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "base/Value.h"

namespace murvel {

class DemoController {
public:
    static DemoController& getSingletonInstance();

    bool isDemoMode() const { return demoMode_.load(); }
    // Whether the build names a demo account to sign in to.
    bool isAvailable() const;
    void setDemoMode(bool on) { demoMode_.store(on); }

    // Turns demo mode on and signs in again with the demo credentials; `completion` gets the result of that
    // sign-in, once, on the main queue. Without a demo account id of the build it fails at once.
    void enterDemoMode(std::function<void(bool success)> completion);
    // Turns demo mode off, signs in again with the stored credentials, clears the current filter and hides
    // the demo indicator at once.
    void leaveDemoMode();
    // A new sign-in by the login controller (reason Retry), on the main queue.
    void loginAfterChangedCredentials();
    // The result of a sign-in made while demo mode is on; any thread. Only a pending entry reacts.
    void loginDone(bool success);

    // {"avatar" (the demo photo's bytes, when the build has one), "name", "email" "Demo Account",
    //  "accountid"}: the acceptance-testing demo account when the user default "AcceptanceTesting" is set.
    base::Dictionary demoCredentials() const;

    // A write command was answered locally: the notice "notice-demo-command-simulated" shows for 5 s.
    void commandSimulated();
    static constexpr const char* SimulatedCommandNotice = "notice-demo-command-simulated";

    // Kept for the account screen and the root container; there is one demo account per build.
    void selectDemoAccount(int) {}
    void loadDemoAccounts() {}

    // Back to off with nothing pending (tests).
    void reset();

private:
    DemoController() = default;
    void clearFilterAndUpdateIndicator();
    void finishPending(bool success);

    std::atomic<bool> demoMode_{false};
    mutable std::mutex lock_;
    std::function<void(bool)> loginCompletedBlock_;
};

}  // namespace murvel
