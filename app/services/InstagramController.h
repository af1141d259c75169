// Instagram: application id and scope from "clientidsandscopes"; the service redirects to a page of the backend, which sends the person on to <bundle id>://instagram with the code and state.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "services/OAuthSignInController.h"
#include "Vello/BackendCommands.h"

namespace murvel {

class InstagramController : public OAuthSignInController {
public:
    using OAuthSignInController::OAuthSignInController;

    // Starts the sign-in at once.
    static std::shared_ptr<InstagramController> withCompletion(Completion completion) {
        auto controller = std::make_shared<InstagramController>(service(), std::move(completion));
        controller->start();
        return controller;
    }

    static void setScope(std::string scope) { std::lock_guard g(setting().lock); setting().scope = std::move(scope); }
    static std::string scope() { std::lock_guard g(setting().lock); return setting().scope; }
    static void setApplicationId(std::string applicationId) { std::lock_guard g(setting().lock); setting().applicationId = std::move(applicationId); }
    static std::string applicationId() { std::lock_guard g(setting().lock); return setting().applicationId; }

    static Service service() {
        std::string bundle = base::Bundle::main().bundleIdentifier();
        auto lower = [](const std::string& text) { return base::toLower(text); };
        Service s;
        s.name = "instagram";
        s.credentialType = 16;
        s.clientId = applicationId();
        s.scope = scope();
        s.redirectURI = instagramRedirect();
        s.authorizePage = "https://api.instagram.com/oauth/authorize/";
        s.query = [](const std::string& c, const std::string& r, const std::string& s, const std::string& t) {
            return "client_id=" + c + "&redirect_uri=" + r + "&response_type=code&scope=" + s + "&state=" + t + "&";
        };
        s.redirectScheme = lower(bundle);
        s.redirectHost = "instagram";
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
    static std::string instagramRedirect() {
        auto url = BackendCommands::instagramRedirectURL();
        return url ? url->absoluteString() : std::string();
    }
};

}  // namespace murvel
