// Spotify: client id from the build's settings, scope from "clientidsandscopes".
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "services/OAuthSignInController.h"


namespace murvel {

class SpotifyController : public OAuthSignInController {
public:
    using OAuthSignInController::OAuthSignInController;

    // Starts the sign-in at once.
    static std::shared_ptr<SpotifyController> withCompletion(Completion completion) {
        auto controller = std::make_shared<SpotifyController>(service(), std::move(completion));
        controller->start();
        return controller;
    }

    static void setScope(std::string scope) { std::lock_guard g(setting().lock); setting().scope = std::move(scope); }
    static std::string scope() { std::lock_guard g(setting().lock); return setting().scope; }

    static Service service() {
        std::string bundle = base::Bundle::main().bundleIdentifier();
        auto lower = [](const std::string& text) { return base::toLower(text); };
        Service s;
        s.name = "spotify";
        s.credentialType = 12;
        s.clientId = base::Settings::shared().string("spotifyClientId");
        s.scope = scope();
        s.redirectURI = bundle + "://spotify";
        s.authorizePage = "https://accounts.spotify.com/authorize";
        s.query = [](const std::string& c, const std::string& r, const std::string& s, const std::string& t) {
            return "client_id=" + c + "&response_type=code&redirect_uri=" + r + "&response_mode=query&scope=" + s + "&state=" + t + "&show_dialog=true";
        };
        s.redirectScheme = lower(bundle);
        s.redirectHost = "spotify";
        return s;
    }

private:
    struct Setting {
        std::mutex lock;
        std::string scope;
        std::string applicationId;
    };
    static Setting& setting() {
        static Setting shared;
        return shared;
    }
};

}  // namespace murvel
