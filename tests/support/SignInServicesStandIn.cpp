/*
 * Answers OAuth requests on a local TLS server and also plays the person who consents. handle()
 * splits a request, picks the endpoint by its path and records the exchange in the journal. In
 * OAuth 1.0a the order is fixed: oauth1() issues a temporary token, consent() gives it a verifier,
 * and oauth1() trades the two for the access token. In OAuth 2.0, consent() issues a code that
 * dropboxToken() redeems. The test and the request handlers share the issued tokens, codes,
 * counter and journal under lock_.
 */
#include "support/SignInServicesStandIn.h"

#include <algorithm>

#include "base/Crypto.h"
#include "base/Json.h"
#include "net/URL.h"

namespace support {
namespace {

std::string rfc3986(const std::string& text) {
    return net::URL::percentEncode(text);
}

// Splits first and decodes afterwards, so an encoded separator stays inside its value:
// "a&&b=1%262" gives ("a", "") and ("b", "1&2"). Empty parts are skipped, and a name without "="
// gets an empty value.
std::vector<std::pair<std::string, std::string>> decodedPairs(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t begin = 0;
    while (begin < raw.size()) {
        std::size_t end = raw.find('&', begin);
        if (end == std::string::npos) end = raw.size();
        std::string part = raw.substr(begin, end - begin);
        std::size_t equals = part.find('=');
        if (!part.empty())
            pairs.emplace_back(
                net::URL::percentDecode(part.substr(0, equals)),
                equals == std::string::npos ? "" : net::URL::percentDecode(part.substr(equals + 1)));
        begin = end + 1;
    }
    return pairs;
}

// The last of several equal names wins. A missing name gives an empty string, so callers can't
// tell it from an empty value.
std::string valueOf(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
    std::string value;
    for (const auto& [n, v] : pairs)
        if (n == name) value = v;
    return value;
}

// The RFC 5849 HMAC-SHA1 signature, made with OpenSSL's HMAC.
std::string expectedSignature(const std::string& method, const std::string& url,
                              std::vector<std::pair<std::string, std::string>> pairs,
                              const std::string& key) {
    // Names and values are encoded before sorting, because RFC 5849 orders them in encoded form.
    // The joined string is then encoded again as a whole, so a space ends up as %2520 in the base
    // string. The signature itself is left out, as it can't cover itself.
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [n, v] : pairs)
        if (n != "oauth_signature") encoded.emplace_back(rfc3986(n), rfc3986(v));
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [n, v] : encoded) joined += (joined.empty() ? "" : "&") + n + "=" + v;
    const std::string base = method + "&" + rfc3986(url) + "&" + rfc3986(joined);
    return base::Crypto::base64Encode(base::Crypto::hmacSha1(key, base).view());
}

}  // namespace

SignInServicesStandIn::SignInServicesStandIn() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // Both patterns match any path, so a GET or POST to an unknown one still reaches handle() and
    // is journaled with its 404.
    server_.http().Get(".*", handler);
    server_.http().Post(".*", handler);
}

void SignInServicesStandIn::start() {
    server_.start();
}

std::string SignInServicesStandIn::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(server_.port());
}

base::Dictionary SignInServicesStandIn::settings() const {
    const std::string base = server_.baseURL();
    return base::Dictionary{{"twitterConsumerKey", TwitterKey},
                            {"twitterConsumerSecret", TwitterSecret},
                            {"twitterAPIBaseURL", base + "/"},
                            {"evernoteConsumerKey", EvernoteKey},
                            {"evernoteConsumerSecret", EvernoteSecret},
                            {"evernoteHost", hostAndPort()},
                            {"dropboxAppKey", DropboxKey},
                            {"dropboxAuthorizeURL", base + "/oauth2/authorize"},
                            {"dropboxAPIBaseURL", base + "/"}};
}

// Applies once, to the next request that oauth1() accepts by method; dropboxToken() doesn't look
// at it.
void SignInServicesStandIn::failNextTokenRequest(int status, std::string body) {
    std::lock_guard guard(lock_);
    failNext_ = std::make_pair(status, std::move(body));
}

std::vector<SignInServicesStandIn::Exchange> SignInServicesStandIn::journal() const {
    std::lock_guard guard(lock_);
    return journal_;
}

