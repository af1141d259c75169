// Version texts, the code timer's formats, and the per-mail data cache (separated by user, safe names).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/login/LoginFixture.h"
#include "base/AppPaths.h"
#include "base/Files.h"
#include "services/CodeTimer.h"
#include "services/MurvelVersionLoader.h"
#include "services/PersistentDataCacheManager.h"
#include "services/QSFileManager.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Covers the code timer's texts, the version loader, the mail data cache and the files in the
// documents folder. The loader and the cache answer through completions, so their tests run the
// loop until idle before looking at results. The cache files its entries by the signed-in user,
// which is why those tests store an identity and credentials first and why a change of user
// changes what the same key finds.
TEST(CodeTimerTest, NanosecondsAreWrittenInTheirUnit) {
    // The unit changes only above a thousand, not at it: 1000 is still written in ns, 1001 becomes
    // 1.001 us. 1000001 ns is 1.000001 ms, shown with three decimals.
    const std::pair<std::int64_t, const char*> cases[] = {{999, "999.000 ns"},
                                                          {1000, "1000.000 ns"},
                                                          {1001, "1.001 us"},
                                                          {1000000, "1000.000 us"},
                                                          {1000001, "1.000 ms"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(CodeTimer::formatNanoseconds(n), text);
    CodeTimer timer;
    // Without a measurement there is no average to work out, so fixed texts take its place.
    EXPECT_EQ(timer.averageTimeString(), "(no runs)");
    EXPECT_EQ(timer.logMessage("parse"), "parse: not timed yet");
    timer.startTimer();
    timer.stopTimer();
    EXPECT_EQ(timer.measurements(), 1);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check. The measured time after it differs from run to run.
    EXPECT_EQ(timer.logMessage("parse").rfind("parse: [Avg on 1: ", 0), 0u);
}

class VersionAndCacheTest : public LoginFixture {};

TEST_F(VersionAndCacheTest, VersionTextsComeFromTheBundleAndTheBackend) {
    EXPECT_EQ(MurvelVersionLoader::clientVersionText("2.3", "45"), "2.3 (45)");
    EXPECT_EQ(MurvelVersionLoader::clientVersionText("2.3", ""), "2.3");

    struct Case {
        net::Result answer;
        const char* backend;
    };
    // The body of a failed answer is not shown as a version; "(null)" stands there instead, and
    // the other two texts still arrive.
    const Case cases[] = {{FakeTransport::answer(200, "13.0.0"), "13.0.0"},
                          {FakeTransport::answer(500, "x"), "(null)"}};
    for (const auto& c : cases) {
        // The answer must be queued before loadVersions() sends its request.
        fake->enqueue(c.answer);
        auto loader = MurvelVersionLoader::make();
        std::vector<std::string> texts;
        int calls = 0;
        loader->loadVersions(
            [&](const std::string& name, const std::string& version, const std::string& backend) {
                ++calls;
                texts = {name, version, backend};
            });
        runUntilIdle();
        EXPECT_EQ(fake->lastRequest().url.path(), "/Vello/version");
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(texts, (std::vector<std::string>{"Murvel", "1.0 (1)", c.backend}));
    }
}

TEST_F(VersionAndCacheTest, EntriesAreKeptPerUserUnderSafeNames) {
    PersistentDataCacheManager cache(base::AppPaths::caches() / "pdcm-1");
    // `called` separates a lookup that found nothing from one that never answered.
    auto lookup = [&](const std::string& key) {
        std::optional<base::Data> found;
        bool called = false;
        cache.findDentDataForMail(key, [&](const std::optional<base::Data>& data) {
            called = true;
            found = data;
        });
        runUntilIdle();
        EXPECT_TRUE(called);
        return found;
    };
    auto store = [&](const std::string& key, const std::string& bytes) {
        // Starts as false, so a write whose completion does not run counts as failed.
        bool ok = false;
        cache.cacheDentData(base::Data(bytes), key, [&](bool written) { ok = written; });
        runUntilIdle();
        return ok;
    };

    // Identity and account name must both be in place before the first store, because the entry's
    // folder is named after the user.
    storeUserid(Identity);
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-1"), "anna", std::nullopt, nullptr,
                                                      nullptr);
    ASSERT_EQ(controller().username(), "anna");
    EXPECT_FALSE(lookup("4711"));
    ASSERT_TRUE(store("4711", "raw mail"));
    EXPECT_EQ(lookup("4711")->toString(), "raw mail");
    auto file = cache.urlByAddingAccountName("anna", "13", "4711");
    EXPECT_EQ(file, base::AppPaths::caches() / "pdcm-1" / "anna.13" / "4711");
    struct stat info {};
    // That stat finds the file proves that the cache wrote to this very path, built from "anna"
    // and "13". The masks below leave out the file type and keep the access bits: only the owner
    // may read the entry or enter the folder.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Another person on the same device does not see it.
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-2"), "bert", std::nullopt, nullptr,
                                                      nullptr);
    // The key is the same; only the account name, and with it the folder, has changed.
    EXPECT_FALSE(lookup("4711"));

    // Names from outside never act as paths; a key naming a folder finds nothing.
    EXPECT_EQ(cache.urlByAddingAccountName("../x", "13", "..").filename(), "%2E%2E");
    // With its slash escaped, "../x" is one harmless folder name, and its leading dots need no
    // change. A name that is just ".." has the dots themselves escaped.
    EXPECT_EQ(cache.urlByAddingAccountName("../x", "13", "k").parent_path().filename(), "..%2Fx.13");
    ASSERT_TRUE(store("a/b", "nested?"));
    // The key "a/b" becomes a single file, not a file "b" in a folder "a".
    EXPECT_TRUE(base::Files::fileExists(cache.urlByAddingAccountName("bert", "13", "a/b")));
    // Makes a folder exactly where the entry for this key would lie.
    base::Files::createDirectories(cache.urlByAddingAccountName("bert", "13", "folder"));
    EXPECT_FALSE(lookup("folder"));
}

