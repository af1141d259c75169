// The sign-ins that run their own flows against the service: Twitter and Evernote (OAuth 1.0a, each request
// signed and checked by the service stand-in with OpenSSL) and Dropbox (OAuth 2.0 code flow with PKCE). The
// stand-in answers on loopback TLS; `consent` plays the person on the page that the application opened.
#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "device/WebSignInPage.h"
#include "net/HttpSession.h"
#include "services/EvernoteController.h"
#include "services/ProviderLogger.h"
#include "services/ServiceSignInController.h"
#include "services/TwitterSignInClient.h"
#include "support/SignInServicesStandIn.h"
#include "support/TestHttpClient.h"

namespace murvel {
namespace {

using Stand = support::SignInServicesStandIn;

class ConnectedSignInTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        services.start();
        net::HttpSession::setExtraCAFile(support::TestCertificates::shared().caFile);
        base::Dictionary settings = services.settings();
        settings.set("bundleIdentifier", "Com.Example.App");
        base::Settings::setForTesting(settings);
        storeUserid(Identity);
        controller().setSessionId("sess-1");
        fake->respond("POST", "/Vello/credentials", 200, "ok", {}, true);
        fake->setResponder([](const net::Request& request) -> std::optional<net::Result> {
            if (request.url.host() == "127.0.0.1") return support::TestHttpClient("").send(request);
            return std::nullopt;
        });
    }
    void TearDown() override {
        device::WebSignInPage::reset();
        base::Settings::reload();
        net::HttpSession::setExtraCAFile("");
        LoginFixture::TearDown();
    }

    // Every ending reaches the caller on the main queue, also one that comes on a service client's queue.
    ServiceSignInController::CredentialsCompletion record() {
        return [this](bool success, const std::optional<base::Data>& answer) {
            EXPECT_TRUE(base::DispatchQueue::isMainThread());
            outcomes.push_back(success && answer && answer->view() == "ok");
        };
    }
    bool open(const std::string& text) {
        auto url = net::URL::parse(text);
        EXPECT_TRUE(url.has_value()) << text;
        bool handled = url && ServiceSignInController::shared().handleURL(*url);
        runUntilIdle();
        return handled;
    }
    // The person agrees (or refuses) on the page on screen; the service's redirect comes back to the
    // application.
    std::string consent(bool agree = true) {
        runUntilIdle();
        auto page = device::WebSignInPage::current();
        EXPECT_TRUE(page.has_value());
        auto redirect = page ? services.consent(*page, agree) : std::nullopt;
        EXPECT_TRUE(redirect.has_value()) << page.value_or("(no page)");
        return redirect.value_or("");
    }
    std::vector<base::Dictionary> postedBodies() const { return postedCredentials(); }
    std::vector<std::string> queryNames(const Stand::Exchange& exchange) {
        std::vector<std::string> names;
        for (const auto& [name, value] : exchange.query) names.push_back(name);
        return names;
    }
    static std::string providerLog() {
        auto log = ProviderLogger::currentLog();
        return log ? log->get("data").data().toString() : std::string();
    }

    Stand services;
    std::vector<bool> outcomes;
};

