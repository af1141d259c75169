// Connected-service sign-ins and application URLs: the "clientidsandscopes" configuration, the Google and
// OAuth redirects (only while pending, only with their state), the credentials bodies, and the routing of
// the application's own URLs with the person's confirmation where a URL would change the installation.
#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "device/AlertPresenter.h"
#include "device/WebSignInPage.h"
#include "services/DeepLinkManager.h"
#include "services/FacebookController.h"
#include "services/GoogleSignInClient.h"
#include "services/InstagramController.h"
#include "services/MicrosoftController.h"
#include "services/SpotifyController.h"
#include "services/SpotifyMusicPlayer.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Adds a signed-in person to the launched controller. The sign-in classes, alerts, web page and
// settings used here are process-wide, so TearDown puts each back before the base fixture takes
// the transport away.
class ServiceSignInTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        // These values decide which URLs the tests may open: "x.y" is the scheme of the
        // application's own URLs, and the Google client id, read backwards by its dots, is the
        // scheme of the Google redirect.
        base::Settings::setForTesting(
            base::Dictionary{{"bundleIdentifier", "x.y"},
                             {"googleClientId", "123-abc.apps.googleusercontent.com"},
                             {"spotifyClientId", "spotify-client"},
                             {"microsoftClientId", "ms-client"}});
        // The stored user id is the one that the credentials bodies must carry as "uuid".
        storeUserid(Identity);
        controller().setSessionId("sess-1");
        // Records the exit status instead of ending the process, which would take the whole test
        // run with it.
        controller().setProcessExitHandler([this](int status) { exits.push_back(status); });
        fake->respond("POST", "/Vello/credentials", 200, "ok", {}, true);
    }
    void TearDown() override {
        GoogleSignInClient::shared().reset();
        DeepLinkManager::getSingletonInstance().resetDeepLink();
        SpotifyMusicPlayer::getSingletonInstance().reset();
        device::AlertPresenter::shared().reset();
        device::WebSignInPage::reset();
        // The scopes and application ids are static and would carry over into the next test. The
        // setters share one signature, which is what lets their addresses stand in one braced
        // list.
        for (auto* set : {&SpotifyController::setScope, &MicrosoftController::setScope,
                          &FacebookController::setScope, &FacebookController::setApplicationId,
                          &InstagramController::setScope, &InstagramController::setApplicationId})
            set("");
        base::Settings::reload();
        LoginFixture::TearDown();
    }

    // `handled` is what handleURL answers directly. The queue runs afterwards, so posts and
    // completions caused by the URL are settled when open() returns. EXPECT does not stop the
    // test, hence the second check of `url` before it is dereferenced.
    bool open(const std::string& text) {
        auto url = net::URL::parse(text);
        EXPECT_TRUE(url.has_value()) << text;
        bool handled = url && controller().handleURL(*url);
        runUntilIdle();
        return handled;
    }
    static std::string pageParameter(const std::string& name) { return signInPageParameter(name); }
    std::vector<base::Dictionary> postedBodies() const { return postedCredentials(); }
    // Appends rather than sets, so `outcomes` shows the order of the answers and also a completion
    // called twice. The block captures this fixture and must not outlive the test.
    ServiceSignInController::CredentialsCompletion record() {
        return [this](bool success, const std::optional<base::Data>&) {
            EXPECT_TRUE(base::DispatchQueue::isMainThread());  // wherever the sign-in ended
            outcomes.push_back(success);
        };
    }

    std::vector<int> exits;
    std::vector<bool> outcomes;
};

