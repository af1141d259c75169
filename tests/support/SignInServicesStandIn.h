// A loopback TLS stand-in of the sign-in services that the application talks to itself: Twitter's and
// Evernote's OAuth 1.0a token endpoints (each request's HMAC-SHA1 signature is checked with OpenSSL against
// the consumer and token secrets it issued) and Dropbox's OAuth 2.0 code exchange with PKCE and its account
// call. `consent` plays the person on the authorization page that the application opened: it answers the
// redirect the service would send back, agreeing or refusing.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "support/TlsTestServer.h"

namespace support {

class SignInServicesStandIn {
public:
    static constexpr const char* TwitterKey = "twitter-consumer-key";
    static constexpr const char* TwitterSecret = "twitter-consumer-secret";
    static constexpr const char* EvernoteKey = "en-key";
    static constexpr const char* EvernoteSecret = "0123456789abcdef";
    static constexpr const char* DropboxKey = "dbappkey";

    struct Exchange {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;  // decoded, in the order sent
        std::string rawQuery;
        std::string body;
        bool signatureValid = false;  // OAuth 1.0a requests only
        int status = 0;
    };

    SignInServicesStandIn();
    void start();
    std::string hostAndPort() const;  // "127.0.0.1:<port>"
    // The application's settings that point at this stand-in, with its keys and secrets.
    base::Dictionary settings() const;

    // The redirect the service sends after the person agreed (or refused) on `page`; nothing when the page is
    // not one of this stand-in's authorization pages.
    std::optional<std::string> consent(const std::string& page, bool agree = true);

    // Dropbox: codes are refused by the token endpoint; the account has no e-mail.
    bool refuseCodes = false;
    std::optional<std::string> dropboxEmail = "anna+box@example.com";
    // Twitter and Evernote: the next token request answers `status` with `body`.
    void failNextTokenRequest(int status, std::string body);

    std::vector<Exchange> journal() const;

    // What the services issued.
    static constexpr const char* TwitterAccessToken = "1234-twitter-access";
    static constexpr const char* TwitterAccessSecret = "twitter-access-secret";
    static constexpr const char* EvernoteAccessToken = "S=s1:U=9f:E=1:C=2:P=1cd:A=en-key:V=2:H=abc";
    static constexpr const char* DropboxAccessToken = "dropbox-access-token";
    static constexpr const char* DropboxAccountId = "dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc";

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    int oauth1(Exchange& exchange, std::string& answer);
    int dropboxToken(Exchange& exchange, std::string& answer);
    int dropboxAccount(const httplib::Request& request, std::string& answer);

    TlsTestServer server_;
    mutable std::mutex lock_;
    std::vector<Exchange> journal_;
    // temporary token -> (its secret, the callback, the verifier issued with consent, the consumer secret)
    struct Temporary {
        std::string secret;
        std::string callback;
        std::string verifier;
        std::string consumerSecret;
        bool twitter = false;
    };
    std::map<std::string, Temporary> temporaries_;
    // Dropbox: issued code -> (challenge, redirect)
    std::map<std::string, std::pair<std::string, std::string>> codes_;
    std::optional<std::pair<int, std::string>> failNext_;
    int counter_ = 0;
};

}  // namespace support
