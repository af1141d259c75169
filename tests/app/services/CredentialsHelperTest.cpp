/*
 * Checks how a single keychain item is created, extended, reduced and deleted, and what is
 * reported when a keychain step fails. The tests call the helper with ok() and failed(), which
 * append to outcomes, and compare the stored item through item(). The helper calls back before it
 * returns, so each result is checked straight after the call. The keychain is shared by the
 * process, and failures are injected into it for one operation at a time.
 */
#include "Vello/CredentialsHelper.h"

#include <gtest/gtest.h>

#include "device/Keychain.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

using device::Keychain;

class CredentialsHelperTest : public ::testing::Test {
protected:
    // An injected failure that no operation consumed would otherwise hit the next test that uses
    // the shared keychain.
    void TearDown() override { Keychain::shared().clearFailures(); }

    // The item as "attribute=value" pairs (data as text), or "none".
    static std::string item() {
        CredentialsHelper::Item found;
        // Every status other than success gives "none", so a failure still waiting for a lookup
        // would look like a missing item here.
        if (CredentialsHelper::retrieveCredentialsForItem(&found) != Keychain::Success) return "none";
        std::string text;
        for (const char* key :
             {Keychain::Account, Keychain::Description, Comment(), Keychain::Data, Keychain::Accessible}) {
            const auto* value = found.find(key);
            // An absent attribute leaves no trace in the text, so the expected strings show which
            // attributes exist as well as their values. Their order is that of the key list, not
            // of the keychain.
            if (!value) continue;
            text +=
                std::string(key) + "=" + (value->isData() ? value->data().toString() : value->string()) + " ";
        }
        return text;
    }
    static const char* Comment() { return Keychain::Comment; }

    std::vector<std::string> outcomes;
    CredentialsHelper::Success ok() {
        return [this] { outcomes.push_back("ok"); };
    }
    CredentialsHelper::Failure failed() {
        return [this](const std::string& message) { outcomes.push_back(message); };
    }

    support::TempAppFolderScope folder;
};

TEST_F(CredentialsHelperTest, ShapesOfTheItem) {
    CredentialsHelper::updateOrAddCredentialsWithUserid("USER-1", ok(), failed());
    EXPECT_EQ(item(), "account=USER-1 accessible=afterFirstUnlockThisDeviceOnly ");
    // A second user id replaces the account of the existing item instead of failing as a
    // duplicate.
    CredentialsHelper::updateOrAddCredentialsWithUserid("USER-2", ok(), failed());
    EXPECT_EQ(item(), "account=USER-2 accessible=afterFirstUnlockThisDeviceOnly ");

    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-7"), "Ann",
                                                      std::string("ann@example.com"), ok(), failed());
    EXPECT_EQ(item(),
              "account=USER-2 description=Ann comment=ann@example.com data=ACC-7 "
              "accessible=afterFirstUnlockThisDeviceOnly ");
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-8"), "Bo", std::nullopt, ok(),
                                                      failed());
    EXPECT_EQ(item(),
              "account=USER-2 description=Bo comment=ann@example.com data=ACC-8 "
              "accessible=afterFirstUnlockThisDeviceOnly ");

    // Dropping the registration removes description, comment and data, while the account with its
    // user id stays for a later registration.
    CredentialsHelper::setUnregisteredCredentials(ok(), failed());
    EXPECT_EQ(item(), "account=USER-2 accessible=afterFirstUnlockThisDeviceOnly ");

    std::optional<std::string> deletedUser;
    CredentialsHelper::retrieveCredentials(
        [&](const CredentialsHelper::Item& found) {
            // The item just found is handed on for deletion inside the callback, and the deletion
            // reports the user id that it removed.
            CredentialsHelper::deleteCredentialsForItem(
                found, [&](std::optional<std::string> id) { deletedUser = id; }, failed());
        },
        failed());
    EXPECT_EQ(deletedUser, "USER-2");
    EXPECT_EQ(item(), "none");

    // Without an item, account data alone makes the account-less shape.
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-9"), "Cy",
                                                      std::string("cy@example.com"), ok(), failed());
    EXPECT_EQ(item(),
              "description=Cy comment=cy@example.com data=ACC-9 accessible=afterFirstUnlockThisDeviceOnly ");
    // Six calls above were given ok(). A failure message from any step would show up here as an
    // extra or different entry.
    EXPECT_EQ(outcomes, std::vector<std::string>(6, "ok"));
}

TEST_F(CredentialsHelperTest, FailuresNameTheStepAndStopTheOperation) {
    // There is no item yet, and this operation cannot create one, so "not found" is a failure
    // here.
    CredentialsHelper::setUnregisteredCredentials(ok(), failed());
    EXPECT_EQ(outcomes.back(), "Failed to retrieve credentials (not found): -25300");

    Keychain::shared().failNext(Keychain::Operation::Add, -61);
    CredentialsHelper::updateOrAddCredentialsWithUserid("USER-1", ok(), failed());
    EXPECT_EQ(outcomes.back(), "Failed to add credentials ofr userid: -61");
    EXPECT_EQ(item(), "none");

    // The same call now succeeds, because failNext() affects one operation and the previous call
    // used it up. This also creates the item for the checks below.
    CredentialsHelper::updateOrAddCredentialsWithUserid("USER-1", ok(), failed());
    Keychain::shared().failNext(Keychain::Operation::Delete, -34);
    CredentialsHelper::setUnregisteredCredentials(ok(), failed());
    EXPECT_EQ(outcomes.back(), "Failed to delete credentials: -34");
    Keychain::shared().failNext(Keychain::Operation::CopyMatching, -25308);
    bool missing = false;
    // The second callback is for a missing item alone. Another lookup error must go to failed(),
    // or the caller would take a keychain it cannot read for an empty one.
    CredentialsHelper::retrieveCredentials(
        nullptr, [&] { missing = true; }, failed());
    EXPECT_EQ(outcomes.back(), "Failed to retrieve credentials: -25308");
    EXPECT_FALSE(missing);
    Keychain::shared().failNext(Keychain::Operation::Update, -34);
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("A"), "N", std::nullopt, ok(), failed());
    EXPECT_EQ(outcomes.back(), "Failed to update credentials with item: -34");
    // Neither the failed delete nor the failed update changed the item: it still has the shape it
    // was created with.
    EXPECT_EQ(item(), "account=USER-1 accessible=afterFirstUnlockThisDeviceOnly ");
}

}  // namespace
}  // namespace murvel
