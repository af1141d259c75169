/*
 * Runs a sign-in as a chain of steps, each started by the answer to the one before: temporary
 * token, consent page, callback, access token. Answers arrive in blocks that hold the flow weakly,
 * so the owner must keep it alive until it reports. The lock guards the tokens, the page address,
 * the waiting flag and the completion, and is released before pages are opened or closed and
 * before the completion runs. Failures and success alike end in finish().
 */
#include "services/OAuth1Flow.h"

#include <cstdio>

#include "base/Clock.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/SharedSelf.h"
#include "device/WebSignInPage.h"
#include "services/OAuth1Signature.h"
#include "services/OAuth1TokenRequest.h"

namespace murvel {

OAuth1Flow::OAuth1Flow(Service service, Completion completion)
    : service_(std::move(service)),
      session_(net::HttpSession::make("murvel.OAuth1Flow")),
      nonce_(base::Crypto::uuidV4()),
      completion_(std::move(completion)) {}

// Rounds to the nearest whole number and prints no fraction or exponent: 1700000000.6 becomes
// "1700000001".
std::string OAuth1Flow::timestamp() {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", base::Clock::current().now());
    return text;
}

std::string OAuth1Flow::temporaryToken() const {
    std::lock_guard guard(lock_);
    return temporaryToken_;
}

std::string OAuth1Flow::temporaryTokenSecret() const {
    std::lock_guard guard(lock_);
    return temporaryTokenSecret_;
}

std::string OAuth1Flow::authorizationPage() const {
    std::lock_guard guard(lock_);
    return page_;
}

// Taking the completion out under the lock makes the report happen once: a later call, such as a
// late answer after abandon(), finds none. It is called after the lock is released because the
// mutex is not recursive and the block may ask for temporaryToken().
void OAuth1Flow::finish(Outcome outcome) {
    Completion completion;
    std::string page;
    {
        std::lock_guard guard(lock_);
        completion = std::exchange(completion_, nullptr);
        waitingForCallback_ = false;
        page = page_;
    }
    // The address is empty until the consent page is about to open. On success the page needs no
    // closing here, since handleURL() closed it when the callback came.
    if (!page.empty() && !outcome.accessFields) device::WebSignInPage::dismiss(page);
    if (completion) completion(outcome);
}

void OAuth1Flow::abandon(const std::string& reason) {
    finish({std::nullopt, "abandon", reason, std::nullopt});
}

void OAuth1Flow::requestTemporaryToken() {
    if (service_.consumerKey.empty() || service_.consumerSecret.empty()) {
        auto weak = base::weakSelf(this);
        // Reported from a later turn of the main queue, so the completion does not run inside the
        // caller's own call.
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock())
                self->finish({std::nullopt, "requestTemporaryToken", "No consumer key and secret are set",
                              std::nullopt});
        });
        return;
    }
    std::vector<oauth1::Parameter> parameters{{"oauth_callback", service_.callbackURL},
                                              {"oauth_consumer_key", service_.consumerKey},
                                              {"oauth_nonce", nonce_},
                                              {"oauth_signature_method", "HMAC-SHA1"},
                                              {"oauth_timestamp", timestamp()},
                                              {"oauth_version", "1.0"}};
    // No token exists yet, so the request is signed with the consumer secret alone.
    const std::string url = oauth1::signedURL(service_.method, service_.requestTokenURL,
                                              std::move(parameters), service_.consumerSecret, std::nullopt);
    auto weak = base::weakSelf(this);
    sendOAuth1TokenRequest(session_, service_.method, url, [weak, url](OAuth1TokenAnswer answer) {
        auto self = weak.lock();
        if (!self) return;
        if (!answer.fields)
            return self->finish(
                {std::nullopt, "requestTemporaryToken", answer.failure, net::URL::parse(url)});
        const base::String* token = answer.fields->getString("oauth_token");
        const base::String* secret = answer.fields->getString("oauth_token_secret");
        // An answer that parsed but names no token is a failure too, and its body goes into the
        // comment. A missing secret is let through as an empty one.
        if (!token || token->empty())
            return self->finish({std::nullopt, "requestTemporaryToken",
                                 base::format("Got no temporary token: %@", answer.body),
                                 net::URL::parse(url)});
        {
            std::lock_guard guard(self->lock_);
            self->temporaryToken_ = *token;
            self->temporaryTokenSecret_ = secret ? std::string(*secret) : std::string();
        }
        // The page is opened from the main queue, and the flow is looked up again because it may
        // be gone by then.
        base::DispatchQueue::main()->async([weak] {
            if (auto flow = weak.lock()) flow->presentAuthorizationPage();
        });
    });
}

