/*
 * Runs the file helpers on real files below a temporary root and checks contents, permission bits,
 * and what is reported for missing paths. The later tests check where AppPaths puts its folders,
 * first under a set root and then from environment variables. Those variables belong to the whole
 * process, so they are saved first and restored when the test ends.
 */
#include "base/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/AppPaths.h"
#include "support/TempAppFolder.h"

using base::AppPaths;
using base::Files;

namespace {

// Only the permission bits are kept, not the file type. The struct starts zeroed, so a missing
// path gives 0, which matches none of the expected modes.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class FilesTest : public support::TempAppFolder {};

}  // namespace

TEST_F(FilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
    auto file = root() / "state.json";
    // The long first content makes a leftover tail visible if the short second write did not
    // replace the whole file.
    ASSERT_TRUE(Files::writeFileAtomically(file, std::string(100000, 'a')));
    ASSERT_TRUE(Files::writeFileAtomically(file, base::Data::fromString("new"), 0644));
    EXPECT_EQ(Files::readFile(file)->toString(), "new");
    EXPECT_EQ(modeOf(file), 0644u);
    auto entries = Files::listDirectory(root());
    ASSERT_EQ(entries.size(), 1u);  // the temporary file went away by the rename
    EXPECT_EQ(entries[0].name, "state.json");

    // A missing parent folder is not created; the write fails and leaves nothing behind in the
    // root.
    EXPECT_FALSE(Files::writeFileAtomically(root() / "missing" / "x", "data"));
    EXPECT_TRUE(Files::listDirectory(root()).size() == 1u);
    EXPECT_FALSE(Files::readFile(root() / "missing" / "x"));
}

TEST_F(FilesTest, NewFilesAreMadeExclusivelyAndPrivately) {
    // A planted link or file of the name's form is never written through: every write makes a new name.
    const auto folder = AppPaths::temporary();
    const auto target = root() / "target";
    ASSERT_TRUE(Files::writeFileAtomically(target, "keep"));
    std::filesystem::create_symlink(target, folder / "video-XXXXXX.mp4");
    auto first = Files::writeNewFile(folder, "video", ".mp4", "one");
    auto second = Files::writeNewFile(folder, "video", ".mp4", "two");
    ASSERT_TRUE(first && second);
    // The same prefix and extension twice must give two files, so the second write cannot replace
    // the first.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), folder);
    EXPECT_EQ(first->extension(), ".mp4");
    EXPECT_EQ(Files::readFile(*first)->toString(), "one");
    EXPECT_EQ(modeOf(*first), 0600u);
    // Had a write gone through the link, this file would no longer say "keep".
    EXPECT_EQ(Files::readFile(target)->toString(), "keep");
    EXPECT_FALSE(Files::writeNewFile(root() / "missing", "video", ".mp4", "x"));
}

TEST_F(FilesTest, AppendCreatesThenAppends) {
    auto file = root() / "log.txt";
    ASSERT_TRUE(Files::appendToFile(file, "one\n"));
    // The first call made the file with mode 0600; this one must add to it without changing what
    // is there.
    ASSERT_TRUE(Files::appendToFile(file, "two\n"));
    EXPECT_EQ(Files::readFile(file)->toString(), "one\ntwo\n");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(FilesTest, ListingReportsSizesAndTimesAndRemovalReportsWhatHappened) {
    auto folder = root() / "cache";
    ASSERT_TRUE(Files::createDirectories(folder / "sub" / "deeper"));
    EXPECT_EQ(modeOf(folder), 0700u);
    // Parents created on the way get the private mode as well as the last folder.
    EXPECT_EQ(modeOf(folder / "sub" / "deeper"), 0700u);
    ASSERT_TRUE(Files::writeFileAtomically(folder / "b", "12345"));
    ASSERT_TRUE(Files::writeFileAtomically(folder / "a", ""));
    ASSERT_TRUE(Files::setAccessTime(folder / "b", 1'000'000'000.5));
    // Set after the access time, which must survive it: the listing below expects both values,
    // including the half second.
    ASSERT_TRUE(Files::setModificationTime(folder / "b", 900'000'000));

    auto entries = Files::listDirectory(folder);
    // Entries come sorted by name, although "b" was written before "a". The listing does not
    // descend, so "deeper" is absent.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(entries[1].size, 5u);
    EXPECT_DOUBLE_EQ(entries[1].accessTime, 1'000'000'000.5);
    EXPECT_DOUBLE_EQ(entries[1].modificationTime, 900'000'000);
    EXPECT_TRUE(entries[2].isDirectory);

    EXPECT_TRUE(Files::removeFile(folder / "a"));
    // Removal returns true only when something was there to remove. Listing a missing folder gives
    // an empty list, not an error.
    EXPECT_FALSE(Files::removeFile(folder / "a"));
    EXPECT_TRUE(Files::removeTree(folder));
    EXPECT_FALSE(Files::fileExists(folder));
    EXPECT_FALSE(Files::removeTree(folder));
    EXPECT_TRUE(Files::listDirectory(folder).empty());
}

TEST_F(FilesTest, AppFoldersLiveUnderTheRootWithPrivateModes) {
    for (const auto& folder : {AppPaths::caches(), AppPaths::documents(), AppPaths::library(),
                               AppPaths::preferences(), AppPaths::appData(), AppPaths::temporary()}) {
        SCOPED_TRACE(folder);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(folder.string().rfind(root().string(), 0), 0u);
        EXPECT_TRUE(Files::isDirectory(folder));
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

TEST(AppPathsTest, XdgFoldersAreUsedWithoutARoot) {
    support::TempAppFolderScope scope;
    // With a root set, the folders would lie below it; clearing it makes the environment variables
    // count.
    AppPaths::setRoot(std::nullopt);
    struct SavedVariable {
        const char* name;
        std::optional<std::string> value;
        // A variable that was not set before is removed again, since an empty value is not the
        // same as none.
        ~SavedVariable() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
    };
    auto save = [](const char* name) {
        const char* v = std::getenv(name);
        // The value is copied because the pointer from getenv may not stay valid once setenv
        // changes the variable. Returning the object directly creates no temporary whose
        // destructor would write the variable early.
        return SavedVariable{name, v ? std::optional<std::string>(v) : std::nullopt};
    };
    // Saved before the first change; the destructors put the values back at the end of the test,
    // even when a check fails.
    SavedVariable home = save("HOME"), cache = save("XDG_CACHE_HOME"), data = save("XDG_DATA_HOME");
    ::setenv("HOME", (scope.root() / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scope.root() / "xc").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scope.root() / "xd").c_str(), 1);
    EXPECT_EQ(AppPaths::caches(), scope.root() / "xc" / "murvel");
    EXPECT_EQ(AppPaths::documents(), scope.root() / "xd" / "murvel" / "Documents");
    ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);  // only absolute paths count
    ::unsetenv("XDG_DATA_HOME");
    // With a relative cache path and no data path, both fall back to the usual folders below HOME,
    // .cache and .local/share.
    EXPECT_EQ(AppPaths::caches(), scope.root() / "home" / ".cache" / "murvel");
    EXPECT_EQ(AppPaths::appData(), scope.root() / "home" / ".local" / "share" / "murvel");
}