std::optional<std::string> SignInServicesStandIn::consent(const std::string& page, bool agree) {
    auto url = net::URL::parse(page);
    // A page on another host or port gets no answer, which shows a test that the application
    // opened the wrong address.
    if (!url || url->hostAndPort() != hostAndPort()) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> query = decodedPairs(url->query().value_or(""));
    std::lock_guard guard(lock_);
    if (url->path() == "/oauth/authorize" || url->path() == "/OAuth.action") {
        const std::string token = valueOf(query, "oauth_token");
        auto it = temporaries_.find(token);
        if (it == temporaries_.end()) return std::nullopt;
        const std::string callback = it->second.callback + "?oauth_token=" + rfc3986(token);
        // The services report a refusal differently: Twitter sends "denied" with the token,
        // Evernote the usual callback without a verifier.
        if (!agree) return it->second.twitter ? it->second.callback + "?denied=" + rfc3986(token) : callback;
        // Kept with the token, since oauth1() grants access only for this verifier. A second
        // consent to the same token replaces it.
        it->second.verifier = "verifier-" + std::to_string(++counter_);
        return callback + "&oauth_verifier=" + it->second.verifier +
               (it->second.twitter ? "" : "&sandbox_lnb=false");
    }
    if (url->path() == "/oauth2/authorize") {
        const std::string redirect = valueOf(query, "redirect_uri");
        // The state was decoded with the query, so it is encoded again to come back to the
        // application unchanged.
        const std::string state = rfc3986(valueOf(query, "state"));
        if (!agree)
            return redirect +
                   "?error=access_denied&error_description=The+user+chose+not+to+give+access&state=" + state;
        const std::string code = "dropbox-code-" + std::to_string(++counter_);
        // The challenge and redirect are kept for dropboxToken(), which compares the token request
        // with them.
        codes_[code] = {valueOf(query, "code_challenge"), redirect};
        return redirect + "?code=" + code + "&state=" + state;
    }
    return std::nullopt;
}

void SignInServicesStandIn::handle(const httplib::Request& request, httplib::Response& response) {
    Exchange exchange;
    exchange.method = request.method;
    const auto mark = request.target.find('?');
    exchange.path = request.target.substr(0, mark);
    exchange.rawQuery = mark == std::string::npos ? "" : request.target.substr(mark + 1);
    exchange.query = decodedPairs(exchange.rawQuery);
    exchange.body = request.body;
    std::string answer;
    std::string type = "application/x-www-form-urlencoded";
    // Stands for any path that matches no endpoint below.
    int status = 404;
    if (exchange.path == "/oauth" || exchange.path == "/oauth/request_token" ||
        exchange.path == "/oauth/access_token") {
        status = oauth1(exchange, answer);
    } else if (exchange.path == "/oauth2/token") {
        status = dropboxToken(exchange, answer);
        type = "application/json";
    } else if (exchange.path == "/2/users/get_current_account") {
        status = dropboxAccount(request, answer);
        type = "application/json";
    }
    exchange.status = status;
    {
        // The endpoint methods take lock_ themselves and have released it by now; holding it
        // around them would deadlock. The entry is added before the response is filled in, so a
        // test that has its answer finds the exchange in the journal.
        std::lock_guard guard(lock_);
        journal_.push_back(exchange);
    }
    response.status = status;
    response.set_content(answer, type);
}

