#include "services/TwitterController.h"

#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/DispatchQueue.h"
#include "base/Settings.h"
#include "model/BackendCommands.h"
#include "services/ProviderLogger.h"
#include "services/TwitterSignInClient.h"

namespace murvel {

std::shared_ptr<TwitterController> TwitterController::withCompletion(Completion completion) {
    auto controller = std::make_shared<TwitterController>();
    auto& client = TwitterSignInClient::shared();
    if (!client.isStarted()) {
        const auto& settings = base::Settings::shared();
        client.startWithConsumerKey(settings.string("twitterConsumerKey"),
                                    settings.string("twitterConsumerSecret"));
    }
    client.logInWithCompletion(
        [completion = std::move(completion)](const std::optional<TwitterSignInClient::Session>& session,
                                             const std::optional<base::Error>& error) {
            if (session)
                return sendTwitterAuthToken(session->authToken, session->authTokenSecret, completion);
            ProviderLogger::logAction("-[Twitter logInWithCompletion:", "TwitterController", std::nullopt,
                                      error ? error->description : std::string("no session"));
            if (completion) completion(false, std::nullopt);
        });
    return controller;
}

bool TwitterController::handleURL(const net::URL& url, const base::Dictionary& options) {
    return TwitterSignInClient::shared().applicationOpenURL(url, options);
}

void TwitterController::sendTwitterAuthToken(const std::string& token, const std::string& secret,
                                             Completion completion) {
    auto user = Session::current().userUuid();
    auto poster = (user && !token.empty() && !secret.empty()) ? CredentialsPost::twitter(*user, token, secret)
                                                              : nullptr;
    if (!poster) {
        if (completion) base::DispatchQueue::main()->async([completion] { completion(false, std::nullopt); });
        return;
    }
    poster->postWithCompletion([poster, completion](bool success, const std::optional<base::Data>& answer) {
        if (completion) completion(success, answer);
    });
}

}  // namespace murvel
