// Shown by the PIN lock after the fifth wrong entry: a message box over a blurred picture of the lock that
// can be left only by its two buttons, back to the entry or log out (both unwind to the lock screen).
#pragma once

#include "ui/BlurredModalMessageBoxViewController.h"

namespace murvel {

class NoAttemptsLeftViewController : public BlurredModalMessageBoxViewController {
public:
    static constexpr const char* SceneName = "NoAttemptsLeftViewController";
    static constexpr const char* EntrySegue = "unwindToPinEntrySegue";
    static constexpr const char* LogoutSegue = "unwindToPinLogoutSegue";

    void viewDidLoad() override;
};

}  // namespace murvel
