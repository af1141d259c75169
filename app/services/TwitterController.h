// The Twitter sign-in: the Twitter sign-in client (started once per process with the consumer key and secret
// of the settings) logs the person in; the session's token and token secret are posted to the backend's
// "credentials" (type 10). A log-in error is written to the provider log and ends the sign-in with NO.
#pragma once

#include <memory>
#include <string>

#include "base/Value.h"
#include "net/URL.h"
#include "services/CredentialsSignIn.h"

namespace murvel {

class TwitterController : public CredentialsSignIn {
public:
    using CredentialsSignIn::CredentialsSignIn;

    // Creates the controller and starts the log-in at once.
    static std::shared_ptr<TwitterController> withCompletion(Completion completion);

    // What the sign-in client answers for the URL.
    bool handleURL(const net::URL& url, const base::Dictionary& options = {});
    // Posts the token and secret for the signed-in account; with one of them (or the account) missing nothing
    // is posted and the sign-in ends with NO.
    void sendTwitterAuthToken(const std::string& token, const std::string& secret);
};

}  // namespace murvel
