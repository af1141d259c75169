// The Dropbox sign-in client: set up once per process with the app key, it authorizes with the OAuth 2.0
// code flow and PKCE (S256; no client secret lives in the application): the authorization page of the
// settings is opened through the block it is given, the redirect "db-<app key>://2/token" brings the code
// with the state of the pending authorization (128-bit random, used once), and the code is exchanged for an
// access token at "oauth2/token" below the Dropbox API base of the settings. With the token it reads the
// current account ("2/users/get_current_account").
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/HttpSession.h"
#include "net/URL.h"

namespace murvel {

class DropboxSignInClient {
public:
    struct AccessToken {
        std::string accessToken;
        std::string uid;  // the account id the token belongs to
    };
    struct AuthResult {
        enum Kind { Success, Cancel, Error } kind = Error;
        std::optional<AccessToken> token;
        std::string errorDescription;
    };
    struct Account {
        std::string accountId;
        std::optional<std::string> email;
    };
    using OpenURL = std::function<void(const std::string& url)>;

    static DropboxSignInClient& shared();

    void setupWithAppKey(std::string appKey);
    bool isSetUp() const;
    const std::string& appKey() const { return appKey_; }
    std::string redirectURI() const;

    // Starts an authorization: the page's address is handed to `openURL`. Without an app key nothing opens
    // and the answer is false.
    bool authorize(const OpenURL& openURL);
    // The pending authorization's redirect: false for any other URL (nothing happens). Otherwise the
    // authorization ends and `done` runs once, on the HTTP session's callback queue after the code exchange,
    // or at once for a refusal or an error in the redirect.
    bool handleRedirectURL(const net::URL& url, std::function<void(AuthResult)> done);
    // The current account of the signed-in client; nothing when it cannot be read. Runs `done` once.
    void getCurrentAccount(std::function<void(std::optional<Account>)> done);

    // Back to a client that was never set up (tests).
    void reset();

private:
    mutable std::mutex lock_;
    std::string appKey_;
    bool setUp_ = false;
    std::string state_;
    std::string verifier_;
    std::optional<AccessToken> token_;
    std::shared_ptr<net::HttpSession> session_;
};

}  // namespace murvel
