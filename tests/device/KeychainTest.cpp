#include "device/Keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/Files.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

const base::Dictionary AnyItem{{Keychain::Class, Keychain::ClassInternetPassword}};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class KeychainTest : public ::testing::Test {
protected:
    support::TempAppFolderScope folder;
    Keychain keychain;
};

TEST_F(KeychainTest, ItemsPersistInPrivateFilesAndMatchExactly) {
    base::Dictionary found;
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);

    ASSERT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword},
                            {Keychain::Account, "user-1"},
                            {Keychain::Data, base::Data("account-9")}}),
              Keychain::Success);
    EXPECT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "user-1"}}),
              Keychain::DuplicateItem);

    auto files = base::Files::listDirectory(keychain.folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(modeOf(keychain.folder() / files[0].name), 0600u);
    EXPECT_EQ(modeOf(keychain.folder()), 0700u);

    // Another keychain object on the same folder (a restart) sees the item, bytes included.
    Keychain restarted(keychain.folder());
    ASSERT_EQ(restarted.copyMatching(AnyItem, &found), Keychain::Success);
    EXPECT_EQ(found[Keychain::Data], base::Value(base::Data("account-9")));

    // An update with the read item as query; a null value removes an attribute.
    base::Dictionary query = found.copy();
    ASSERT_EQ(restarted.update(query, {{Keychain::Comment, "a@b.example"}, {Keychain::Data, nullptr}}), Keychain::Success);
    ASSERT_EQ(restarted.copyMatching(AnyItem, &found), Keychain::Success);
    EXPECT_EQ(found[Keychain::Comment], base::Value("a@b.example"));
    EXPECT_FALSE(found.contains(Keychain::Data));
    // The old item dictionary no longer matches anything.
    EXPECT_EQ(restarted.deleteItem(query), Keychain::ItemNotFound);
    EXPECT_EQ(restarted.deleteItem(found), Keychain::Success);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);
}

TEST_F(KeychainTest, InjectedFailuresChangeNothing) {
    keychain.failNext(Keychain::Operation::Add, Keychain::InteractionNotAllowed);
    EXPECT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "u"}}),
              Keychain::InteractionNotAllowed);
    base::Dictionary found;
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);
    ASSERT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "u"}}), Keychain::Success);
    keychain.failNext(Keychain::Operation::CopyMatching, Keychain::IOError, 2);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::IOError);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::IOError);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::Success);
}

TEST_F(KeychainTest, DamagedFileIsNoItem) {
    ASSERT_TRUE(base::Files::createDirectories(keychain.folder()));
    ASSERT_TRUE(base::Files::writeFileAtomically(keychain.folder() / "item-0000000001.json", "{\"data\": [1"));
    base::Dictionary found;
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);
    EXPECT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "u"}}), Keychain::Success);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::Success);
}

}  // namespace
}  // namespace device
