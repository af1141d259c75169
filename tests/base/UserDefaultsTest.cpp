/*
 * Checks a key-value store backed by a JSON file: typed reads, isolation of containers, observers
 * per key, recovery from bad files and the choice of the standard instance. A setter updates
 * memory even when the file cannot be written, and synchronize() tries again and reports the
 * outcome. Tests use either their own store on a path under root() or the fixture's defaults(),
 * which is also the installed standard one.
 */
#include "base/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/AppPaths.h"
#include "base/Files.h"
#include "support/TempAppFolder.h"

using base::Array;
using base::Data;
using base::Dictionary;
using base::Files;
using base::UserDefaults;
using base::Value;

namespace {

class UserDefaultsTest : public support::TempAppFolder {};

}  // namespace

TEST_F(UserDefaultsTest, ValuesSurviveInTheFileAndReadBackTyped) {
    auto file = root() / "prefs" / "defaults.json";
    {
        // Destroyed before the file is examined, so all values must be on disk by the end of this
        // block.
        UserDefaults defaults(file);
        defaults.setBool("HasOnboarded", true);
        defaults.setInteger("OnboardStage", 4);
        defaults.setDouble("ObservedUnregisteredDate", 1.7e9 + 0.25);
        defaults.setString("RegeneratedDeviceId", "6F9619FF-8B86-D011-B42D-00C04FC964FF");
        defaults.setObject(
            "tree", Dictionary{{"list", Array{1, "two"}}, {"blob", Data(std::string_view("\x00\xff", 2))}});
        defaults.setObject("gone", 1);
        // Storing null removes the key, which is why five entries come back and not six.
        defaults.setObject("gone", nullptr);
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The owner alone may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Files::listDirectory(file.parent_path()).size(), 1u);  // no temporary files left

    UserDefaults reread(file);
    EXPECT_TRUE(reread.boolForKey("HasOnboarded"));
    EXPECT_EQ(reread.integerForKey("OnboardStage"), 4);
    EXPECT_DOUBLE_EQ(reread.doubleForKey("ObservedUnregisteredDate"), 1.7e9 + 0.25);
    EXPECT_EQ(reread.stringForKey("RegeneratedDeviceId"), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // A number is converted to text on request, but a container is not and gives nullopt.
    EXPECT_EQ(reread.stringForKey("OnboardStage"), "4");
    EXPECT_EQ(reread.stringForKey("tree"), std::nullopt);
    // JSON has no binary type, so getting Data back shows that the file preserves the kind of the
    // value as well as its bytes.
    EXPECT_EQ(reread.objectForKey("tree"),
              Value(Dictionary{{"list", Array{1, "two"}}, {"blob", Data(std::string_view("\x00\xff", 2))}}));
    EXPECT_TRUE(reread.objectForKey("gone").isNull());
    EXPECT_EQ(reread.dictionaryRepresentation().size(), 5u);
}

TEST_F(UserDefaultsTest, ReturnedContainersArePrivateCopies) {
    Dictionary mine{{"a", 1}};
    defaults().setObject("d", mine);
    // Copies of a Dictionary share storage, so the store has to copy on the way in, against this
    // change, and on the way out, against the one made through stored.
    mine.set("a", 2);
    auto stored = defaults().dictionaryForKey("d");
    ASSERT_TRUE(stored);
    stored->set("a", 3);
    EXPECT_EQ(defaults().objectForKey("d"), Value(Dictionary{{"a", 1}}));
}

TEST_F(UserDefaultsTest, ObserversHearChangesOfTheirKey) {
    int calls = 0;
    auto subscription = defaults().observe("mobiledata", [&] { ++calls; });
    defaults().setBool("mobiledata", false);
    defaults().setBool("other", true);
    defaults().removeObjectForKey("mobiledata");
    defaults().removeObjectForKey("mobiledata");  // nothing to remove: no change
    // One call for the set and one for the first removal.
    EXPECT_EQ(calls, 2);
}

TEST_F(UserDefaultsTest, UnreadableFileStartsEmptyAndFailedWritesAreRetried) {
    auto file = root() / "defaults.json";
    ASSERT_TRUE(Files::writeFileAtomically(file, "{\"truncated\": "));
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());

    Files::removeFile(file);
    ASSERT_TRUE(Files::createDirectories(file));  // a folder in the way: writes fail
    defaults.setBool("flag", true);
    EXPECT_TRUE(defaults.boolForKey("flag"));
    // The value is readable from memory although the folder at its path keeps it from being saved.
    EXPECT_FALSE(defaults.synchronize());
    Files::removeTree(file);
    EXPECT_TRUE(defaults.synchronize());
    // A fresh store reads the flag, so the retry really wrote the value held in memory since the
    // failure.
    EXPECT_TRUE(UserDefaults(file).boolForKey("flag"));
}

TEST_F(UserDefaultsTest, StandardIsTheInstalledOneOrTheFileInPreferences) {
    EXPECT_EQ(&UserDefaults::standard(), &defaults());
    // With nothing installed, standard() falls back to a store on its own file.
    UserDefaults::install(nullptr);
    UserDefaults& standard = UserDefaults::standard();
    ASSERT_TRUE(standard.file());
    EXPECT_EQ(*standard.file(), base::AppPaths::preferences() / "com.murvel.Murvel.json");
    standard.setInteger("x", 1);
    // No synchronize() call comes before this check, so the setter itself has written the file.
    EXPECT_TRUE(Files::fileExists(*standard.file()));
}
