/*
 * Describes Spotify's authorization-code sign-in for the shared OAuth code, built anew on each
 * call so that it picks up the current scope.
 */
#include "services/SpotifyController.h"

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"

namespace murvel {

OAuthSignInController::Service SpotifyController::service() {
    std::string bundle = base::Bundle::main().bundleIdentifier();
    Service s;
    s.name = "spotify";
    s.credentialType = CredentialsPost::Spotify;
    s.clientId = base::Settings::shared().string("spotifyClientId");
    s.redirectURI = bundle + "://spotify";
    s.authorizePage = "https://accounts.spotify.com/authorize";
    // Joins its arguments unchanged and does no escaping of its own.
    s.query = [](const std::string& c, const std::string& r, const std::string& sc, const std::string& t) {
        return "client_id=" + c + "&response_type=code&redirect_uri=" + r +
               "&response_mode=query&scope=" + sc + "&state=" + t + "&show_dialog=true";
    };
    // URL schemes ignore case, so the scheme is kept in lower case, while redirectURI keeps the
    // bundle's spelling.
    s.redirectScheme = base::toLower(bundle);
    s.redirectHost = "spotify";
    s.scope = scope();
    return s;
}

}  // namespace murvel
