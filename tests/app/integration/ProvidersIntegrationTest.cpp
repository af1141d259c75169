// The registry against the local backend over TLS: a mail account and an on-device source are attached,
// listed by "getproviders", and removed again; the web sign-ins run end to end, a scripted page playing the
// person and the backend answering each "credentials" body ("ok", "temporaryFailure", "failed").
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Providers/ProvidersManager.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/apps/AppsConfigurationView.h"
#include "app/StandInHooks.h"
#include "app/login/LoginFixture.h"
#include "base/Bundle.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "device/WebSignInPage.h"
#include "net/HttpSession.h"
#include "services/FacebookController.h"
#include "services/InstagramController.h"
#include "services/NoticesManager.h"
#include "services/ServiceSignInController.h"
#include "support/TempAppFolder.h"
#include "support/TestHttpClient.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {
namespace {

// Attaches, lists and removes provider accounts through a ProvidersManager that talks to the
// backend, with the screens a person would answer replaced by hooks. Each test signs in, makes the
// manager and fetches the list first, since the lookups read what the manager holds. Requests are
// answered later, so a test wraps its action in reloaded(), which waits until the observer set up
// here has counted another complete list. A web sign-in takes two steps: the manager opens the
// page, then agreeAndReturn() hands the redirect to LoginController, and the outcome is read from
// the list, the notices or the counted failures.
class ProvidersIntegrationTest : public LocalBackendTest {
protected:
    // No device is named, so the base class signs nobody in; each test does it through signIn().
    ProvidersIntegrationTest() : LocalBackendTest(Archive::Empty) {}
    void SetUp() override {
        // The backend has to run before anything here uses it. A fatal failure in the base class
        // only leaves its own SetUp(), so the macro is what stops this one too.
        ASSERT_NO_FATAL_FAILURE(LocalBackendTest::SetUp());
        auto screens = test::standInProviderScreens();
        // The alert is kept instead of shown. A test presses one of its buttons by calling that
        // action's handler.
        screens.presentAlert = [this](device::Alert alert) { alerts.push_back(std::move(alert)); };
        // The form is answered at once, inside the call that asks for it, so a test has no screen
        // to wait for. The address given here is the name the attached account is later expected
        // to show.
        screens.presentMailCredentials = [](const std::shared_ptr<views::ViewController>&,
                                            ProviderHooks::MailCompletion completion) {
            completion("me@mail.example", "pw", "imap.mail.example", "imaps");
        };
        screens.showFacebookFailure = [this](const std::shared_ptr<views::ViewController>&) {
            ++facebookFailures;
        };
        // The lambdas hold this fixture, so TearDown() has to take the hooks out again before the
        // fixture goes.
        screensInPlace.emplace(screens);
        token = base::NotificationCenter::defaultCenter().addObserver(
            ProvidersManager::UpdatedProvidersNotification, nullptr, [this](const base::Notification& n) {
                // The sender is a string that tells what was updated. Only "all" counts as a
                // complete list; with any other sender `loads` stays as it is and reloaded() goes
                // on waiting.
                if (*n.senderAs<std::string>() == "all") ++loads;
            });
    }
    void TearDown() override {
        device::WebSignInPage::reset();
        base::Settings::reload();
        // The manager is let go while the hooks and the backend are still there; the base class
        // stops the service last.
        manager.reset();
        token.cancel();
        screensInPlace.reset();
        LocalBackendTest::TearDown();
    }
    // Runs `action` and waits for the next complete list.
    bool reloaded(const std::function<void()>& action) {
        // The count is read before the action runs, so a list that arrives during the action is
        // not missed: with 3 lists seen, the wait ends at the 4th. Any complete list ends it, even
        // one asked for earlier. After 60 s without one the result is false.
        const int before = loads;
        action();
        return base::RunLoop::main().runUntil([&] { return loads > before; }, 60);
    }
    // One entry per account, not per type: two accounts of one type give the same uuid twice,
    // which the OneDrive check relies on when it counts.
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const auto& p : manager->userProviders())
            names.push_back(p->values().get("providerTypeUuid").stringValue());
        return names;
    }
    // Gives the first match, or null when no account has the type, so tests use the result
    // directly as "is it listed".
    UserProviderPtr listedWithCredentialType(int type) const {
        for (const auto& p : manager->userProviders())
            if (p->values().get("credentialType").intValue() == type) return p;
        return nullptr;
    }

    // A failed assertion here leaves only this function. The caller stops as well only when it
    // calls it through ASSERT_NO_FATAL_FAILURE.
    void signIn() { ASSERT_TRUE(launchAndSignIn()); }
    // Searches the types on offer, not the accounts attached, so it finds something only after a
    // list was fetched.
    ProviderTypePtr typeWithCredentialType(int kind) const {
        for (const auto& t : manager->providerTypes())
            if (t->credentialType().intValue() == kind) return t;
        return nullptr;
    }
    static std::string pageParameter(const std::string& name) { return signInPageParameter(name); }
    // The person agrees on the page: the service sends the browser to the redirect with a code and the state.
    // Instagram's redirect is the backend's page, which sends it on to the application.
    bool agreeAndReturn(const std::string& code) {
        // The redirect is percent-decoded before it is used as an address, while the state goes
        // back just as the page gave it, because it ties the answer to the request that opened the
        // page.
        const std::string redirect = net::URL::percentDecode(pageParameter("redirect_uri"));
        std::string target = redirect + "?code=" + code + "&state=" + pageParameter("state");
        // An https redirect leads to a web page, not to the application, so it is requested here
        // and the address in its "Location" header is followed by hand. Any status but 302 ends
        // the sign-in with false. Other schemes go straight to handleURL().
        if (redirect.rfind("https://", 0) == 0) {
            net::Request request;
            request.url = *net::URL::parse(target);
            auto answer = support::TestHttpClient("").send(request);
            if (answer.status() != 302) return false;
            target = answer.response->headers.value("Location").value_or("");
        }
        auto url = net::URL::parse(target);
        return url && LoginController::controller().handleURL(*url);
    }
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        // No notices at all reads as an empty list.
        for (const auto& notice : NoticesManager::manager().notices().value_or(std::vector<NoticePtr>{}))
            texts.push_back(notice->message().string());
        return texts;
    }
    static bool contains(const std::vector<std::string>& texts, const std::string& key) {
        // The key is translated through the bundle first, so the check holds in whatever language
        // the texts are loaded. The whole text must match.
        return std::find(texts.begin(), texts.end(), base::Bundle::main().localizedString(key)) !=
               texts.end();
    }

    std::shared_ptr<ProvidersManager> manager;
    std::optional<test::HooksInPlace<ProviderHooks>> screensInPlace;
    // Collected over the whole test and not cleared between steps, so an index counts from the
    // test's start.
    std::vector<device::Alert> alerts;
    int loads = 0;
    int facebookFailures = 0;
    base::ObserverToken token;
};

