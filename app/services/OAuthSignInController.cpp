/*
 * Runs one authorization-code sign-in from the opening of the web page to the posting of the code.
 * start() draws a fresh state and opens the page; handleURL() later matches an incoming URL
 * against that state, closes the page, and either completes with a failure or passes the code to
 * postCredentials(). The state, the page's URL and the waiting flag change together under one
 * lock, which is released before the page is opened or dismissed.
 */
#include "services/OAuthSignInController.h"

#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "device/WebSignInPage.h"
#include "model/BackendCommands.h"
#include "services/ProviderLogger.h"

namespace murvel {

OAuthSignInController::OAuthSignInController(Service service, Completion completion)
    : CredentialsSignIn(std::move(completion)), service_(std::move(service)) {}

void OAuthSignInController::start() {
    if (service_.clientId.empty()) {
        base::Log::info("[%s]: sign-in is not configured (no client id)", service_.name.c_str());
        failLater();
        return;
    }
    std::string page;
    {
        std::lock_guard guard(lock_);
        // 16 random bytes become 32 hex digits. Each start draws a new value, so a redirect
        // belonging to an earlier start no longer matches.
        state_ = base::Crypto::hexEncode(base::Crypto::secureRandomBytes(16).view());
        escapedRedirect_ = stringByAddingPercentEscapesForNonASCIICharacters(service_.redirectURI);
        page = service_.authorizePage + "?" +
               service_.query(service_.clientId, escapedRedirect_,
                              stringByAddingPercentEscapesForNonASCIICharacters(service_.scope), state_);
        authorizationURL_ = page;
        pending_ = true;
    }
    device::WebSignInPage::open(page);
}

base::Dictionary OAuthSignInController::resolveQuery(const net::URL& url, bool splitByHand) {
    base::Dictionary parameters;
    if (!splitByHand) {
        for (const auto& item : url.queryItems()) parameters.set(item.name, item.value.value_or(""));
        return parameters;
    }
    std::string query = url.query().value_or("");
    std::size_t begin = 0;
    // The bound includes query.size(), so an empty query makes one harmless pass over an empty
    // part. From "code=x&state=y&z=a=b" the first two parts are kept and the third is dropped for
    // its second "=".
    while (begin <= query.size()) {
        std::size_t end = query.find('&', begin);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(begin, end - begin);
        std::size_t equals = part.find('=');
        if (equals != std::string::npos && part.find('=', equals + 1) == std::string::npos)
            parameters.set(net::URL::percentDecode(part.substr(0, equals)),
                           net::URL::percentDecode(part.substr(equals + 1)));
        begin = end + 1;
    }
    return parameters;
}

bool OAuthSignInController::handleURL(const net::URL& url) {
    if (url.scheme() != service_.redirectScheme || url.host() != service_.redirectHost) return false;
    base::Dictionary parameters = resolveQuery(url, service_.splitQueryByHand);
    const base::String* state = parameters.getString("state");
    std::string page;
    {
        std::lock_guard guard(lock_);
        // A URL that fails here leaves the sign-in waiting, so the right redirect can still arrive
        // afterwards. The pending flag is tested as well as the state because the state is empty
        // before a start and after use.
        if (!pending_ || !state || !base::Crypto::constantTimeEqual(*state, state_)) return false;
        pending_ = false;  // the state is used once
        state_.clear();
        page = authorizationURL_.value_or("");
    }
    device::WebSignInPage::dismiss(page);

    const base::String* code = parameters.getString("code");
    auto user = Session::current().userUuid();
    if (parameters.contains("error") || !code || code->empty() || !user) {
        ProviderLogger::logAction(
            "handleURL", service_.name, std::nullopt,
            parameters.contains("error") ? "sign-in refused or failed" : "redirect without a code");
        // The URL was this sign-in's own, so it counts as handled even though the sign-in failed.
        complete(false, std::nullopt);
        return true;
    }
    // The post carries the same escaped redirect that was put into the authorization page's query.
    std::shared_ptr<VelloPoster> poster =
        service_.providerTypeIds
            ? CredentialsPost::microsoft(*user, *service_.providerTypeIds, *code, escapedRedirect_)
            : CredentialsPost::oauthCode(*user, service_.credentialType, *code, escapedRedirect_);
    postCredentials(poster);
    return true;
}

}  // namespace murvel