void OAuth1Flow::presentAuthorizationPage() {
    std::string page;
    {
        std::lock_guard guard(lock_);
        // Without this check, a flow abandoned while the temporary token was under way would still
        // open its page.
        if (!completion_) return;  // ended meanwhile
        page_ = service_.authorizeURL + "?oauth_token=" + net::URL::percentEncode(temporaryToken_);
        page = page_;
        // Set before the page opens, so that even an immediate callback finds the flow waiting.
        waitingForCallback_ = true;
    }
    device::WebSignInPage::open(page);
}

bool OAuth1Flow::handleURL(const net::URL& url) {
    if (url.scheme() != service_.callbackScheme || url.host() != service_.callbackHost) return false;
    std::optional<std::string> token, verifier;
    for (const auto& item : url.queryItems()) {  // a repeated name keeps its last value
        // A refusal names the temporary token as "denied" instead.
        if (item.name == "oauth_token" || item.name == "denied")
            token = item.value.value_or("");
        else if (item.name == "oauth_verifier")
            verifier = item.value.value_or("");
    }
    {
        // Testing and clearing the flag under one lock lets a callback through once; the same URL
        // delivered again returns false. The comparison takes constant time, so its duration does
        // not tell how much of a token matched. A mismatch leaves the flow waiting for the right
        // callback.
        std::lock_guard guard(lock_);
        if (!waitingForCallback_ || !token || !base::Crypto::constantTimeEqual(*token, temporaryToken_))
            return false;
        waitingForCallback_ = false;
    }
    // Must stay outside the locked block, as authorizationPage() takes the same non-recursive
    // lock.
    device::WebSignInPage::dismiss(authorizationPage());
    if (!verifier || verifier->empty()) {
        // The person declined on the consent page: the service calls back without a verifier.
        finish({std::nullopt, "handleURL", "Callback without a verifier", std::nullopt});
        return true;
    }
    requestAccessToken(*token, *verifier);
    return true;
}

// Uses a fresh nonce, since nonce_ was spent on the first request. The parameters stand in sending
// order; signing sorts a copy of its own.
void OAuth1Flow::requestAccessToken(const std::string& token, const std::string& verifier) {
    std::vector<oauth1::Parameter> parameters{{"oauth_consumer_key", service_.consumerKey},
                                              {"oauth_token", token},
                                              {"oauth_verifier", verifier},
                                              {"oauth_nonce", base::Crypto::uuidV4()},
                                              {"oauth_signature_method", "HMAC-SHA1"},
                                              {"oauth_timestamp", timestamp()},
                                              {"oauth_version", "1.0"}};
    // Here the temporary secret joins the signing key, which ties this request to the credential
    // from the first step.
    const std::string url = oauth1::signedURL(service_.method, service_.accessTokenURL, std::move(parameters),
                                              service_.consumerSecret, temporaryTokenSecret());
    auto weak = base::weakSelf(this);
    sendOAuth1TokenRequest(session_, service_.method, url, [weak, url](OAuth1TokenAnswer answer) {
        auto self = weak.lock();
        if (!self) return;
        if (!answer.fields)
            return self->finish({std::nullopt, "requestAccessToken", answer.failure, net::URL::parse(url)});
        const base::String* accessToken = answer.fields->getString("oauth_token");
        if (!accessToken || accessToken->empty())
            return self->finish({std::nullopt, "requestAccessToken",
                                 base::format("Got no access token: %@", answer.body), net::URL::parse(url)});
        // Only "oauth_token" was checked. The fields are passed on whole, so the receiver has to
        // look for "oauth_token_secret" itself.
        self->finish({answer.fields, {}, {}, std::nullopt});
    });
}

}  // namespace murvel