TEST_F(VersionAndCacheTest, AWriteInFlightAtSignOutDoesNotSurviveTheClear) {
    PersistentDataCacheManager cache(base::AppPaths::caches() / "pdcm-1");
    storeUserid(Identity);
    CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-1"), "anna", std::nullopt, nullptr,
                                                      nullptr);
    // Empty at first, so the false expected below means that the write was answered as not done,
    // not that it was forgotten.
    std::optional<bool> before, after;
    // The loop is not run between this call and the clear, so the write is still waiting when the
    // data is removed.
    cache.cacheDentData(base::Data("anna's mail"), "4711", [&](bool written) { before = written; });
    cache.removeAllData();  // signs out while the write still waits on its queue
    runUntilIdle();
    EXPECT_EQ(before, false);
    EXPECT_FALSE(base::Files::fileExists(cache.urlByAddingAccountName("anna", "13", "4711")));

    // Writes started after the clear are kept as usual.
    cache.cacheDentData(base::Data("later"), "4712", [&](bool written) { after = written; });
    // The same cache object goes on working: the clear stops writes queued before it, not later
    // ones.
    runUntilIdle();
    EXPECT_EQ(after, true);
    EXPECT_TRUE(base::Files::fileExists(cache.urlByAddingAccountName("anna", "13", "4712")));
}

}  // namespace
}  // namespace murvel

namespace murvel {
namespace {

TEST(QSFileManagerTest, FilesInDocumentsAndTheOfflineFolder) {
    support::TempAppFolderScope folder;
    // The temporary app folder starts without a documents folder, so it is made before the first
    // write.
    base::Files::createDirectories(base::AppPaths::documents());
    EXPECT_TRUE(QSFileManager::writeDocumentsFile("a.txt", base::Data("hello")));
    EXPECT_EQ(QSFileManager::readDocumentsFile("a.txt")->toString(), "hello");
    // Five bytes for "hello". A file that does not exist has size 0, so the size alone cannot tell
    // it from an empty one.
    EXPECT_EQ(QSFileManager::fileSize(QSFileManager::documentsFilePathForFile("a.txt")), 5u);
    EXPECT_EQ(QSFileManager::fileSize(QSFileManager::documentsFilePathForFile("missing")), 0u);
    // The offline folder is not made here: writing fails while it is missing.
    EXPECT_FALSE(QSFileManager::writeOfflineContentFile("b.bin", base::Data("x")));
    // The failed write leaves no file behind.
    EXPECT_FALSE(base::Files::fileExists(QSFileManager::offlineContentFilePathForFile("b.bin")));
}

}  // namespace
}  // namespace murvel
