// The Evernote sign-in: the OAuth 1.0a flow against the Evernote service host of the settings ("/oauth" for
// both tokens, "/OAuth.action" for the consent page, the callback "<bundle identifier>://evernote"), then the
// access token posted to the backend's "credentials" (type 6). Every failure is written to the provider log
// and ends the sign-in with NO; the completion runs once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Value.h"
#include "net/URL.h"
#include "services/CredentialsSignIn.h"
#include "services/OAuth1Flow.h"

namespace murvel {

class EvernoteController : public CredentialsSignIn {
public:
    // Creates the controller and starts the flow at once.
    static std::shared_ptr<EvernoteController> withCompletion(Completion completion);
    using CredentialsSignIn::CredentialsSignIn;

    // The flow's service as the settings describe it.
    static OAuth1Flow::Service service();

    void requestTemporaryToken();
    bool handleURL(const net::URL& url);
    void postAccessToken(const std::string& accessToken);
    // A URL's query parameters, name to value; a repeated name keeps its last value.
    static base::Dictionary resolveQuery(const net::URL& url);

    const std::shared_ptr<OAuth1Flow>& flow() const { return flow_; }
    const std::string& nonce() const { return flow_->nonce(); }
    std::string temporaryToken() const { return flow_->temporaryToken(); }
    std::string temporaryTokenSecret() const { return flow_->temporaryTokenSecret(); }

private:
    void finished(const OAuth1Flow::Outcome& outcome);

    std::shared_ptr<OAuth1Flow> flow_;
};

}  // namespace murvel
