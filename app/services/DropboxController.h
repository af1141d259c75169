// The Dropbox sign-in: the Dropbox sign-in client (set up once per process with the app key of the settings)
// authorizes on the web sign-in page; the redirect's code becomes an access token, and the token with the
// account's name (its e-mail, else the token's account id) is posted to the backend's "credentials" (type 3).
// A cancelled or failed authorization is written to the provider log and ends the sign-in with NO; the
// completion runs once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Value.h"
#include "net/URL.h"
#include "services/CredentialsSignIn.h"

namespace murvel {

class DropboxController : public CredentialsSignIn {
public:
    // Creates the controller and starts the authorization at once.
    static std::shared_ptr<DropboxController> withCompletion(Completion completion);
    using CredentialsSignIn::CredentialsSignIn;

    // YES when `url` is the pending authorization's redirect (the sign-in then goes on or ends).
    bool handleURL(const net::URL& url);

private:
    void start();
    void postAccessToken(const std::string& accessToken, const std::string& accountName);

    std::mutex lock_;
    std::string page_;
};

}  // namespace murvel
