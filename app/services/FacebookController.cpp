/*
 * Describes the Facebook sign-in as data for the shared OAuth controller: where to send the
 * person, how to build the query and which redirect to accept.
 */
#include "services/FacebookController.h"

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"

namespace murvel {

OAuthSignInController::Service FacebookController::service() {
    std::string bundle = base::Bundle::main().bundleIdentifier();
    Service s;
    s.name = "facebook";
    s.credentialType = CredentialsPost::Facebook;
    s.clientId = applicationId();
    s.redirectURI = "fb" + s.clientId + "://authorize/";
    s.authorizePage = "https://www.facebook.com/dialog/oauth";
    // The values are joined as they come, without escaping here. The space in response_type is
    // already written as %20.
    s.query = [](const std::string& c, const std::string& r, const std::string& sc, const std::string& t) {
        return "client_id=" + c + "&response_type=code%20granted_scopes&redirect_uri=" + r + "&scope=" + sc +
               "&state=" + t + "&";
    };
    s.redirectScheme = base::toLower("fb" + s.clientId);
    s.redirectHost = "authorize";
    s.scope = scope();
    return s;
}

}  // namespace murvel
