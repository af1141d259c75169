/*
 * Joins the shared Twitter client to the credentials post inherited from CredentialsSignIn.
 * withCompletion() starts the client if necessary and begins the log-in; a session leads to
 * sendTwitterAuthToken(), while an error is logged and completes the sign-in with false.
 */
#include "services/TwitterController.h"

#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/Settings.h"
#include "model/BackendCommands.h"
#include "services/ProviderLogger.h"
#include "services/TwitterSignInClient.h"

namespace murvel {

std::shared_ptr<TwitterController> TwitterController::withCompletion(Completion completion) {
    auto controller = std::make_shared<TwitterController>(std::move(completion));
    auto& client = TwitterSignInClient::shared();
    // The key and secret are read from the settings only while the client isn't started, so later
    // changes to them are not picked up by another sign-in.
    if (!client.isStarted()) {
        const auto& settings = base::Settings::shared();
        client.startWithConsumerKey(settings.string("twitterConsumerKey"),
                                    settings.string("twitterConsumerSecret"));
    }
    // The log-in holds the controller until it ends, also when a newer sign-in replaced it.
    client.logInWithCompletion([controller](const std::optional<TwitterSignInClient::Session>& session,
                                            const std::optional<base::Error>& error) {
        if (session) return controller->sendTwitterAuthToken(session->authToken, session->authTokenSecret);
        ProviderLogger::logAction("-[Twitter logInWithCompletion:", "TwitterController", std::nullopt,
                                  error ? error->description : std::string("no session"));
        controller->complete(false, std::nullopt);
    });
    return controller;
}

// The URL goes to whichever log-in is pending in the shared client, which need not be the one this
// controller began.
bool TwitterController::handleURL(const net::URL& url, const base::Dictionary& options) {
    return TwitterSignInClient::shared().applicationOpenURL(url, options);
}

void TwitterController::sendTwitterAuthToken(const std::string& token, const std::string& secret) {
    // The account is looked up when the log-in has ended, not when it began, so the credentials go
    // to whoever is signed in by then.
    auto user = Session::current().userUuid();
    postCredentials((user && !token.empty() && !secret.empty())
                        ? CredentialsPost::twitter(*user, token, secret)
                        : nullptr);
}

}  // namespace murvel
