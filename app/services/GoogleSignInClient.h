// The sign-in client for Google accounts: configured with the application's client id, the backend's server
// client id and the scopes; it opens Google's authorization page on the web sign-in page and reads the code
// from the redirect, which the application hands to the backend as the server authorization code.
//
// The redirect is the reversed client id as scheme, with the path "/oauth2redirect"; it is taken only while a
// sign-in waits, and only with that sign-in's state (128-bit random, used once). The delegate's callback runs
// once per sign-in, on the thread that handled the URL (the main thread), or at once when the client is not
// configured.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "net/URL.h"

namespace murvel {

class GoogleSignInClient {
public:
    struct User {
        std::string serverAuthCode;
    };
    using SignInCallback =
        std::function<void(const std::optional<User>& user, const std::optional<base::Error>& error)>;

    static GoogleSignInClient& shared();

    void configure(std::optional<std::string> clientId, std::optional<std::string> serverClientId,
                   std::optional<std::vector<std::string>> scopes);
    void setScopes(std::optional<std::vector<std::string>> scopes);
    const std::optional<std::string>& clientId() const { return clientId_; }
    const std::optional<std::string>& serverClientId() const { return serverClientId_; }
    const std::optional<std::vector<std::string>>& scopes() const { return scopes_; }
    bool isConfigured() const;

    void setDelegate(SignInCallback didSignIn) { didSignIn_ = std::move(didSignIn); }
    void signIn();
    void signOut();
    bool isSignInPending() const { return !state_.empty(); }
    // YES when `url` is the pending sign-in's redirect.
    bool handleURL(const net::URL& url);
    std::string redirectScheme() const;

    // Back to a new client (tests).
    void reset();

private:
    std::optional<std::string> clientId_;
    std::optional<std::string> serverClientId_;
    std::optional<std::vector<std::string>> scopes_;
    SignInCallback didSignIn_;
    std::string state_;
    std::string page_;
};

}  // namespace murvel
