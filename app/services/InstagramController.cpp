/*
 * Describes the Instagram sign-in as data for the shared OAuth controller, with the redirect
 * address taken from the backend commands.
 */
#include "services/InstagramController.h"

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "model/BackendCommands.h"

namespace murvel {

OAuthSignInController::Service InstagramController::service() {
    std::string bundle = base::Bundle::main().bundleIdentifier();
    Service s;
    s.name = "instagram";
    s.credentialType = CredentialsPost::Instagram;
    s.clientId = applicationId();
    auto redirect = BackendCommands::instagramRedirectURL();
    // An absent redirect URL becomes an empty string. This web address is the one sent to
    // Instagram.
    s.redirectURI = redirect ? redirect->absoluteString() : std::string();
    s.authorizePage = "https://api.instagram.com/oauth/authorize/";
    s.query = [](const std::string& c, const std::string& r, const std::string& sc, const std::string& t) {
        return "client_id=" + c + "&redirect_uri=" + r + "&response_type=code&scope=" + sc + "&state=" + t +
               "&";
    };
    // The scheme and host describe the later hop into the application, so they differ from
    // redirectURI: "com.Example.App" is matched as "com.example.app" with host "instagram".
    s.redirectScheme = base::toLower(bundle);
    s.redirectHost = "instagram";
    s.scope = scope();
    return s;
}

}  // namespace murvel
