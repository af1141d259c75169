/*
 * Builds the Microsoft sign-in description from the selected services and starts the shared OAuth
 * controller with it. The services' values supply the scope, and their keys become the
 * provider-type ids.
 */
#include "services/MicrosoftController.h"

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "services/ServiceSignInController.h"

namespace murvel {

OAuthSignInController::Service MicrosoftController::service(const std::optional<base::Dictionary>& services) {
    std::string bundle = base::Bundle::main().bundleIdentifier();
    Service s;
    s.name = "microsoft";
    s.credentialType = CredentialsPost::Microsoft;
    s.clientId = base::Settings::shared().string("microsoftClientId");
    // A dictionary that is present but empty takes this branch too and gives an empty scope; the
    // class scope is used only for nullopt.
    if (services) {
        std::string joined;
        for (const auto& [id, scopes] : *services) {
            const base::Array* list = scopes.getArray();
            // An entry without a list adds no scope, yet its key is still among those converted to
            // ids below. Lists ["a", "b"] and ["c"], visited in that order, join to "a b c";
            // repeated scopes are kept.
            if (!list) continue;
            for (const auto& item : *list)
                if (const auto* text = item.getString()) joined += (joined.empty() ? "" : " ") + *text;
        }
        s.scope = joined;
        s.providerTypeIds = ServiceSignInController::stringKeysToNumberArray(*services);
    } else {
        s.scope = scope();
        s.providerTypeIds = base::Array();
    }
    s.redirectURI = bundle + "://azure";
    s.authorizePage = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize";
    s.query = [](const std::string& c, const std::string& r, const std::string& sc, const std::string& t) {
        return "client_id=" + c + "&response_type=code&redirect_uri=" + r +
               "&response_mode=query&scope=" + sc + "&state=" + t;
    };
    s.redirectScheme = base::toLower(bundle);
    s.redirectHost = "azure";
    s.splitQueryByHand = true;
    return s;
}

std::shared_ptr<MicrosoftController> MicrosoftController::withServices(
    const std::optional<base::Dictionary>& services, Completion completion) {
    auto controller = std::make_shared<MicrosoftController>(service(services), std::move(completion));
    controller->start();
    return controller;
}

}  // namespace murvel