TEST_F(ConnectedSignInTest, TwitterSignsInWithSignedRequestsAndPostsTheTokenPair) {
    signIns().twitterSignInWithCompletion(record());
    const std::string redirect = consent();
    EXPECT_EQ(redirect.rfind("Com.Example.App://twitter?oauth_token=tw-temp-", 0), 0u) << redirect;

    // Another flow's token, or the callback before the page: not this sign-in's.
    EXPECT_FALSE(open("com.example.app://twitter?oauth_token=tw-temp-99&oauth_verifier=v"));
    // The scheme arrives in lower case, as the system hands it over.
    EXPECT_TRUE(open(base::toLower(redirect.substr(0, 15)) + redirect.substr(15)));
    EXPECT_FALSE(device::WebSignInPage::current().has_value());

    auto journal = services.journal();
    ASSERT_EQ(journal.size(), 2u);
    for (const auto& exchange : journal) {
        EXPECT_EQ(exchange.method, "POST");
        EXPECT_TRUE(exchange.signatureValid) << exchange.path;
        EXPECT_EQ(exchange.query.back().first, "oauth_signature");
    }
    EXPECT_EQ(journal[0].path, "/oauth/request_token");
    EXPECT_EQ(queryNames(journal[0]),
              (std::vector<std::string>{"oauth_callback", "oauth_consumer_key", "oauth_nonce",
                                        "oauth_signature_method", "oauth_timestamp", "oauth_version",
                                        "oauth_signature"}));
    EXPECT_EQ(journal[1].path, "/oauth/access_token");
    auto bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], (base::Dictionary{{"uuid", Identity},
                                           {"credential_type", 10},
                                           {"oauth_token", Stand::TwitterAccessToken},
                                           {"oauth_token_secret", Stand::TwitterAccessSecret}}));
    EXPECT_EQ(outcomes, std::vector<bool>{true});

    // A second sign-in does not start the client again; refusing on the page ends it with NO and a log entry.
    signIns().twitterSignInWithCompletion(record());
    EXPECT_TRUE(open(consent(false)));
    EXPECT_EQ(TwitterSignInClient::shared().startCount(), 1);
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    EXPECT_NE(providerLog().find("TwitterController -[Twitter logInWithCompletion:"), std::string::npos);
    EXPECT_EQ(postedBodies().size(), 1u);

    // A refused request token: NO at once, nothing opened.
    services.failNextTokenRequest(401, "Could not authenticate you.");
    const auto pages = device::WebSignInPage::openedPages().size();
    signIns().twitterSignInWithCompletion(record());
    runUntilIdle();
    EXPECT_EQ(outcomes.back(), false);
    EXPECT_EQ(device::WebSignInPage::openedPages().size(), pages);
    EXPECT_NE(providerLog().find("Failed with (null), 401, Could not authenticate you."), std::string::npos);
}

TEST_F(ConnectedSignInTest, EvernoteRunsTheOAuthFlowAndPostsTheAccessToken) {
    signIns().evernoteSignInWithCompletion(record());
    runUntilIdle();
    const std::string page = device::WebSignInPage::current().value_or("");
    EXPECT_EQ(page.rfind("https://" + services.hostAndPort() + "/OAuth.action?oauth_token=en-temp-", 0), 0u)
        << page;
    const std::string redirect = consent();

    // Another host in the application's scheme is not this flow's callback.
    EXPECT_FALSE(open("com.example.app://evernotex" + redirect.substr(redirect.find('?'))));
    EXPECT_TRUE(open(base::toLower(redirect.substr(0, 15)) + redirect.substr(15)));

    auto journal = services.journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(queryNames(journal[0]),
              (std::vector<std::string>{"oauth_callback", "oauth_consumer_key", "oauth_nonce",
                                        "oauth_signature_method", "oauth_timestamp", "oauth_version",
                                        "oauth_signature"}));
    EXPECT_EQ(queryNames(journal[1]),
              (std::vector<std::string>{"oauth_consumer_key", "oauth_token", "oauth_verifier", "oauth_nonce",
                                        "oauth_signature_method", "oauth_timestamp", "oauth_version",
                                        "oauth_signature"}));
    for (const auto& exchange : journal) {
        EXPECT_EQ(exchange.method, "GET");
        EXPECT_TRUE(exchange.signatureValid);
        EXPECT_EQ(exchange.rawQuery.find('+'), std::string::npos);  // "+" travels as %2B
    }
    EXPECT_NE(journal[0].query[2].second, journal[1].query[3].second);  // a fresh nonce for the access token
    EXPECT_EQ(journal[0].query[0].second, "Com.Example.App://evernote");
    auto bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0],
              (base::Dictionary{
                  {"uuid", Identity}, {"credential_type", 6}, {"access_token", Stand::EvernoteAccessToken}}));
    EXPECT_EQ(outcomes, std::vector<bool>{true});

    // Declining sends the callback without a verifier: the page closes and the sign-in ends with NO.
    signIns().evernoteSignInWithCompletion(record());
    EXPECT_TRUE(open(consent(false)));
    EXPECT_FALSE(device::WebSignInPage::current().has_value());
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));

    // An access-token request the service refuses is logged under its step, with the URL's query masked.
    signIns().evernoteSignInWithCompletion(record());
    const std::string again = consent();
    services.failNextTokenRequest(500, "busy");
    EXPECT_TRUE(open(again));
    EXPECT_EQ(outcomes.back(), false);
    const std::string log = providerLog();
    EXPECT_NE(log.find("EvernoteController requestAccessToken\n\tFailed with (null), 500, busy"),
              std::string::npos);
    EXPECT_EQ(log.find("oauth_verifier=verifier"), std::string::npos);
    EXPECT_EQ(postedBodies().size(), 1u);
}