TEST_F(ProvidersIntegrationTest, AttachAndRemoveAMailAccountAndAnOnDeviceSource) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Forgets what is stored for each on-device source. This comes before the manager is made, so
    // that it starts without an earlier choice.
    for (const auto& row : ProvidersManager::activeProviderTable())
        base::UserDefaults::standard().removeObjectForKey(row.settingsKey);

    manager = ProvidersManager::make();
    ASSERT_TRUE(reloaded([&] { manager->fetchProviders(); }));
    ProviderTypePtr mail;
    for (const auto& t : manager->providerTypes())
        if (t->credentialType().intValue() == 4) mail = t;
    ASSERT_TRUE(mail);
    ASSERT_FALSE(listedWithCredentialType(4));

    // The one wait covers the whole chain: the hook fills in the form, the backend attaches the
    // account and the new list comes back.
    ASSERT_TRUE(reloaded([&] { manager->addCredentialsForProviderType(*mail); }));
    EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0].title + ": " + alerts[0].message);
    auto account = listedWithCredentialType(4);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->displayName(), "me@mail.example");

    const auto& photos = ProvidersManager::activeProviderTable()[0];
    manager->changeActiveProvider(photos, ProvidersManager::SwitchOn, ProvidersManager::NotLogged);
    // Each pass asks for a fresh list and looks for the source in it, since the list that holds it
    // need not be the next one. A pass can itself wait up to 60 s in reloaded().
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            bool done = false;
            if (reloaded([&] { manager->reloadProviders(); })) {
                auto names = listed();
                done = std::find(names.begin(), names.end(), photos.providerTypeUuid) != names.end();
            }
            return done;
        },
        60));

    // Removing only raises a question; the request goes out when the handler of its second action
    // runs. The size check also guards the index used below.
    manager->removeCredentialsWithId(account->identity());
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_TRUE(reloaded([&] { alerts[0].actions[1].handler(); }));
    EXPECT_FALSE(listedWithCredentialType(4));

    manager->changeActiveProvider(photos, ProvidersManager::SwitchOff, ProvidersManager::NotLogged);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            // Stays false when the reload times out, so a missing answer is not taken for a source
            // that is gone.
            bool gone = false;
            if (reloaded([&] { manager->reloadProviders(); })) {
                auto names = listed();
                gone = std::find(names.begin(), names.end(), photos.providerTypeUuid) == names.end();
            }
            return gone;
        },
        60));
}