// Runs a row of configurations against the same clients, so each step starts from what the one
// before left behind; the order of the steps matters.
TEST_F(ServiceSignInTest, ClientIdsAndScopesConfigureTheClients) {
    auto& google = GoogleSignInClient::shared();
    auto apply = [&](const char* json) { signIns().setupSignInFromClientAndScope(base::Json::parse(json)); };

    apply(R"({"google":{"applicationId":"srv","scope":"email profile"},"microsoft":{"scope":"Mail.Read"},
              "spotify":{"scope":"user-read"},"facebook":{"applicationId":"fb1","scope":"email"},
              "instagram":{"applicationId":"ig1","scope":"basic"}})");
    // The client id comes from the settings and not from the answer; the answer's "applicationId"
    // becomes the server client id.
    EXPECT_EQ(google.clientId(), "123-abc.apps.googleusercontent.com");
    EXPECT_EQ(google.serverClientId(), "srv");
    // The scope text is split at the blank: "email profile" gives two scopes, while the other
    // services keep their scope as one string.
    EXPECT_EQ(google.scopes(), (std::vector<std::string>{"email", "profile"}));
    EXPECT_EQ(MicrosoftController::scope(), "Mail.Read");
    EXPECT_EQ(SpotifyController::scope(), "user-read");
    EXPECT_EQ(FacebookController::applicationId(), "fb1");
    EXPECT_EQ(InstagramController::scope(), "basic");

    // Google without "scope" is cleared; Facebook with half an entry and absent services keep their values.
    apply(
        R"({"google":{"applicationId":"srv"},"facebook":{"applicationId":"fb2"},"microsoft":{"scope":"Files.Read"}})");
    // The Google entry is applied as a whole: an "applicationId" alone removes the client id, the
    // server id and the scopes set above.
    EXPECT_EQ(google.clientId(), std::nullopt);
    EXPECT_EQ(google.serverClientId(), std::nullopt);
    EXPECT_EQ(google.scopes(), std::nullopt);
    EXPECT_FALSE(google.isConfigured());
    // "fb2" came without a scope, so neither half is taken and the earlier pair "fb1" and "email"
    // stays together.
    EXPECT_EQ(FacebookController::applicationId(), "fb1");
    EXPECT_EQ(FacebookController::scope(), "email");
    EXPECT_EQ(MicrosoftController::scope(), "Files.Read");
    EXPECT_EQ(SpotifyController::scope(), "user-read");

    // A failed fetch (nothing) or an answer that is no object changes nothing; the request is session-less.
    signIns().setupSignInFromClientAndScope(std::nullopt);
    // This parses as JSON but is an array, so it gets past the parser and has to be turned down by
    // the setup itself.
    apply("[1]");
    EXPECT_EQ(MicrosoftController::scope(), "Files.Read");
    fake->respond("GET", "/Vello/clientidsandscopes", 200,
                  R"({"google":{"applicationId":"s2","scope":"a b"}})");
    // The fetched answer goes through the same setup as the calls above: Google was cleared, and
    // "s2" brings it back.
    signIns().reload();
    runUntilIdle();
    // The path has no session component even though SetUp stored "sess-1".
    EXPECT_EQ(fake->lastRequest().url.path(), "/Vello/clientidsandscopes");
    EXPECT_EQ(google.serverClientId(), "s2");
}

