// The sign-in of a connected web service with the OAuth 2.0 authorization-code flow: the service's
// authorization page is opened on the web sign-in page, the service sends the person back to the
// application's URL with a code, and the code is posted to the backend's "credentials", which exchanges it
// and collects. SpotifyController, MicrosoftController, FacebookController and InstagramController describe
// their service with a Service value; DropboxController, TwitterController and EvernoteController use the
// same family for the redirect rule.
//
// A redirect is taken only while the sign-in waits for it, and only with this sign-in's state: a 128-bit
// random value used once. The completion runs exactly once: with the post's result, or with NO when the
// sign-in cannot start (no client id), the redirect carries an error or no code, or there is no user id.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Value.h"
#include "model/BackendCommands.h"
#include "net/URL.h"
#include "services/CredentialsSignIn.h"

namespace murvel {

class OAuthSignInController : public CredentialsSignIn {
public:
    struct Service {
        std::string name;  // for the log: "spotify", "microsoft", ...
        CredentialsPost::Type credentialType = CredentialsPost::RemoveCredentials;
        std::string clientId;
        std::string scope;
        std::string redirectURI;    // unescaped
        std::string authorizePage;  // absolute URL without query
        // The query with the four placeholders filled: client id, escaped redirect, escaped scope, state.
        std::function<std::string(const std::string&, const std::string&, const std::string&,
                                  const std::string&)>
            query;
        std::string redirectScheme;                  // lower case
        std::string redirectHost;                    // lower case
        bool splitQueryByHand = false;               // the Microsoft reading of the redirect's query
        std::optional<base::Array> providerTypeIds;  // Microsoft: added to the body
    };

    OAuthSignInController(Service service, Completion completion);
    virtual ~OAuthSignInController() = default;

    // Opens the authorization page, or completes with NO when the service has no client id.
    void start();
    // YES when `url` is this sign-in's redirect (then the sign-in ends); NO otherwise.
    virtual bool handleURL(const net::URL& url);

    const std::string& redirectUrl() const { return escapedRedirect_; }  // escaped with the path escaper
    const Service& service() const { return service_; }

    // The redirect's parameters: query items (a later one wins), or the Microsoft split: parts of exactly
    // one "=", both sides percent-decoded.
    static base::Dictionary resolveQuery(const net::URL& url, bool splitByHand);

private:
    Service service_;
    mutable std::mutex lock_;
    std::string state_;
    std::string escapedRedirect_;
    std::optional<std::string> authorizationURL_;
    bool pending_ = false;
};

// What the services share: the factory that starts a sign-in, and the class-wide scope and application id
// that "clientidsandscopes" sets. `Derived::service()` describes the service with the current settings.
template <class Derived>
class OAuthService : public OAuthSignInController {
public:
    using OAuthSignInController::OAuthSignInController;

    // Starts the sign-in at once.
    static std::shared_ptr<Derived> withCompletion(Completion completion) {
        auto controller = std::make_shared<Derived>(Derived::service(), std::move(completion));
        controller->start();
        return controller;
    }
    static void setScope(std::string scope) { store(&Setting::scope, std::move(scope)); }
    static std::string scope() { return read(&Setting::scope); }
    static void setApplicationId(std::string id) { store(&Setting::applicationId, std::move(id)); }
    static std::string applicationId() { return read(&Setting::applicationId); }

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
    static void store(std::string Setting::*field, std::string value) {
        std::lock_guard guard(setting().lock);
        setting().*field = std::move(value);
    }
    static std::string read(std::string Setting::*field) {
        std::lock_guard guard(setting().lock);
        return setting().*field;
    }
};

}  // namespace murvel
