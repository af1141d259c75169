/*
 * Carries out Dropbox's OAuth authorization-code flow with PKCE. setupWithAppKey() comes first;
 * authorize() creates the one-time state and verifier, handleRedirectURL() checks and consumes
 * them and exchanges the code for a token, and getCurrentAccount() uses that stored token. lock_
 * guards the shared fields but is released before a callback or request runs, so callbacks may
 * call the client again.
 */
#include "services/DropboxSignInClient.h"

#include "base/Crypto.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "base/Text.h"

namespace murvel {

namespace {

std::string dropboxSetting(const char* key, const char* fallback) {
    std::string value = base::Settings::shared().string(key, fallback);
    // A setting that is present but empty also yields the fallback, which keeps base.back() in
    // dropboxAPIBase() valid.
    return value.empty() ? std::string(fallback) : value;
}

std::string dropboxAPIBase() {
    std::string base = dropboxSetting("dropboxAPIBaseURL", "https://api.dropboxapi.com/");
    // The endpoint paths are appended without a leading slash, so the base has to end in one.
    if (base.back() != '/') base += '/';
    return base;
}

std::string formEncode(std::string_view text) {
    return net::URL::percentEncode(text);
}

// The "error_summary" or "error_description" of a Dropbox error answer, else its text.
std::string dropboxErrorText(const net::Result& result) {
    // A transport error comes first, as there may be no response to read then.
    if (result.error) return result.error->description;
    std::string body = result.response ? std::string(result.response->body.view()) : std::string();
    if (auto value = base::Json::parse(body); value && value->isDictionary()) {
        // The order matters when an answer has several of these fields: the first one found is
        // returned.
        for (const char* key : {"error_description", "error_summary", "error"})
            if (const auto* text = value->dictionary().getString(key)) return *text;
    }
    // Reached when the body is not a JSON dictionary or has none of these texts; the result is
    // then just the number, such as "status 503".
    return "status " + std::to_string(result.status());
}

}  // namespace

DropboxSignInClient& DropboxSignInClient::shared() {
    static DropboxSignInClient* shared = new DropboxSignInClient();  // lives for the whole process
    return *shared;
}

void DropboxSignInClient::setupWithAppKey(std::string appKey) {
    std::lock_guard guard(lock_);
    appKey_ = std::move(appKey);
    setUp_ = true;
    // A repeated setup replaces the key but keeps the existing session.
    if (!session_) session_ = net::HttpSession::make("murvel.DropboxSignInClient");
}

bool DropboxSignInClient::isSetUp() const {
    std::lock_guard guard(lock_);
    return setUp_;
}

std::string DropboxSignInClient::redirectURI() const {
    std::lock_guard guard(lock_);
    return "db-" + base::toLower(appKey_) + "://2/token";
}

bool DropboxSignInClient::authorize(const OpenURL& openURL) {
    std::string page;
    {
        std::lock_guard guard(lock_);
        if (appKey_.empty()) return false;
        // Each call overwrites the previous state and verifier, so only the redirect of the latest
        // page is accepted.
        state_ = base::Crypto::hexEncode(base::Crypto::secureRandomBytes(16).view());
        verifier_ = base::Crypto::base64UrlEncode(base::Crypto::secureRandomBytes(32).view());
        // The page carries just the hash of the verifier text. The verifier itself is held back
        // until the code exchange, where the server hashes it and compares the two.
        const std::string challenge = base::Crypto::base64UrlEncode(base::Crypto::sha256(verifier_).view());
        page = dropboxSetting("dropboxAuthorizeURL", "https://www.dropbox.com/oauth2/authorize") +
               "?client_id=" + formEncode(appKey_) + "&response_type=code" +
               "&redirect_uri=" + formEncode("db-" + base::toLower(appKey_) + "://2/token") +
               "&state=" + state_ + "&code_challenge=" + challenge +
               "&code_challenge_method=S256&token_access_type=online";
    }
    // Called after the lock is released, and before authorize() returns.
    openURL(page);
    return true;
}

bool DropboxSignInClient::handleRedirectURL(const net::URL& url, std::function<void(AuthResult)> done) {
    std::optional<std::string> state, code, error, description;
    // If a name is repeated, the last value wins. A parameter without a value counts as present
    // but empty, so a bare "error" still takes the error path below.
    for (const auto& item : url.queryItems()) {
        if (item.name == "state")
            state = item.value.value_or("");
        else if (item.name == "code")
            code = item.value.value_or("");
        else if (item.name == "error")
            error = item.value.value_or("");
        else if (item.name == "error_description")
            description = item.value.value_or("");
    }
    std::string verifier, appKey, redirect;
    std::shared_ptr<net::HttpSession> session;
    {
        std::lock_guard guard(lock_);
        // A URL for another scheme or host is declined and leaves the pending authorization
        // intact, so the caller can offer it elsewhere.
        if (appKey_.empty() || url.scheme() != "db-" + base::toLower(appKey_) || url.host() != "2")
            return false;
        // An empty state_ means that no authorization is pending; without that test a redirect
        // with an empty state would match. A mismatch returns before anything is consumed.
        if (state_.empty() || !state || !base::Crypto::constantTimeEqual(*state, state_)) return false;
        state_.clear();  // used once
        // Taken out together with the state, so a repeated redirect cannot start a second
        // exchange. The values the request needs are copied here because it is built without the
        // lock.
        verifier = std::exchange(verifier_, std::string());
        appKey = appKey_;
        redirect = "db-" + base::toLower(appKey_) + "://2/token";
        session = session_;
    }
    if (error) {
        // "access_denied" is what OAuth reports when the user declines, hence Cancel; other codes
        // are errors. The redirect counts as taken either way.
        done(AuthResult{*error == "access_denied" ? AuthResult::Cancel : AuthResult::Error, std::nullopt,
                        description.value_or(*error)});
        return true;
    }
    if (!code || code->empty()) {
        done(AuthResult{AuthResult::Error, std::nullopt, "The redirect carried no authorization code"});
        return true;
    }
    net::Request request;
    request.method = "POST";
    request.url = *net::URL::parse(dropboxAPIBase() + "oauth2/token");
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    // OAuth requires the same redirect URI here as on the authorization page. The verifier takes
    // the place of a client secret, so none is sent.
    request.body = base::Data::fromString(
        "grant_type=authorization_code&code=" + formEncode(*code) + "&client_id=" + formEncode(appKey) +
        "&redirect_uri=" + formEncode(redirect) + "&code_verifier=" + formEncode(verifier));
    request.timeout = 30;
    // Capturing `this` is fine for the instance from shared(), which is never destroyed.
    session->dataTask(std::move(request), [this, done = std::move(done)](net::Result result) {
        std::optional<base::Value> answer;
        if (result.ok() && result.status() == 200) answer = base::Json::parse(result.response->body);
        // `token` points into `answer`, which must therefore outlive it; the text is copied into
        // accessToken below.
        const base::String* token =
            answer && answer->isDictionary() ? answer->dictionary().getString("access_token") : nullptr;
        if (!token || token->empty()) {
            done(AuthResult{AuthResult::Error, std::nullopt,
                            "Code exchange failed: " + dropboxErrorText(result)});
            return;
        }
        const base::String* uid = answer->dictionary().getString("account_id");
        // "uid" stands in for a missing "account_id"; with neither, the id is empty and the
        // sign-in still succeeds.
        if (!uid) uid = answer->dictionary().getString("uid");
        AccessToken accessToken{*token, uid ? std::string(*uid) : std::string()};
        {
            // Stored before done() runs, because the Dropbox controller calls getCurrentAccount()
            // from inside that callback and it reads token_.
            std::lock_guard guard(lock_);
            token_ = accessToken;
        }
        done(AuthResult{AuthResult::Success, accessToken, {}});
    });
    return true;
}

void DropboxSignInClient::getCurrentAccount(std::function<void(std::optional<Account>)> done) {
    std::optional<AccessToken> token;
    std::shared_ptr<net::HttpSession> session;
    {
        std::lock_guard guard(lock_);
        token = token_;
        session = session_;
    }
    // Without a finished sign-in the callback runs at once, on the caller's thread.
    if (!token || !session) return done(std::nullopt);
    net::Request request;
    request.method = "POST";
    request.url = *net::URL::parse(dropboxAPIBase() + "2/users/get_current_account");
    request.headers.set("Authorization", "Bearer " + token->accessToken);
    request.headers.set("Content-Type", "application/json");
    // This endpoint takes no arguments, which Dropbox expects as the JSON text null.
    request.body = base::Data::fromString("null");
    request.timeout = 30;
    session->dataTask(std::move(request), [done = std::move(done)](net::Result result) {
        std::optional<base::Value> answer;
        if (result.ok() && result.status() == 200) answer = base::Json::parse(result.response->body);
        // A failed request, another status and an unreadable body all end as "no account", without
        // a reason.
        if (!answer || !answer->isDictionary()) return done(std::nullopt);
        const auto& fields = answer->dictionary();
        Account account;
        if (const auto* id = fields.getString("account_id")) account.accountId = *id;
        // An empty e-mail is left unset, so the caller falls back to the account id instead of
        // posting an empty name.
        if (const auto* email = fields.getString("email"); email && !email->empty())
            account.email = std::string(*email);
        done(account);
    });
}

void DropboxSignInClient::reset() {
    std::lock_guard guard(lock_);
    // With the key empty, authorize() returns false and redirects are declined until the next
    // setup. The session is kept for reuse.
    appKey_.clear();
    setUp_ = false;
    state_.clear();
    verifier_.clear();
    token_.reset();
}

}  // namespace murvel
