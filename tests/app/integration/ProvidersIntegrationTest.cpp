// The registry against the local backend over TLS: a mail account and an on-device source are attached, listed
// by "getproviders", and removed again.
#include <gtest/gtest.h>

#if __has_include("Service.h")
#include <filesystem>

#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "LoginController.h"
#include "net/HttpSession.h"
#include "Providers/ProvidersManager.h"
#include "Service.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"

namespace murvel {
namespace {

class ProvidersIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::RunLoop::main().attachToCurrentThread();
        auto dataDir = folder.root() / "backend";
        std::filesystem::create_directories(dataDir);
        service = std::make_unique<backend::Service>(dataDir.string());
        service->start(0);
        net::HttpSession::setExtraCAFile(service->caFile());
        BackendURL::load(service->baseUrl());
        ProvidersManager::Screens screens;
        screens.presentAlert = [this](device::Alert alert) { alerts.push_back(std::move(alert)); };
        screens.presentMailCredentials = [](const std::shared_ptr<views::ViewController>&,
                                            ProvidersManager::MailCompletion completion) {
            completion("me@mail.example", "pw", "imap.mail.example", "imaps");
        };
        ProvidersManager::setScreens(std::move(screens));
        token = base::NotificationCenter::defaultCenter().addObserver(
            ProvidersManager::UpdatedProvidersNotification, nullptr, [this](const base::Notification& n) {
                if (*n.senderAs<std::string>() == "all") ++loads;
            });
    }
    void TearDown() override {
        manager.reset();
        token.cancel();
        ProvidersManager::setScreens({});
        LoginController::controller().reset();
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service->stop();
    }
    // Runs `action` and waits for the next complete list.
    bool reloaded(const std::function<void()>& action) {
        const int before = loads;
        action();
        return base::RunLoop::main().runUntil([&] { return loads > before; }, 60);
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const auto& p : manager->userProviders()) names.push_back(p->values().get("providerTypeUuid").stringValue());
        return names;
    }
    UserProviderPtr listedWithCredentialType(int type) const {
        for (const auto& p : manager->userProviders())
            if (p->values().get("credentialType").intValue() == type) return p;
        return nullptr;
    }

    support::TempAppFolderScope folder;
    std::unique_ptr<backend::Service> service;
    std::shared_ptr<ProvidersManager> manager;
    std::vector<device::Alert> alerts;
    int loads = 0;
    base::ObserverToken token;
};

TEST_F(ProvidersIntegrationTest, AttachAndRemoveAMailAccountAndAnOnDeviceSource) {
    auto& login = LoginController::controller();
    login.reset();
    login.launch();
    base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return login.sessionId().has_value(); }, 30));
    for (const auto& row : ProvidersManager::activeProviderTable())
        base::UserDefaults::standard().removeObjectForKey(row.settingsKey);

    manager = ProvidersManager::make();
    ASSERT_TRUE(reloaded([&] { manager->fetchProviders(); }));
    ProviderTypePtr mail;
    for (const auto& t : manager->providerTypes())
        if (t->credentialType().intValue() == 4) mail = t;
    ASSERT_TRUE(mail);
    ASSERT_FALSE(listedWithCredentialType(4));

    ASSERT_TRUE(reloaded([&] { manager->addCredentialsForProviderType(*mail); }));
    EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0].title + ": " + alerts[0].message);
    auto account = listedWithCredentialType(4);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->displayName(), "me@mail.example");

    const auto& photos = ProvidersManager::activeProviderTable()[0];
    manager->changeActiveProvider(photos, true, false);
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

    manager->removeCredentialsWithId(account->identity());
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_TRUE(reloaded([&] { alerts[0].actions[1].handler(); }));
    EXPECT_FALSE(listedWithCredentialType(4));

    manager->changeActiveProvider(photos, false, false);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            bool gone = false;
            if (reloaded([&] { manager->reloadProviders(); })) {
                auto names = listed();
                gone = std::find(names.begin(), names.end(), photos.providerTypeUuid) == names.end();
            }
            return gone;
        },
        60));
}

}  // namespace
}  // namespace murvel
#endif
