// The Twitter sign-in client: started once per process with the consumer key and secret, it logs a person in
// with the OAuth 1.0a flow (POST "oauth/request_token", the page "oauth/authorize", the callback
// "<bundle identifier>://twitter", POST "oauth/access_token" below the Twitter API base of the settings) and
// hands back a session with the person's token and token secret, or an error with a readable description.
// A new log-in ends a running one with an error.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Value.h"
#include "net/URL.h"

namespace murvel {

class OAuth1Flow;

class TwitterSignInClient {
public:
    struct Session {
        std::string authToken;
        std::string authTokenSecret;
        std::string userID;
        std::string userName;
    };
    using LogInCompletion =
        std::function<void(const std::optional<Session>& session, const std::optional<base::Error>& error)>;

    static TwitterSignInClient& shared();

    void startWithConsumerKey(std::string key, std::string secret);
    bool isStarted() const;
    int startCount() const;

    // The completion runs once, on the main queue or the HTTP session's callback queue.
    void logInWithCompletion(LogInCompletion completion);
    // YES when `url` was the pending log-in's callback. `options` are the open options (unused here).
    bool applicationOpenURL(const net::URL& url, const base::Dictionary& options);

    // Back to a client that was never started (tests).
    void reset();

private:
    std::shared_ptr<OAuth1Flow> currentFlow() const;

    mutable std::mutex lock_;
    std::string consumerKey_;
    std::string consumerSecret_;
    int starts_ = 0;
    std::shared_ptr<OAuth1Flow> flow_;
};

}  // namespace murvel
