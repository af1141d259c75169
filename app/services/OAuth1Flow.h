// The three-legged OAuth 1.0a flow (RFC 5849) that the Evernote and Twitter sign-ins run, signed with
// HMAC-SHA1:
//   1. a temporary credential from the request-token endpoint (with the callback URL);
//   2. the person's consent on the service's authorization page, shown on the web sign-in page;
//   3. the callback into the application with the verifier: taken only while the flow waits for it, and only
//      when its "oauth_token" is the pending temporary token;
//   4. the access token from the access-token endpoint, signed with the temporary token secret.
// The flow reports once: the access token's fields, or the step that failed and why (for the provider log).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Value.h"
#include "net/HttpSession.h"
#include "net/URL.h"

namespace murvel {

class OAuth1Flow : public std::enable_shared_from_this<OAuth1Flow> {
public:
    struct Service {
        std::string method = "GET";   // of both token requests
        std::string requestTokenURL;  // without query
        std::string authorizeURL;     // without query; "oauth_token" is added
        std::string accessTokenURL;   // without query
        std::string consumerKey;
        std::string consumerSecret;
        std::string callbackURL;
        std::string callbackScheme;  // lower case
        std::string callbackHost;    // lower case
    };
    struct Outcome {
        std::optional<base::Dictionary> accessFields;  // "oauth_token", "oauth_token_secret", ... on success
        std::string action;                            // the failed step: "requestTemporaryToken", ...
        std::string comment;                           // why it failed
        std::optional<net::URL> url;                   // the failed request's URL, when there was one
    };
    using Completion = std::function<void(const Outcome&)>;

    OAuth1Flow(Service service, Completion completion);

    // Step 1 (the nonce of the first request is made with the flow).
    void requestTemporaryToken();
    // Step 3: YES when `url` is this flow's pending callback.
    bool handleURL(const net::URL& url);
    // Ends a flow that is still running as a failure (a newer sign-in replaced it).
    void abandon(const std::string& reason);

    const std::string& nonce() const { return nonce_; }
    std::string temporaryToken() const;
    std::string temporaryTokenSecret() const;
    // The consent page's address once the temporary credential has arrived.
    std::string authorizationPage() const;

    // The parameters of each token request, in the order they are sent; "oauth_signature" follows them.
    static std::string timestamp();

private:
    void presentAuthorizationPage();
    void requestAccessToken(const std::string& token, const std::string& verifier);
    void finish(Outcome outcome);

    Service service_;
    std::shared_ptr<net::HttpSession> session_;
    std::string nonce_;
    mutable std::mutex lock_;
    Completion completion_;
    std::string temporaryToken_;
    std::string temporaryTokenSecret_;
    std::string page_;
    bool waitingForCallback_ = false;
};

}  // namespace murvel