int SignInServicesStandIn::oauth1(Exchange& exchange, std::string& answer) {
    // Twitter has a path for each step. Evernote uses "/oauth" for both, so there a verifier in
    // the query marks the second step.
    const bool twitter = exchange.path != "/oauth";
    if (exchange.method != (twitter ? "POST" : "GET")) return 405;
    // The signed URL has no query; the parameters enter the signature as pairs. The client must
    // have signed this same base URL and path.
    const std::string url = server_.baseURL() + exchange.path;
    const std::string token = valueOf(exchange.query, "oauth_token");
    const std::string verifier = valueOf(exchange.query, "oauth_verifier");
    const std::string signature = valueOf(exchange.query, "oauth_signature");
    const std::string consumerSecret = twitter ? TwitterSecret : EvernoteSecret;
    const bool access = twitter ? exchange.path == "/oauth/access_token" : !verifier.empty();
    std::lock_guard guard(lock_);
    if (failNext_) {
        // Emptied as it is read, so the following request is handled normally. This comes before
        // the key and signature checks, so even a badly signed request gets the planned answer.
        auto [status, body] = *std::exchange(failNext_, std::nullopt);
        answer = body;
        return status;
    }
    if (valueOf(exchange.query, "oauth_consumer_key") != (twitter ? TwitterKey : EvernoteKey)) return 401;
    if (!access) {
        // No token secret exists yet, so the signing key is the consumer secret with a bare "&"
        // after it.
        exchange.signatureValid =
            expectedSignature(exchange.method, url, exchange.query, consumerSecret + "&") == signature;
        if (!exchange.signatureValid) return 401;
        // Token and secret share one number, such as "tw-temp-1" and "temp-secret-1". The counter
        // also numbers verifiers and codes, so numbers may skip.
        const std::string issued = (twitter ? "tw-temp-" : "en-temp-") + std::to_string(++counter_);
        const std::string secret = "temp-secret-" + std::to_string(counter_);
        temporaries_[issued] = {secret, valueOf(exchange.query, "oauth_callback"), "", consumerSecret,
                                twitter};
        answer = "oauth_token=" + issued + "&oauth_token_secret=" + secret + "&oauth_callback_confirmed=true";
        return 200;
    }
    auto it = temporaries_.find(token);
    // The test for an empty verifier matters: without it, a Twitter request that sends none would
    // match a token nobody has consented to.
    if (it == temporaries_.end() || it->second.verifier.empty() || it->second.verifier != verifier)
        return 401;
    // The key now includes the temporary secret, which proves that the client kept it from the
    // first step. A wrong signature leaves the token in place for another try.
    exchange.signatureValid = expectedSignature(exchange.method, url, exchange.query,
                                                consumerSecret + "&" + it->second.secret) == signature;
    if (!exchange.signatureValid) return 401;
    temporaries_.erase(it);  // a temporary credential is exchanged once
    answer = twitter ? std::string("oauth_token=") + TwitterAccessToken +
                           "&oauth_token_secret=" + TwitterAccessSecret + "&user_id=1234&screen_name=anna"
                     : "oauth_token=" + rfc3986(EvernoteAccessToken) +
                           "&oauth_token_secret=&edam_shard=s1&edam_userId=159";
    return 200;
}

int SignInServicesStandIn::dropboxToken(Exchange& exchange, std::string& answer) {
    auto form = decodedPairs(exchange.body);
    std::lock_guard guard(lock_);
    auto it = codes_.find(valueOf(form, "code"));
    const bool known = it != codes_.end();
    std::string challenge;
    if (known) {
        // PKCE: the hash of the verifier sent now must equal the challenge given on the
        // authorization page, so a code alone is not enough.
        challenge =
            base::Crypto::base64UrlEncode(base::Crypto::sha256(valueOf(form, "code_verifier")).view());
    }
    // The check for a known code must precede the comparisons that read the iterator. All refusals
    // give the same answer, and the code stays redeemable.
    if (refuseCodes || !known || valueOf(form, "grant_type") != "authorization_code" ||
        valueOf(form, "client_id") != DropboxKey || valueOf(form, "redirect_uri") != it->second.second ||
        challenge != it->second.first) {
        answer = R"({"error": "invalid_grant", "error_description": "code doesn't exist or has expired"})";
        return 400;
    }
    codes_.erase(it);  // a code is exchanged once
    answer = std::string(R"({"access_token": ")") + DropboxAccessToken +
             R"(", "token_type": "bearer", "account_id": ")" + DropboxAccountId + R"(", "uid": "12345"})";
    return 200;
}

int SignInServicesStandIn::dropboxAccount(const httplib::Request& request, std::string& answer) {
    if (request.get_header_value("Authorization") != std::string("Bearer ") + DropboxAccessToken) return 401;
    // The call has no arguments, which Dropbox expects as the JSON value null; an empty body is
    // refused.
    if (request.body != "null") return 400;
    std::lock_guard guard(lock_);
    base::Dictionary account{{"account_id", DropboxAccountId}};
    // Without an address the member is left out altogether, not written as null.
    if (dropboxEmail) account.set("email", *dropboxEmail);
    answer = base::Json::write(base::Value(account)).value_or("{}");
    return 200;
}

}  // namespace support
