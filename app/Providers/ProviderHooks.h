// What the provider registry gets from the screens above it at start (murvel::startUp hands them in): the
// alerts, dialogs and questions of connecting an account or switching an on-device source on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/StartUpHook.h"
#include "device/AlertPresenter.h"
#include "views/ViewController.h"

namespace murvel {

struct ProviderHooks {
    using Presenter = std::shared_ptr<views::ViewController>;
    using MailCompletion = std::function<void(const std::string& account, const std::string& password,
                                              const std::string& host, const std::string& store)>;
    using ICloudCompletion = std::function<void(const std::string& appleId, const std::string& password)>;

    base::StartUpHook<void(device::Alert alert)> presentAlert{"Providers: the alert's presenter"};
    base::StartUpHook<void(const Presenter& presenter, MailCompletion completion)> presentMailCredentials{
        "Providers: the mail account's dialog"};
    base::StartUpHook<void(const Presenter& presenter, ICloudCompletion completion)> presentICloudCredentials{
        "Providers: the iCloud account's dialog"};
    base::StartUpHook<void(const Presenter& presenter)> showFacebookFailure{
        "Providers: the Facebook failure's screen"};
    // The hint box with the question and the buttons "No" and "Yes"; the answer is true for "Yes".
    base::StartUpHook<void(const Presenter& presenter, const std::string& question,
                           std::function<void(bool yes)> answer)>
        askPermission{"Providers: the permission question"};
    // The presenter when no delegate gives one (the application's frontmost screen).
    base::StartUpHook<Presenter()> defaultPresenter{"Providers: the default presenter"};

    static ProviderHooks& installed() { return base::installedHooks<ProviderHooks>(); }
};

}  // namespace murvel
