/*
 * Holds the consumer key and secret and the latest OAuth1Flow for the whole process. The key must
 * be set before a log-in, which copies it into a new flow, stores that flow, abandons the previous
 * one and asks for a temporary token. applicationOpenURL() passes the callback to the stored flow,
 * whose outcome becomes a session or an error. The lock guards the fields only and is released
 * before a flow is called.
 */
#include "services/TwitterSignInClient.h"

#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "services/OAuth1Flow.h"

namespace murvel {

namespace {
constexpr const char* TwitterErrorDomain = "TWTRLogInErrorDomain";

std::string twitterBase() {
    std::string base = base::Settings::shared().string("twitterAPIBaseURL", "https://api.twitter.com/");
    // The endpoint paths are appended directly, so the base has to end in a slash.
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}
}  // namespace

TwitterSignInClient& TwitterSignInClient::shared() {
    static TwitterSignInClient* shared = new TwitterSignInClient();  // lives for the whole process
    return *shared;
}

// A repeated start replaces the key and secret and raises the count. A log-in already under way
// keeps the pair it copied.
void TwitterSignInClient::startWithConsumerKey(std::string key, std::string secret) {
    std::lock_guard guard(lock_);
    consumerKey_ = std::move(key);
    consumerSecret_ = std::move(secret);
    ++starts_;
}

bool TwitterSignInClient::isStarted() const {
    std::lock_guard guard(lock_);
    return starts_ > 0;
}

int TwitterSignInClient::startCount() const {
    std::lock_guard guard(lock_);
    return starts_;
}

// Returns a shared pointer so that the flow stays alive for the caller even if another log-in
// replaces it meanwhile.
std::shared_ptr<OAuth1Flow> TwitterSignInClient::currentFlow() const {
    std::lock_guard guard(lock_);
    return flow_;
}

void TwitterSignInClient::logInWithCompletion(LogInCompletion completion) {
    const std::string base = twitterBase();
    const std::string bundle = base::Bundle::main().bundleIdentifier();
    OAuth1Flow::Service service;
    service.method = "POST";
    service.requestTokenURL = base + "oauth/request_token";
    service.authorizeURL = base + "oauth/authorize";
    service.accessTokenURL = base + "oauth/access_token";
    service.callbackURL = bundle + "://twitter";
    // URL schemes ignore case, so the one to match is kept in lower case: "Org.App" gives
    // "org.app".
    service.callbackScheme = base::toLower(bundle);
    service.callbackHost = "twitter";
    {
        // Both are copied under one lock, so a key is not paired with the secret of another start.
        std::lock_guard guard(lock_);
        service.consumerKey = consumerKey_;
        service.consumerSecret = consumerSecret_;
    }
    auto flow = std::make_shared<OAuth1Flow>(service, [completion = std::move(completion)](
                                                          const OAuth1Flow::Outcome& outcome) {
        if (!outcome.accessFields) {
            completion(std::nullopt,
                       base::Error{TwitterErrorDomain, 1, outcome.action + ": " + outcome.comment, {}});
            return;
        }
        auto field = [&](const char* name) {
            const base::String* text = outcome.accessFields->getString(name);
            return text ? std::string(*text) : std::string();
        };
        Session session{field("oauth_token"), field("oauth_token_secret"), field("user_id"),
                        field("screen_name")};
        // Only the secret is required here. Other absent fields arrive as empty strings, and
        // TwitterController checks the token itself.
        if (session.authTokenSecret.empty()) {
            completion(std::nullopt,
                       base::Error{TwitterErrorDomain, 1, "The access token came without its secret", {}});
            return;
        }
        completion(session, std::nullopt);
    });
    std::shared_ptr<OAuth1Flow> replaced;
    {
        std::lock_guard guard(lock_);
        // Swapped under the lock but abandoned after it: abandoning can run the older completion,
        // and if that called this client again, the non-recursive mutex would deadlock. flow_
        // isn't cleared when a log-in ends, so this may also be a finished flow.
        replaced = std::exchange(flow_, flow);
    }
    if (replaced) replaced->abandon("A newer log-in replaced this one");
    flow->requestTemporaryToken();
}

bool TwitterSignInClient::applicationOpenURL(const net::URL& url, const base::Dictionary&) {
    auto flow = currentFlow();
    return flow && flow->handleURL(url);
}

void TwitterSignInClient::reset() {
    // Declared before the guard so that it is destroyed after it; the flow's destructor then runs
    // with the lock released.
    std::shared_ptr<OAuth1Flow> dropped;
    std::lock_guard guard(lock_);
    consumerKey_.clear();
    consumerSecret_.clear();
    starts_ = 0;
    dropped = std::exchange(flow_, nullptr);
}

}  // namespace murvel