TEST_F(ConnectedSignInTest, DropboxExchangesTheCodeWithPkceAndPostsTheAccount) {
    signIns().dropboxSignInWithCompletion(record());
    runUntilIdle();
    auto page = net::URL::parse(device::WebSignInPage::current().value_or(""));
    ASSERT_TRUE(page);
    std::map<std::string, std::string> parameters;
    for (const auto& item : page->queryItems()) parameters[item.name] = item.value.value_or("");
    EXPECT_EQ(parameters["client_id"], Stand::DropboxKey);
    EXPECT_EQ(parameters["redirect_uri"], "db-dbappkey://2/token");
    EXPECT_EQ(parameters["code_challenge_method"], "S256");
    EXPECT_EQ(parameters["state"].size(), 32u);
    const std::string redirect = consent();

    // The right scheme with another state is refused and the page stays; then the real redirect is taken.
    EXPECT_FALSE(open("db-dbappkey://2/token?code=x&state=" + std::string(32, '0')));
    EXPECT_TRUE(device::WebSignInPage::current().has_value());
    EXPECT_TRUE(open(redirect));
    EXPECT_FALSE(open(redirect));  // the state is used once
    auto bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], (base::Dictionary{{"uuid", Identity},
                                           {"credential_type", 3},
                                           {"access_token", Stand::DropboxAccessToken},
                                           {"account_name", "anna%2Bbox@example.com"}}));
    EXPECT_EQ(outcomes, std::vector<bool>{true});

    // Without an e-mail the account is named by the token's account id.
    services.dropboxEmail.reset();
    signIns().dropboxSignInWithCompletion(record());
    EXPECT_TRUE(open(consent()));
    ASSERT_EQ(postedBodies().size(), 2u);
    EXPECT_EQ(postedBodies()[1]["account_name"], base::Value("dbid%3AAAH4f99T0taONIb-OurWxbNQ6ywGRopQngc"));

    // A code the service refuses, and a refusal on the page: logged, NO, nothing posted.
    services.refuseCodes = true;
    signIns().dropboxSignInWithCompletion(record());
    EXPECT_TRUE(open(consent()));
    signIns().dropboxSignInWithCompletion(record());
    EXPECT_TRUE(open(consent(false)));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(postedBodies().size(), 2u);
    const std::string log = providerLog();
    EXPECT_NE(
        log.find("User authentication failed with Code exchange failed: code doesn't exist or has expired"),
        std::string::npos);
    EXPECT_NE(log.find("User cancelled authentication"), std::string::npos);
    EXPECT_EQ(log.find("dropbox-code-"), std::string::npos);

    // A newer sign-in replaces one that waits on its page: the older one ends with NO, the newer one goes on.
    services.refuseCodes = false;
    signIns().dropboxSignInWithCompletion(record());
    signIns().dropboxSignInWithCompletion(record());
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_TRUE(open(consent()));
    EXPECT_EQ(outcomes.back(), true);
    EXPECT_EQ(outcomes.size(), 6u);
}

TEST_F(ConnectedSignInTest, WithoutKeysTheSignInsEndAtOnce) {
    base::Settings::setForTesting(base::Dictionary{{"dropboxAppKey", ""},
                                                   {"evernoteConsumerKey", ""},
                                                   {"twitterConsumerKey", ""},
                                                   {"twitterConsumerSecret", ""}});
    signIns().dropboxSignInWithCompletion(record());
    signIns().evernoteSignInWithCompletion(record());
    signIns().twitterSignInWithCompletion(record());
    runUntilIdle();
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(device::WebSignInPage::openedPages().empty());
    EXPECT_TRUE(services.journal().empty());
    // A URL of none of them is answered NO by every controller.
    EXPECT_FALSE(open("https://example.com/elsewhere"));
}

}  // namespace
}  // namespace murvel