// Follows a Google sign-in from the selected services to the posted body, with a second sign-in
// started while the first still waits, so that the first one's state becomes stale.
TEST_F(ServiceSignInTest, GoogleSignInPostsTheCodeWithTheSelectedServices) {
    signIns().setupSignInFromClientAndScope(
        base::Json::parse(R"({"google":{"applicationId":"srv","scope":"x"}})"));
    // The keys are provider type ids written as text and the values are the scopes each one needs.
    // "b" is in both lists on purpose.
    base::Dictionary services{{"3", base::Array{"a", "b"}}, {"9", base::Array{"b", "c"}}};
    signIns().googleSignInWithServices(services, record());
    auto firstState = pageParameter("state");
    EXPECT_EQ(firstState.size(), 32u);                       // 128 random bits
    signIns().googleSignInWithServices(services, record());  // replaces the first sign-in
    runUntilIdle();
    // The first caller hears false as soon as it is replaced; the second is still waiting for its
    // redirect.
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    // The lists are joined in order of the keys without dropping repeats, so "b" appears twice.
    // They also replace the scope "x" from the configuration.
    EXPECT_EQ(GoogleSignInClient::shared().scopes(), (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(pageParameter("scope"), "a b b c");
    auto state = pageParameter("state");
    EXPECT_NE(state, firstState);

    const std::string redirect = "com.googleusercontent.apps.123-abc:/oauth2redirect";
    // A Google redirect that does not fit the pending sign-in is reported as not handled. URLs in
    // the application's own scheme differ: the next test shows them handled either way.
    EXPECT_FALSE(open(redirect + "?code=C1&state=" + firstState));  // the replaced sign-in's state
    EXPECT_TRUE(open(redirect + "?code=C1&state=" + state));
    EXPECT_FALSE(open(redirect + "?code=C2&state=" + state));  // used once
    auto bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["credential_type"], base::Value(2));
    EXPECT_EQ(bodies[0]["auth_code"], base::Value("C1"));
    EXPECT_EQ(bodies[0]["uuid"], base::Value(Identity));
    // The ids are posted as the integers 3 and 9 although the dictionary's keys were the texts "3"
    // and "9".
    EXPECT_EQ(bodies[0]["provider_type_ids"], base::Value(base::Array{3, 9}));
    // The two refused redirects added no outcome: false is from the replaced sign-in and true from
    // the one post.
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
}

// Takes one redirect after another through the same handler. The bodies pile up over the whole
// test, so the later parts look at bodies[1] and at the size to see what they added themselves.
TEST_F(ServiceSignInTest, ServiceRedirectsAreTakenOnlyWhilePendingAndWithTheirState) {
    SpotifyController::setScope("user-read-private streaming");
    // A redirect in the application's scheme is always handled; only the pending sign-in's own posts.
    open("x.y://spotify?code=C&state=0");  // no sign-in running
    signIns().spotifySignInWithCompletion(record());
    auto state = pageParameter("state");
    EXPECT_EQ(pageParameter("scope"), "user-read-private streaming");
    // As long as a real state but different, so it is the comparison that fails and not the
    // length. The page stays open and the sign-in keeps waiting for its own redirect.
    open("x.y://spotify?code=C&state=" + std::string(32, '0'));
    EXPECT_TRUE(device::WebSignInPage::current().has_value());
    EXPECT_TRUE(postedBodies().empty());
    // The scheme is compared without regard to case. The matching redirect also closes the page.
    EXPECT_TRUE(open("X.Y://spotify?code=C&state=" + state));
    EXPECT_FALSE(device::WebSignInPage::current().has_value());
    // The return value says nothing here, since the application's scheme is handled anyway; the
    // single body below is what shows that the code was not posted again.
    open("x.y://spotify?code=C&state=" + state);  // used once
    auto bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["credential_type"], base::Value(12));
    EXPECT_EQ(bodies[0]["code"], base::Value("C"));
    EXPECT_EQ(bodies[0]["redirect_uri"], base::Value("x.y%3A%2F%2Fspotify"));
    EXPECT_EQ(outcomes, std::vector<bool>{true});

    // A refusal ends the sign-in without a post; the caller hears NO once.
    signIns().spotifySignInWithCompletion(record());
    // The refusal carries the pending state as well, so it counts as the sign-in's own answer and
    // completes it with false.
    EXPECT_TRUE(open("x.y://spotify?error=access_denied&state=" + pageParameter("state")));
    EXPECT_EQ(postedBodies().size(), 1u);
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));

    // Microsoft reads its query by hand: "a=b=c" is skipped, %3D is decoded; the ids go along.
    signIns().microsoftSignInWithServices(
        base::Dictionary{{"5", base::Array{"Mail.Read"}}, {"6", base::Array{"Files.Read"}}}, record());
    EXPECT_EQ(pageParameter("scope"), "Mail.Read Files.Read");
    EXPECT_TRUE(open("x.y://azure?x=a=b&code=M%3D1&state=" + pageParameter("state")));
    bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["code"], base::Value("M=1"));
    EXPECT_EQ(bodies[1]["redirectUrl"], base::Value("x.y%3A%2F%2Fazure"));
    // The keys of the selected services are sent as integers here too, in the order of the
    // dictionary, beside the code.
    EXPECT_EQ(bodies[1]["provider_type_ids"], base::Value(base::Array{5, 6}));

    // Without an application id a service cannot start: NO at once, nothing opened.
    auto opened = device::WebSignInPage::openedPages().size();
    // This test sets no Facebook application id, and TearDown clears the one another test may have
    // set. The page count is compared with an earlier reading because the sign-ins above have
    // opened pages already.
    signIns().facebookSignInWithCompletion(record());
    runUntilIdle();
    EXPECT_EQ(outcomes.back(), false);
    EXPECT_EQ(device::WebSignInPage::openedPages().size(), opened);

    // The music player's redirect also needs its own authorization to be waiting.
    EXPECT_TRUE(open("x.y://other"));  // the application's scheme: handled, nothing done
    // This scheme is the player's own, so without a waiting authorization the URL is not handled
    // at all. The token is read from the part after "#", not from the query.
    EXPECT_FALSE(open("spotify-player://spotify#access_token=T"));
    SpotifyMusicPlayer::getSingletonInstance().beginAuthorization();
    EXPECT_TRUE(open("spotify-player://spotify#access_token=T"));
    EXPECT_EQ(SpotifyMusicPlayer::getSingletonInstance().connectionToken(), "T");
}

