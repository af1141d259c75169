/*
 * Signs in through OAuth 1.0a and turns the result into a credentials post. withCompletion builds
 * the flow and starts it, handleURL feeds the redirect back into it, and the flow's outcome
 * arrives in finished. From there a failure is logged and completes with false, while a token goes
 * on to postAccessToken.
 */
#include "services/EvernoteController.h"

#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/Bundle.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "model/BackendCommands.h"
#include "services/ProviderLogger.h"

namespace murvel {

namespace {
constexpr const char* EvernoteClassName = "EvernoteController";
}

OAuth1Flow::Service EvernoteController::service() {
    const auto& settings = base::Settings::shared();
    const std::string host = "https://" + settings.string("evernoteHost");
    const std::string bundle = base::Bundle::main().bundleIdentifier();
    OAuth1Flow::Service s;
    s.method = "GET";
    s.requestTokenURL = host + "/oauth";
    s.authorizeURL = host + "/OAuth.action";
    s.accessTokenURL = host + "/oauth";
    s.consumerKey = settings.string("evernoteConsumerKey");
    s.consumerSecret = settings.string("evernoteConsumerSecret");
    s.callbackURL = bundle + "://evernote";
    s.callbackScheme = base::toLower(bundle);
    s.callbackHost = "evernote";
    return s;
}

std::shared_ptr<EvernoteController> EvernoteController::withCompletion(Completion completion) {
    auto controller = std::make_shared<EvernoteController>(std::move(completion));
    // The controller owns the flow and the flow owns this callback, so a strong pointer would form
    // a cycle and neither would be freed. An outcome that arrives after the controller is gone is
    // dropped.
    std::weak_ptr<EvernoteController> weak = controller;
    controller->flow_ = std::make_shared<OAuth1Flow>(service(), [weak](const OAuth1Flow::Outcome& outcome) {
        if (auto self = weak.lock()) self->finished(outcome);
    });
    controller->requestTemporaryToken();
    return controller;
}

void EvernoteController::requestTemporaryToken() {
    flow_->requestTemporaryToken();
}

bool EvernoteController::handleURL(const net::URL& url) {
    return flow_->handleURL(url);
}

base::Dictionary EvernoteController::resolveQuery(const net::URL& url) {
    base::Dictionary parameters;
    for (const auto& item : url.queryItems()) parameters.set(item.name, item.value.value_or(""));
    return parameters;
}

void EvernoteController::finished(const OAuth1Flow::Outcome& outcome) {
    // No access fields means the flow failed or was ended; the outcome then carries the action,
    // URL and comment for the log.
    if (!outcome.accessFields) {
        ProviderLogger::logAction(outcome.action, EvernoteClassName, outcome.url, outcome.comment);
        complete(false, std::nullopt);
        return;
    }
    const base::String* token = outcome.accessFields->getString("oauth_token");
    // A response without "oauth_token" is passed on as an empty string, which postAccessToken
    // treats like a missing user: no poster is made.
    postAccessToken(token ? std::string(*token) : std::string());
}

void EvernoteController::postAccessToken(const std::string& accessToken) {
    auto user = Session::current().userUuid();
    auto poster = user && !accessToken.empty() ? CredentialsPost::evernote(*user, accessToken) : nullptr;
    if (!poster)
        ProviderLogger::logAction("postAccessToken", EvernoteClassName, std::nullopt,
                                  "No account to attach to");
    postCredentials(poster);
}

}  // namespace murvel
