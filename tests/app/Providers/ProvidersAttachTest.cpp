// Attaching and removing connected accounts: the dispatch by credential type, the bodies posted, the
// outcome's notices and alerts, and the removal behind its question.
#include "app/Providers/ProvidersFixture.h"
#include "app/StandInHooks.h"

#include "Providers/ProvidersManager.h"
#include "base/UserDefaults.h"
#include "services/NoticesManager.h"

namespace murvel {
namespace {

using support::FakeTransport;

// The manager reaches the user through ProviderHooks, which these tests replace: alerts are
// collected, and the two credential dialogs count their calls and complete at once with prepared
// input. An attach goes from the credential type to a dialog, from its completion to a post, and
// from the answer to either a reload of the providers or an alert. lastCredentials() reads back
// what was posted. The hooks are in place before the manager is made and stay until it is gone.
class ProvidersAttachTest : public ProvidersFixture {
protected:
    void SetUp() override {
        ProvidersFixture::SetUp();
        // The mail test expects this key to be absent after a good attach and set after a refused
        // one, so it must not start with a value left over.
        base::UserDefaults::standard().removeObjectForKey("FailedEMailAccount");
        base::UserDefaults::standard().removeObjectForKey("FailedAppleId");
        auto screens = test::standInProviderScreens();
        screens.presentAlert = [this](device::Alert alert) { alerts.push_back(std::move(alert)); };
        screens.presentMailCredentials = [this](const std::shared_ptr<views::ViewController>&,
                                                ProviderHooks::MailCompletion completion) {
            ++mailDialogs;
            // Without typed input the completion is never called, which is how a cancelled dialog
            // looks to the manager. The four entries are address, password, host and store, in
            // that order.
            if (typedMail) completion(typedMail->at(0), typedMail->at(1), typedMail->at(2), typedMail->at(3));
        };
        screens.presentICloudCredentials = [this](const std::shared_ptr<views::ViewController>&,
                                                  ProviderHooks::ICloudCompletion completion) {
            ++iCloudDialogs;
            completion("me@icloud.example", "secret");
        };
        screens.showFacebookFailure = [this](const std::shared_ptr<views::ViewController>&) {
            ++facebookFailures;
        };
        screensInPlace.emplace(screens);
        manager = ProvidersManager::make();
    }
    void TearDown() override {
        manager.reset();
        screensInPlace.reset();
        ProvidersFixture::TearDown();
    }
    // The id names the provider type and is separate from the credential type, which decides how
    // the account is attached. The default 30 is the key under which a test passes chosen
    // sub-services.
    static ProviderType type(base::Value credentialType, int id = 30) {
        return ProviderType(
            base::Dictionary{{"id", id}, {"displayName", "Gmail"}, {"credentialType", credentialType}});
    }
    // The body of the latest credentials post, or nothing if there was none or its body is not
    // JSON.
    std::optional<base::Value> lastCredentials() const {
        auto posts = fake->requests("POST", "/Vello/credentials");
        if (posts.empty()) return std::nullopt;
        return base::Json::parse(posts.back().body.toString());
    }