// A removal the backend answered is done: however the session changes afterwards, the backend sees it once,
// nobody signs in again for it, and an account attached afterwards stays.
TEST_F(ProvidersIntegrationTest, ARemovalIsSentOnceHoweverTheSessionChanges) {
    // Makes TearDown() fail the test on any error report, even when every assertion here held.
    failOnReports = true;
    ASSERT_NO_FATAL_FAILURE(signIn());
    manager = ProvidersManager::make();
    ASSERT_TRUE(reloaded([&] { manager->fetchProviders(); }));
    auto mail = typeWithCredentialType(4);
    ASSERT_TRUE(mail);
    ASSERT_TRUE(reloaded([&] { manager->addCredentialsForProviderType(*mail); }));
    auto account = listedWithCredentialType(4);
    ASSERT_TRUE(account);
    manager->removeCredentialsWithId(account->identity());
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_TRUE(reloaded([&] { alerts[0].actions[1].handler(); }));
    ASSERT_FALSE(listedWithCredentialType(4));
    // The service is this test's own and counts from its start, so the number is exact and needs
    // no earlier value to compare with.
    ASSERT_EQ(commandsBegun("removeprovider"), 1);
    // Another account meanwhile.
    ASSERT_TRUE(reloaded([&] { manager->addCredentialsForProviderType(*mail); }));
    ASSERT_TRUE(listedWithCredentialType(4));

    // New credentials (as demo mode on and off gives), then a new session on activation: each a sign-in of
    // its own, and nothing more.
    const int signins = commandsBegun("signin");
    for (auto reason : {LoginReason::Retry, LoginReason::Activation}) {
        // Each round waits for its own session note before the next begins, so the two sign-ins
        // cannot overlap.
        const int before = sessionNotes.load();
        LoginController::controller().loginWithReason(reason);
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return sessionNotes.load() > before; }, 30));
    }
    // The list read back after everything the session changes started.
    ASSERT_TRUE(reloaded([&] { manager->reloadProviders(); }));
    EXPECT_TRUE(listedWithCredentialType(4)) << "the account attached after the removal was removed";
    EXPECT_EQ(commandsBegun("removeprovider"), 1);
    EXPECT_EQ(commandsBegun("signin"), signins + 2);
}

TEST_F(ProvidersIntegrationTest, AMailAccountConnectedFromTheAppsListAppearsAsItsLine) {
    signIn();
    manager = ProvidersManager::make();
    auto apps = AppsConfigurationView::create({0, 0, 390, 800}, manager);
    apps->setupActiveProviders(std::vector<std::string>{}, std::nullopt, nullptr);
    ASSERT_TRUE(reloaded([&] { manager->fetchProviders(); }));
    // Searches the stack anew on each call, so that after a reload the row now shown is examined
    // and not one held from before.
    auto mailRow = [&]() -> std::shared_ptr<AppsConfigurationPassiveCellView> {
        for (const auto& view : apps->stackedViews()) {
            auto row = std::dynamic_pointer_cast<AppsConfigurationPassiveCellView>(view);
            if (row && row->titleLabel->text() == "Mail") return row;
        }
        return nullptr;
    };
    ASSERT_TRUE(mailRow());
    const auto before = mailRow()->lines().size();  // the sample account's mail account, and the add line
    ASSERT_TRUE(reloaded(
        [&] { mailRow()->addButton->sendActionsForControlEvents(views::ControlEvent::TouchUpInside); }));
    // reloaded() returns as soon as the fixture's observer has counted the list. The loop runs 0.1
    // s more for work still queued; the condition is never true, so the result says nothing.
    base::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(alerts.empty());
    auto row = mailRow();
    ASSERT_TRUE(row);
    // A row that had no lines gains two, the account and the add line. Otherwise the add line was
    // there already and only the account is new: 2 lines become 3.
    EXPECT_EQ(row->lines().size(), before + (before == 0 ? 2 : 1));
    std::vector<std::string> names;
    for (const auto& line : row->lines()) names.push_back(line->titleLabel->text());
    EXPECT_NE(std::find(names.begin(), names.end(), "me@mail.example"), names.end());
    EXPECT_TRUE(contains(noticeTexts(), "notice-provider-email-attached"));
}

