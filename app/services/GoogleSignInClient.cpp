/*
 * Runs one Google authorization at a time. signIn creates a random state, builds the authorization
 * page's address and opens it; handleURL later matches the redirect against that state and gives
 * the code or an error to the callback. A non-empty state_ is what marks a sign-in as pending, and
 * page_ remembers which page to dismiss. There is no lock around these fields.
 */
#include "services/GoogleSignInClient.h"

#include "base/Crypto.h"
#include "base/Text.h"
#include "device/WebSignInPage.h"

namespace murvel {

namespace {
constexpr const char* ErrorDomain = "com.google.GIDSignIn";
}

GoogleSignInClient& GoogleSignInClient::shared() {
    // Allocated once and never deleted, so the reference stays valid even while static objects are
    // destroyed at exit.
    static GoogleSignInClient* shared = new GoogleSignInClient();
    return *shared;
}

void GoogleSignInClient::configure(std::optional<std::string> clientId,
                                   std::optional<std::string> serverClientId,
                                   std::optional<std::vector<std::string>> scopes) {
    clientId_ = std::move(clientId);
    serverClientId_ = std::move(serverClientId);
    scopes_ = std::move(scopes);
}

void GoogleSignInClient::setScopes(std::optional<std::vector<std::string>> scopes) {
    scopes_ = std::move(scopes);
}

bool GoogleSignInClient::isConfigured() const {
    return clientId_ && !clientId_->empty() && serverClientId_ && !serverClientId_->empty();
}

std::string GoogleSignInClient::redirectScheme() const {
    // "123-abc.apps.googleusercontent.com" -> "com.googleusercontent.apps.123-abc"
    std::vector<std::string> parts;
    // Without a client id the loop still yields one empty part, and the result is an empty string.
    std::string id = clientId_.value_or("");
    std::size_t begin = 0;
    while (true) {
        std::size_t dot = id.find('.', begin);
        parts.push_back(id.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    std::string reversed;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) reversed += (reversed.empty() ? "" : ".") + *it;
    return base::toLower(reversed);
}

void GoogleSignInClient::signIn() {
    if (!isConfigured()) {
        if (didSignIn_)
            didSignIn_(std::nullopt, base::Error{ErrorDomain, -4, "Google sign-in is not configured", {}});
        return;
    }
    // 16 random bytes become 32 hex digits, which need no escaping in the query. Calling signIn
    // again replaces the state, so a redirect from the earlier page no longer matches.
    state_ = base::Crypto::hexEncode(base::Crypto::secureRandomBytes(16).view());
    std::string scope;
    for (const auto& s : scopes_.value_or(std::vector<std::string>{}))
        scope += (scope.empty() ? "" : " ") + s;
    auto escape = [](const std::string& text) { return net::URL::percentEncode(text, "-._~"); };
    page_ = "https://accounts.google.com/o/oauth2/v2/auth?client_id=" + escape(*clientId_) +
            "&redirect_uri=" + escape(redirectScheme() + ":/oauth2redirect") + "&response_type=code" +
            "&scope=" + escape(scope) + "&state=" + state_ + "&access_type=offline" +
            "&audience=" + escape(*serverClientId_);
    device::WebSignInPage::open(page_);
}

void GoogleSignInClient::signOut() {
    // Ends a pending sign-in without calling the callback; its late redirect is then refused by
    // handleURL. The configuration stays.
    state_.clear();
    if (!page_.empty()) device::WebSignInPage::dismiss(page_);
}

bool GoogleSignInClient::handleURL(const net::URL& url) {
    if (state_.empty() || !clientId_ || url.scheme() != redirectScheme()) return false;
    std::optional<std::string> state, code, error;
    for (const auto& item : url.queryItems()) {
        if (item.name == "state")
            state = item.value;
        else if (item.name == "code")
            code = item.value;
        else if (item.name == "error")
            error = item.value.value_or("error");
    }
    // A missing or foreign state returns before anything changes, so a stray URL cannot end the
    // pending sign-in.
    if (!state || !base::Crypto::constantTimeEqual(*state, state_)) return false;
    // Cleared ahead of the callback, which makes the state single-use and lets the callback call
    // signIn again without its new state being wiped.
    state_.clear();
    device::WebSignInPage::dismiss(page_);
    if (!didSignIn_) return true;
    // An error wins even when a code is present too. "error" without a value was read as the text
    // "error", and an empty code counts as none.
    if (error || !code || code->empty())
        didSignIn_(std::nullopt, base::Error{ErrorDomain, -1, error.value_or("no authorization code"), {}});
    else
        didSignIn_(User{*code}, std::nullopt);
    return true;
}

void GoogleSignInClient::reset() {
    *this = GoogleSignInClient();
}

}  // namespace murvel