    std::shared_ptr<ProvidersManager> manager;
    std::vector<device::Alert> alerts;
    // Address, password, host and store for the mail dialog; left empty, the dialog counts as
    // cancelled.
    std::optional<std::vector<std::string>> typedMail;
    int mailDialogs = 0, iCloudDialogs = 0, facebookFailures = 0;
    // Optional so that TearDown can take the hooks away at a set point, after the manager and
    // before the base fixture.
    std::optional<test::HooksInPlace<ProviderHooks>> screensInPlace;
};

TEST_F(ProvidersAttachTest, MailAttachPostsTheTypedAccountAndOnlyExactlyOkCounts) {
    typedMail = std::vector<std::string>{"me@mail.example", "p/w", "imap.mail.example", "imaps"};
    struct Case {
        // Compared exactly, so a different case or a trailing space counts as a refusal even with
        // status 200.
        const char* answer;
        bool attached;
    } cases[] = {{"ok", true}, {"OK", false}, {"ok ", false}};
    for (const auto& c : cases) {
        alerts.clear();
        fake->on("POST", "/Vello/credentials", FakeTransport::answer(200, c.answer));
        fake->on("GET", "/Vello/getproviders/", FakeTransport::answer(200, "[]"));
        // The journal is not cleared between the cases, so reloads are measured as growth over
        // this count.
        const std::size_t reloads = count("/Vello/getproviders/");
        manager->addCredentialsForProviderType(type(4));
        runUntilIdle();
        auto body = lastCredentials();
        ASSERT_TRUE(body) << c.answer;
        // Only the password is escaped before it goes into the JSON: "p/w" is posted as "p%2Fw",
        // while the other values stay as typed.
        EXPECT_EQ(*body, base::Value(base::Dictionary{{"uuid", "user-1"},
                                                      {"credential_type", 4},
                                                      {"mail_address", "me@mail.example"},
                                                      {"password", "p%2Fw"},
                                                      {"host", "imap.mail.example"},
                                                      {"store", "imaps"}}));
        if (c.attached) {
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(count("/Vello/getproviders/"), reloads + 1);
            EXPECT_FALSE(base::UserDefaults::standard().stringForKey("FailedEMailAccount"));
        } else {
            ASSERT_EQ(alerts.size(), 1u) << c.answer;
            EXPECT_EQ(alerts[0].title, "Can’t add mail provider");
            EXPECT_EQ(count("/Vello/getproviders/"), reloads);  // no reload after a refused mail account
            EXPECT_EQ(base::UserDefaults::standard().stringForKey("FailedEMailAccount"), "me@mail.example");
        }
    }
    // A cancelled dialog ends the flow without a post.
    typedMail.reset();
    const std::size_t posts = fake->requests("POST", "/Vello/credentials").size();
    manager->addCredentialsForProviderType(type(4));
    runUntilIdle();
    // Three cases and the cancelled attempt: the dialog opened this time too, and only the post is
    // missing.
    EXPECT_EQ(mailDialogs, 4);
    EXPECT_EQ(fake->requests("POST", "/Vello/credentials").size(), posts);
}

TEST_F(ProvidersAttachTest, CredentialTypesDispatchOrGetTheCantAddAlert) {
    fake->setFallback(FakeTransport::answer(200, "ok"));
    // Type 9 attaches through the iCloud dialog, as type 5.
    manager->addCredentialsForProviderType(type(9));
    runUntilIdle();
    EXPECT_EQ(iCloudDialogs, 1);
    auto body = lastCredentials();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->dictionary().get("credential_type"), base::Value(5));
    EXPECT_EQ(body->dictionary().get("apple_id"), base::Value("me@icloud.example"));

    // These types end in the alert, whose text names the number of the type refused.
    for (int kind : {7, 17, 1}) {
        alerts.clear();
        manager->addCredentialsForProviderType(type(kind));
        runUntilIdle();
        ASSERT_EQ(alerts.size(), 1u) << kind;
        EXPECT_EQ(alerts[0].title, "Can’t add provider");
        EXPECT_EQ(alerts[0].message, "This app cannot currently handle credentials of type " +
                                         std::to_string(kind) + ".\n\nPlease try another kind of provider.");
    }
    // Chosen sub-services are for the services that have them (Google, Microsoft) only.
    alerts.clear();
    // The key "30" is the id that type() gives by default, and its value lists the chosen
    // sub-services. The refusal comes before any dialog opens, as the count of mail dialogs shows.
    manager->addCredentialsForProviderType(type(3), base::Dictionary{{"30", base::Array{"mail"}}});
    runUntilIdle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Can’t add provider");
    EXPECT_EQ(mailDialogs, 0);
}

TEST_F(ProvidersAttachTest, RemovalAsksFirstAndReloadsAfterTheAnswer) {
    // One answer serves both requests: it ends the removal, and as an empty JSON list it is also a
    // valid reply to the reload.
    fake->setFallback(FakeTransport::answer(200, "[]"));
    manager->removeCredentialsWithId(base::Value(42));
    // The question is there without running the queue, and nothing has been sent at this point.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Are you sure you want to disconnect this account for this provider?");
    ASSERT_EQ(alerts[0].actions.size(), 2u);
    EXPECT_FALSE(alerts[0].actions[0].handler);  // "Cancel" sends nothing
    EXPECT_EQ(alerts[0].actions[1].style, device::AlertAction::Destructive);
    // Stands for the tap on the destructive button; only this handler sends the removal.
    alerts[0].actions[1].handler();
    runUntilIdle();
    EXPECT_EQ(count("/Vello/removeprovider/sess-1/42"), 1u);
    EXPECT_EQ(count("/Vello/getproviders/"), 1u);
}

}  // namespace
}  // namespace murvel