// Three posts from typed input, where the bodies come in the order of the calls. The passwords
// contain characters that change when escaped, so a password sent as typed would fail the
// comparison.
TEST_F(ServiceSignInTest, TypedCredentialsTravelEscaped) {
    signIns().emailSignInWithAccount("anna@example.com", "p/w d", "imap.example.com", "imaps", record());
    signIns().iCloudSignInWithAccount("anna@icloud.com", "a+b", record());
    // Removing goes through the same "credentials" post with type 0 and the id. It has no
    // completion, so three bodies go with just two outcomes.
    signIns().removeCredentialsWithId("17", nullptr);
    runUntilIdle();
    auto bodies = postedBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["credential_type"], base::Value(4));
    // "/" becomes %2F and the blank becomes %20. A "+" in the second password becomes %2B, so it
    // cannot be read back as a blank.
    EXPECT_EQ(bodies[0]["password"], base::Value("p%2Fw%20d"));
    EXPECT_EQ(bodies[0]["host"], base::Value("imap.example.com"));
    EXPECT_EQ(bodies[0]["store"], base::Value("imaps"));
    EXPECT_EQ(bodies[1]["credential_type"], base::Value(5));
    EXPECT_EQ(bodies[1]["password"], base::Value("a%2Bb"));
    EXPECT_EQ(bodies[2]["credential_type"], base::Value(0));
    EXPECT_EQ(bodies[2]["credentials_id"], base::Value("17"));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
}

// Each URL only asks; the switch changes once the person has chosen. The cases cover both URL
// families, both values, a refusal and a missing value.
TEST_F(ServiceSignInTest, AnalyticsSwitchesNeedConfirmation) {
    auto& defaults = base::UserDefaults::standard();
    struct Case {
        const char* url;
        const char* choice;
        std::optional<bool> disabled;  // "DisableMixpanel" afterwards (nothing: unset)
    };
    // The host is matched by its beginning and without regard to case, so "acceptance" and
    // "mixpanelx" count too. The two families read the value in opposite ways: "accept/1" stores
    // true in "DisableMixpanel", while "mixpanel/1" turns analytics on and so stores false.
    const Case cases[] = {
        {"X.Y://ACCEPT/1", "OK", true},
        {"x.y://acceptance/no", "OK", false},
        {"x.y://mixpanel/1", "OK", false},
        {"x.y://mixpanelx/0", "OK", true},
        {"x.y://accept/1", "Cancel", std::nullopt},
        {"x.y://mixpanel", "OK", true},  // no component: false, so analytics off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Both keys are put back for each case. "AllowAcceptanceTesting" starts as true so that
        // its change to false after "OK" can be seen.
        defaults.removeObjectForKey("DisableMixpanel");
        defaults.setBool("AllowAcceptanceTesting", true);
        EXPECT_TRUE(open(c.url));
        // Read as a string because an unset key then gives nothing; boolForKey returns a plain
        // bool and could not tell unset from false.
        EXPECT_EQ(defaults.stringForKey("DisableMixpanel"), std::nullopt);  // nothing before the answer
        ASSERT_TRUE(device::AlertPresenter::shared().chooseAction(c.choice));
        runUntilIdle();
        if (c.disabled)
            EXPECT_EQ(defaults.boolForKey("DisableMixpanel"), *c.disabled);
        else
            EXPECT_EQ(defaults.stringForKey("DisableMixpanel"), std::nullopt);
        // Either "OK" answer also switches acceptance testing off, whichever value the URL had;
        // "Cancel" leaves it at true.
        EXPECT_EQ(defaults.boolForKey("AllowAcceptanceTesting"), !c.disabled.has_value());
    }
    // Leading blanks, the sign and the zeros are passed over until the 7 decides; "0" has no such
    // digit and is false.
    EXPECT_TRUE(LoginController::truthValue("  +007"));
    EXPECT_TRUE(LoginController::truthValue("yes"));
    EXPECT_FALSE(LoginController::truthValue("0"));
    EXPECT_FALSE(LoginController::truthValue("no"));
}

