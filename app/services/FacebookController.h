// Facebook: application id and scope from "clientidsandscopes"; the redirect comes back as fb<application id>://authorize/.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "services/OAuthSignInController.h"


namespace murvel {

class FacebookController : public OAuthSignInController {
public:
    using OAuthSignInController::OAuthSignInController;

    // Starts the sign-in at once.
    static std::shared_ptr<FacebookController> withCompletion(Completion completion) {
        auto controller = std::make_shared<FacebookController>(service(), std::move(completion));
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
        s.name = "facebook";
        s.credentialType = 15;
        s.clientId = applicationId();
        s.scope = scope();
        s.redirectURI = "fb" + applicationId() + "://authorize/";
        s.authorizePage = "https://www.facebook.com/dialog/oauth";
        s.query = [](const std::string& c, const std::string& r, const std::string& s, const std::string& t) {
            return "client_id=" + c + "&response_type=code%20granted_scopes&redirect_uri=" + r + "&scope=" + s + "&state=" + t + "&";
        };
        s.redirectScheme = lower("fb" + applicationId());
        s.redirectHost = "authorize";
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
