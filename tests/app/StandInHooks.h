// Stand-ins for the hooks the start-up installs, for tests that need another behaviour than the
// application's: a layer's whole structure put in place for a test's life (the start-up's comes back after),
// and stand-ins for the provider registry's screens.
#pragma once

#include <utility>

#include "Providers/ProviderHooks.h"

namespace murvel::test {

// Puts `hooks` in place of the layer's installed hooks for as long as it lives.
template <class Hooks>
class HooksInPlace {
public:
    explicit HooksInPlace(const Hooks& hooks) : installed_(Hooks::installed()) { Hooks::installed() = hooks; }
    ~HooksInPlace() { Hooks::installed() = installed_; }
    HooksInPlace(const HooksInPlace&) = delete;
    HooksInPlace& operator=(const HooksInPlace&) = delete;

private:
    Hooks installed_;
};

// The provider registry's screens without the application's: alerts go to the device's alert presenter
// (which a test reads), dialogs nowhere, a permission question is answered no, and there is no presenter. A
// test changes the ones it looks at.
inline ProviderHooks standInProviderScreens() {
    ProviderHooks hooks;
    hooks.presentAlert = [](device::Alert alert) {
        device::AlertPresenter::shared().present(std::move(alert));
    };
    hooks.presentMailCredentials = [](const ProviderHooks::Presenter&, ProviderHooks::MailCompletion) {};
    hooks.presentICloudCredentials = [](const ProviderHooks::Presenter&, ProviderHooks::ICloudCompletion) {};
    hooks.showFacebookFailure = [](const ProviderHooks::Presenter&) {};
    hooks.askPermission = [](const ProviderHooks::Presenter&, const std::string&,
                             std::function<void(bool)> answer) { answer(false); };
    hooks.defaultPresenter = [] { return ProviderHooks::Presenter(); };
    return hooks;
}

}  // namespace murvel::test