TEST_F(ServiceSignInTest, DeepLinksBecomeThePendingStartView) {
    struct Case {
        const char* url;
        bool handled;
        std::optional<std::string> pending;  // starting from "timeline"
    };
    // Unlike the analytics URLs, the host has to be "dl" in full, so "dlx" does not count. Only
    // the first path component names the view: "people/extra" gives "people".
    const Case cases[] = {
        {"x.y://dl/feed", true, "feed"},        {"x.y://DL/people/extra", true, "people"},
        {"x.y://dl/", true, "timeline"},        {"x.y://dl", true, "timeline"},
        {"x.y://dl/nowhere", true, "timeline"},  // not a view: the pending one stays
        {"x.y://dlx/feed", true, "timeline"},   {"other://dl/feed", false, "timeline"},
    };
    auto& links = DeepLinkManager::getSingletonInstance();
    for (const auto& c : cases) {
        // Set again for each case, so "timeline" afterwards means that the URL left the pending
        // view alone and not that an earlier case did.
        links.setDeepLinkRequestToken("timeline");
        EXPECT_EQ(open(c.url), c.handled) << c.url;
        EXPECT_EQ(links.deepLinkStartViewId(), c.pending) << c.url;
    }
}

// Goes through the replacement three times: refused at the question, stopped during the countdown,
// and carried out. The first two must leave everything in place for the third to remove.
TEST_F(ServiceSignInTest, NewDeviceIdentityAfterConfirmationAndCountdown) {
    auto& defaults = base::UserDefaults::standard();
    auto& alerts = device::AlertPresenter::shared();
    // Two stored values that the replacement has to remove, so the checks at the end do not pass
    // just because the keys were never set.
    defaults.setBool("ActivatePhotosProvider", true);
    defaults.setString("FailedAppleId", "a@b");

    EXPECT_TRUE(open("x.y://newdeviceid"));
    ASSERT_TRUE(alerts.chooseAction("Abort"));  // the default: nothing changes
    // Ten seconds is longer than the countdown, so one started by mistake would have shown itself
    // by now.
    advance(10);
    EXPECT_FALSE(alerts.current().has_value());

    EXPECT_TRUE(open("x.y://newdeviceid"));
    ASSERT_TRUE(alerts.chooseAction("Replace"));
    runUntilIdle();
    EXPECT_EQ(alerts.current()->message, "This device will selfdestruct in five seconds!");
    // Three of the five seconds pass before the person stops it; the ten that follow go well
    // beyond the moment it would have ended.
    advance(3);
    ASSERT_TRUE(alerts.chooseAction("Abort"));
    advance(10);
    EXPECT_TRUE(controller().credentials().has_value());
    EXPECT_EQ(defaults.stringForKey("RegeneratedDeviceId"), std::nullopt);

    EXPECT_TRUE(open("x.y://newdeviceid"));
    ASSERT_TRUE(alerts.chooseAction("Replace"));
    // Exactly the length of the countdown. The credentials are gone and the new identity is stored
    // at this point, but the exit has not been called yet.
    advance(5);
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(controller().credentials().has_value());
    auto identity = defaults.stringForKey("RegeneratedDeviceId");
    ASSERT_TRUE(identity.has_value());
    EXPECT_TRUE(base::Crypto::isUUID(*identity));
    EXPECT_EQ(defaults.stringForKey("ActivatePhotosProvider"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("FailedAppleId"), std::nullopt);
    // The exit follows a short while after the replacement, with status 0, and the handler from
    // SetUp records it once.
    advance(0.3);
    EXPECT_EQ(exits, std::vector<int>{0});
}

}  // namespace
}  // namespace murvel