TEST_F(ProvidersIntegrationTest, WebSignInsAttachThroughTheBackendAndReportItsAnswer) {
    base::Settings::setForTesting(
        base::Dictionary{{"bundleIdentifier", "x.y"},
                         {"spotifyClientId", "0123456789abcdef0123456789abcdef"},
                         {"microsoftClientId", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}});
    // The backend gets the same "x.y" as the bundle identifier above, so its redirect page leads
    // back to this application.
    service().commands().setApplicationScheme("x.y");
    FacebookController::setApplicationId("4711");
    FacebookController::setScope("user_posts");
    InstagramController::setApplicationId("ig-client");
    InstagramController::setScope("user_profile user_media");
    signIn();
    manager = ProvidersManager::make();
    ASSERT_TRUE(reloaded([&] { manager->fetchProviders(); }));
    // Needs the fetched list, because the services passed on come from the manager.
    ServiceSignInController::shared().setupSignInFromClientAndScope(base::Value(manager->multiServices()));

    // Spotify, Microsoft (its scopes from the registry's "scopeByType") and Instagram (through the backend's
    // redirect page) are attached and listed, each with its attached notice.
    struct Case {
        int kind;
        const char* notice;
        const char* scope;
    } cases[] = {{12, "notice-provider-spotify-attached", "user-read-recently-played user-library-read"},
                 {11, "notice-provider-microsoft-attached", "offline_access Mail.Read"},
                 {16, "notice-provider-instagram-attached", "user_profile user_media"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto type = typeWithCredentialType(c.kind);
        ASSERT_TRUE(type);
        manager->addCredentialsForProviderType(*type);
        // Read while the page is open and before the person agrees. No list is awaited until then,
        // as opening the page attaches nothing.
        EXPECT_EQ(pageParameter("scope"), c.scope);
        ASSERT_TRUE(reloaded([&] { EXPECT_TRUE(agreeAndReturn("code-" + std::to_string(c.kind))); }));
        EXPECT_TRUE(listedWithCredentialType(c.kind));
        EXPECT_TRUE(contains(noticeTexts(), c.notice));
    }

    // OneDrive signs in with Microsoft beside the Microsoft type itself: it asks for its own scope and the
    // account is attached as OneDrive, so that OneDrive's row lists it.
    ProviderTypePtr onedrive;
    // Looked up by its identity, because the kind of sign-in does not tell it from the Microsoft
    // type.
    for (const auto& t : manager->providerTypes())
        if (t->identity().intValue() == 37) onedrive = t;
    ASSERT_TRUE(onedrive);
    manager->addCredentialsForProviderType(*onedrive);
    EXPECT_EQ(pageParameter("scope"), "offline_access Files.Read");
    ASSERT_TRUE(reloaded([&] { EXPECT_TRUE(agreeAndReturn("code-37")); }));
    const auto names = listed();
    // Counting the uuid shows under which type the account was attached. A type without a uuid is
    // searched as "?", which no account is expected to carry, so the check fails.
    EXPECT_EQ(std::count(names.begin(), names.end(), onedrive->uuid().value_or("?")), 1);

    // The service refuses the code when the backend exchanges it: the failed notice, nothing listed.
    service().commands().setCodeExchange([](int, const std::string& code) {
        if (code == "refused") return backend::Commands::ExchangeOutcome::Refused;
        if (code == "busy") return backend::Commands::ExchangeOutcome::Unavailable;
        return backend::Commands::ExchangeOutcome::Attached;
    });
    auto facebook = typeWithCredentialType(15);
    ASSERT_TRUE(facebook);
    manager->addCredentialsForProviderType(*facebook);
    // A refused sign-in also ends in a new complete list, so the same wait serves for failures.
    ASSERT_TRUE(reloaded([&] { EXPECT_TRUE(agreeAndReturn("refused")); }));
    EXPECT_TRUE(contains(noticeTexts(), "notice-provider-facebook-failed"));
    EXPECT_FALSE(listedWithCredentialType(15));

    // Facebook for the moment unavailable: "temporaryFailure" shows the failure scene instead of a notice.
    // (Notices shown earlier may go meanwhile: what matters is that none comes.)
    const auto notices = noticeTexts();
    manager->addCredentialsForProviderType(*facebook);
    ASSERT_TRUE(reloaded([&] { EXPECT_TRUE(agreeAndReturn("busy")); }));
    // The failure scene may come after the list, so it gets up to 10 s of its own. The exact count
    // below also catches a scene shown twice.
    base::RunLoop::main().runUntil([&] { return facebookFailures > 0; }, 10);
    EXPECT_EQ(facebookFailures, 1);
    const auto after = noticeTexts();
    // Compares how often each text occurs. The failed notice from the step before, seen once, may
    // still be there once or be gone; a second copy, or a text not seen before, fails.
    for (const auto& text : after)
        EXPECT_LE(std::count(after.begin(), after.end(), text),
                  std::count(notices.begin(), notices.end(), text))
            << "a notice came: " << text;
    EXPECT_FALSE(listedWithCredentialType(15));

    // The same type is tried a third time, which shows that neither failure keeps a later sign-in
    // from attaching.
    manager->addCredentialsForProviderType(*facebook);
    ASSERT_TRUE(reloaded([&] { EXPECT_TRUE(agreeAndReturn("fine")); }));
    EXPECT_TRUE(listedWithCredentialType(15));
    // These values belong to the controller classes, not to the fixture, and TearDown() does not
    // touch them, so they are emptied here for the tests that follow.
    FacebookController::setApplicationId("");
    FacebookController::setScope("");
    InstagramController::setApplicationId("");
    InstagramController::setScope("");
}

}  // namespace
}  // namespace murvel
