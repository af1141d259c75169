// The content store: one download per digest, refused digests, fresh links after 401 answers, decryption,
// failures that free the digest, and the purge by access time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "../Vello/VelloFixture.h"
#include "ContentSealing.h"
#include "Vello/ContentManager.h"
#include "Vello/ContentRetriever.h"
#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "support/SourceTree.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

using contenttest::digestOf;
using contenttest::sealed;
using support::FakeTransport;

// 64 bytes: 0x00..0x0f (no part in decryption), IV 0x10..0x1f, key 0x20..0x3f; URL-safe base64, no padding.
const std::string kDigest =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-Pw";
// The fake transport answers by method and path, so stubs for this link are registered under
// /objects/1.
const char* kObject = "https://store.example/objects/1";

std::filesystem::path fixture(const char* name) {
    return support::sourceTree() / "tests/app/services/fixtures" / name;
}

// Drives a content store over the fake transport and a temporary app folder. A request goes
// through request(), runUntilIdle() lets the fetch proceed, and the Answers record then shows what
// the completions received.
class ContentManagerTest : public VelloFixture {
protected:
    // One record can serve several requests. A failed request is stored as nullopt, which keeps it
    // apart from empty content and from a completion that has not run.
    struct Answers {
        int calls = 0;
        std::vector<std::optional<std::string>> values;  // in call order
    };

    void SetUp() override {
        VelloFixture::SetUp();
        store = ContentManager::make();
    }

    // Requests the digest; the returned record fills in as completions run.
    std::shared_ptr<Answers> request(const std::optional<std::string>& url, const std::string& digest,
                                     std::shared_ptr<Answers> answers = std::make_shared<Answers>()) {
        // Without a URL this stays empty, and the store has to ask the backend for a link by
        // digest.
        std::optional<net::URL> parsed;
        if (url) parsed = net::URL::parse(*url);
        // The completion shares ownership of the record, so it may run late, even after the caller
        // has dropped its own pointer.
        store->requestContentWithEitherURL(parsed, digest, [answers](const std::optional<base::Data>& data) {
            ++answers->calls;
            answers->values.push_back(data ? std::optional<std::string>(data->toString()) : std::nullopt);
        });
        return answers;
    }
    // The digest itself is the file name in the cache folder, which is why its form has to be
    // checked before a path is built from it.
    std::filesystem::path cacheFile(const std::string& digest) const {
        return ContentManager::cacheURL() / digest;
    }
    // Path of the command that asks for a fresh link, with the digest as its last segment. Stubs
    // and request counts use it as their key.
    std::string temporaryUrlPath(const std::string& digest) const {
        return "/Vello/gettemporaryurl/session-1234/" + digest;
    }

    // Declared before store, so it is destroyed after it and the folder outlives the store that
    // writes there.
    support::TempAppFolderScope folder;
    std::shared_ptr<ContentManager> store;
};

TEST_F(ContentManagerTest, TwoWaitersShareOneDownloadThenTheCacheAnswers) {
    // Manual delivery keeps the first download open, so the second request arrives while the
    // digest is still being fetched.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto first = request(kObject, kDigest);
    // Passing the first record collects both completions in one place, so two calls are expected
    // in it.
    auto second = request("https://store.example/objects/other", kDigest, first);
    runUntilIdle();
    ASSERT_EQ(fake->pendingCount(), 1u);
    EXPECT_EQ(fake->lastRequest().url.absoluteString(), kObject);  // the later caller's URL is not used

    // The answer can be registered after the request was sent because nothing is delivered before
    // deliverAll().
    fake->on("GET", "/objects/1", FakeTransport::answer(200, sealed("photo bytes", kDigest)));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(first->calls, 2);
    EXPECT_EQ(first->values, (std::vector<std::optional<std::string>>{"photo bytes", "photo bytes"}));
    EXPECT_EQ(store->runningFetchCount(), 0u);

    struct stat folderStat {
    }, fileStat{};
    // The stored file is the decrypted content, so the folder and the file must be open to their
    // owner alone. The mask 0777 drops the file type bits that stat puts in the same field.
    ASSERT_EQ(::stat(ContentManager::cacheURL().c_str(), &folderStat), 0);
    ASSERT_EQ(::stat(cacheFile(kDigest).c_str(), &fileStat), 0);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
    EXPECT_EQ(fileStat.st_mode & 0777, 0600u);
    EXPECT_EQ(base::Files::readFile(cacheFile(kDigest))->toString(), "photo bytes");

    // A cached object is read from disk, even when a URL is given.
    auto third = request(kObject, kDigest);
    runUntilIdle();
    EXPECT_EQ(fake->requestCount(), 1u);
    EXPECT_EQ(third->values, (std::vector<std::optional<std::string>>{"photo bytes"}));
}

TEST_F(ContentManagerTest, DigestsOfTheWrongFormOrLengthAreRefusedWithoutFileOrNetwork) {
    // One byte below and one above the required 64, each in the right alphabet, so the decoded
    // length is the reason for refusal.
    const std::string raw63 = base::Crypto::base64UrlEncode(std::string(63, 'x'));
    const std::string raw65 = base::Crypto::base64UrlEncode(std::string(65, 'x'));
    // This one has the right length but the wrong alphabet: three bytes 0xfb encode to "+/v7", and
    // "+" and "/" are not URL-safe.
    const std::string standard = base::Crypto::base64Encode(std::string(64, '\xfb'));  // "+" and "/"
    // The remaining cases are paths, a trailing newline, a "/" put in place of one character so
    // that the length stays the same, and too much padding: 64 bytes take 86 characters and two
    // "=", so three are refused.
    for (const std::string& digest :
         {std::string(), raw63, raw65, standard, std::string("../../etc/passwd"), kDigest + "\n",
          kDigest.substr(0, 40) + "/" + kDigest.substr(41), std::string(".."), kDigest + "==="}) {
        SCOPED_TRACE(digest);
        EXPECT_FALSE(ContentRetriever::isValidDigest(digest));
        auto answers = request(kObject, digest);
        runUntilIdle();
        // A refused digest still completes exactly once, with nothing, so a caller is never left
        // waiting.
        EXPECT_EQ(answers->calls, 1);
        EXPECT_EQ(answers->values.front(), std::nullopt);
    }
    EXPECT_EQ(fake->requestCount(), 0u);
    // Not even the cache folder is created for a refused digest.
    EXPECT_FALSE(base::Files::fileExists(ContentManager::cacheURL()));
    // Padding is allowed.
    EXPECT_TRUE(ContentRetriever::isValidDigest(base::Crypto::base64Encode(std::string(64, 'a'))));
    EXPECT_TRUE(ContentRetriever::isValidDigest(kDigest));
}

TEST_F(ContentManagerTest, ExpiredLinksAreRenewedThreeTimesInARow) {
    // 401 three times, each answered with a fresh link, then the object.
    int downloads = 0;
    // Both kinds of request are answered from one counter held by reference, so a test round can
    // change the behavior by assigning downloads. Each link carries the current count, which makes
    // successive links differ.
    fake->setResponder([&](const net::Request& r) -> std::optional<net::Result> {
        const std::string path = r.url.path();
        if (path.rfind("/Vello/gettemporaryurl/", 0) == 0)
            return FakeTransport::answer(200,
                                         "https://store.example/objects/renewed" + std::to_string(downloads));
        // The original link and then renewed1 and renewed2 get 401, which brings the counter to 3.
        // The download from renewed3 raises it to 4 and succeeds, after three link requests in
        // all.
        if (path.rfind("/objects/", 0) == 0)
            return ++downloads <= 3 ? FakeTransport::answer(401)
                                    : FakeTransport::answer(200, sealed("mail", kDigest));
        return std::nullopt;
    });
    auto answers = request(kObject, kDigest);
    runUntilIdle();
    EXPECT_EQ(answers->values, (std::vector<std::optional<std::string>>{"mail"}));
    EXPECT_EQ(fake->requests("GET", temporaryUrlPath(kDigest)).size(), 3u);
    EXPECT_TRUE(reports.empty());
    // The temporary-URL command travels with the digest masked in the request log.

    // A fourth 401 in a row is a failure: reported, nothing delivered, and the digest can be tried again.
    const std::string other = digestOf(7);
    // Starting at -100, the counter stays at or below 3 for the next 103 downloads, far more than
    // the store makes before giving up.
    downloads = -100;  // every download of this round answers 401
    auto failed = request(kObject, other);
    runUntilIdle();
    EXPECT_EQ(failed->values, (std::vector<std::optional<std::string>>{std::nullopt}));
    // The limit counts renewals, not downloads: three fresh links are fetched, and the 401 from
    // the last of them ends the fetch.
    EXPECT_EQ(fake->requests("GET", temporaryUrlPath(other)).size(), 3u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("status 401"), std::string::npos);
    EXPECT_EQ(store->runningFetchCount(), 0u);
    EXPECT_FALSE(base::Files::fileExists(cacheFile(other)));
}

TEST_F(ContentManagerTest, FetchByDigestAndItsFailures) {
    const std::string good = digestOf(1), notUrl = digestOf(2), plainHttp = digestOf(3),
                      failing = digestOf(4), undecryptable = digestOf(5);
    // The answer ends in a newline, which must be stripped before the link is used; /objects/good
    // is then fetched without it.
    fake->respond("GET", temporaryUrlPath(good), 200, "https://store.example/objects/good\n");
    fake->respond("GET", "/objects/good", 200, sealed("by digest", good));
    fake->respond("GET", temporaryUrlPath(notUrl), 200, "no link for you");
    // This link has the same path as the good one, so fetching it by mistake would show as a
    // second request for /objects/good.
    fake->respond("GET", temporaryUrlPath(plainHttp), 200, "http://store.example/objects/good");
    fake->respond("GET", temporaryUrlPath(failing), 500, "broken");
    fake->respond("GET", temporaryUrlPath(undecryptable), 200, "https://store.example/objects/bad");
    // The object is encrypted with the key and IV of another digest, so the download succeeds and
    // the decryption is what fails.
    fake->respond("GET", "/objects/bad", 200, sealed("sealed for another key", good));

    std::map<std::string, std::shared_ptr<Answers>> answers;
    // All five fetches are started before the queue runs, so a failure of one must not disturb the
    // others.
    for (const auto& digest : {good, notUrl, plainHttp, failing, undecryptable})
        answers[digest] = request(std::nullopt, digest);
    runUntilIdle();
    EXPECT_EQ(answers[good]->values, (std::vector<std::optional<std::string>>{"by digest"}));
    // Four different failures look the same to the caller: one completion with nothing, and no
    // file left in the cache. Of these, just the 500 answer leads to a report.
    for (const auto& digest : {notUrl, plainHttp, failing, undecryptable}) {
        SCOPED_TRACE(digest);
        EXPECT_EQ(answers[digest]->values, (std::vector<std::optional<std::string>>{std::nullopt}));
        EXPECT_FALSE(base::Files::fileExists(cacheFile(digest)));
    }
    EXPECT_EQ(fake->requests("GET", "/objects/good").size(), 1u);  // the plain-http link was not fetched
    EXPECT_EQ(store->runningFetchCount(), 0u);
    ASSERT_EQ(reports.size(), 1u);                                   // the failed temporary-URL request
    EXPECT_EQ(reports[0].message.find(failing), std::string::npos);  // the digest is masked in reports
}

TEST_F(ContentManagerTest, ARecordLinkThatIsNotHttpsIsSetAsideForAFreshLink) {
    const std::string digest = digestOf(6);
    fake->respond("GET", temporaryUrlPath(digest), 200, "https://store.example/objects/fresh");
    fake->respond("GET", "/objects/fresh", 200, sealed("fresh", digest));
    // The request does not fail because of the plain http link; the store goes on as if no URL had
    // been given and asks for a link by digest.
    auto answers = request("http://store.example/objects/plain", digest);
    runUntilIdle();
    EXPECT_EQ(answers->values, (std::vector<std::optional<std::string>>{"fresh"}));
    EXPECT_TRUE(fake->requests("GET", "/objects/plain").empty());
}

TEST_F(ContentManagerTest, AFetchWithoutAnyAnswerEndsAtItsTimeOut) {
    // With manual delivery and no call to deliverAll(), the request stays open and the time-out is
    // the one thing that can end it.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto answers = request(kObject, kDigest);
    runUntilIdle();
    // One second before the limit nothing has completed; the next second must end the fetch and
    // free the digest.
    advance(ContentRetriever::FetchTimeout - 1);
    EXPECT_EQ(answers->calls, 0);
    advance(1);
    EXPECT_EQ(answers->values, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(store->runningFetchCount(), 0u);
}

TEST_F(ContentManagerTest, DecryptsAnObjectEncryptedWithTheOpensslCommandLine) {
    // content-cipher.bin was made from content-plain.txt with the key and IV of kDigest:
    //   openssl enc -aes-256-cbc -K 202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f -iv
    //   101112131415161718191a1b1c1d1e1f -in content-plain.txt -out content-cipher.bin
    auto cipher = base::Files::readFile(fixture("content-cipher.bin"));
    auto plain = base::Files::readFile(fixture("content-plain.txt"));
    // Both fixtures must be readable, since the checks below dereference them.
    ASSERT_TRUE(cipher && plain);
    auto decrypted = ContentRetriever::decryptedData(cipher->view(), kDigest);
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(decrypted->toString(), plain->toString());
    EXPECT_FALSE(ContentRetriever::decryptedData(cipher->view(), digestOf(9)));            // another key
    // 40 bytes are two AES blocks of 16 and half a third, which CBC cannot decrypt.
    EXPECT_FALSE(ContentRetriever::decryptedData(cipher->view().substr(0, 40), kDigest));  // not whole blocks
}

TEST_F(ContentManagerTest, ThePurgeRemovesFilesUnreadForSevenDays) {
    const auto folder = ContentManager::cacheURL();
    ASSERT_TRUE(base::Files::createDirectories(folder / "sub"));
    // The clock stands still until advance() below, so the ages set from this value are exact when
    // the purge runs.
    const double now = clock().now() + ContentManager::PurgeDelay;  // when the purge runs
    const std::string stale = digestOf(1), fresh = digestOf(2), read = digestOf(3);
    for (const auto& name : {stale, fresh, read, std::string("sub/") + digestOf(4)})
        ASSERT_TRUE(base::Files::writeFileAtomically(folder / name, std::string_view("x")));
    // One second over the age limit for this file and one second under it for the next, which pins
    // the boundary from both sides.
    base::Files::setAccessTime(folder / stale, now - ContentManager::MaximumUnreadAge - 1);
    base::Files::setAccessTime(folder / fresh, now - ContentManager::MaximumUnreadAge + 1);
    // Well over the limit, so this file survives only if the request below renews its access time.
    // That request must come after this line, or the old time would overwrite the new one.
    base::Files::setAccessTime(folder / read, now - ContentManager::MaximumUnreadAge - 100);
    // The subfolder and its file are far older than seven days, yet the purge must leave them
    // alone: it does not go below the cache folder itself.
    base::Files::setAccessTime(folder / "sub", now - 30 * 86400.0);
    base::Files::setAccessTime(folder / "sub" / digestOf(4), now - 30 * 86400.0);
    // Reading a file makes it recent again.
    auto answers = request(std::nullopt, read);
    runUntilIdle();
    EXPECT_EQ(answers->values, (std::vector<std::optional<std::string>>{"x"}));

    advance(ContentManager::PurgeDelay);
    runUntilIdle();
    EXPECT_FALSE(base::Files::fileExists(folder / stale));
    EXPECT_TRUE(base::Files::fileExists(folder / fresh));
    EXPECT_TRUE(base::Files::fileExists(folder / read));
    EXPECT_TRUE(base::Files::fileExists(folder / "sub" / digestOf(4)));
    // The read was answered from disk, so neither a link nor an object was requested.
    EXPECT_EQ(fake->requestCount(), 0u);
}

}  // namespace
}  // namespace murvel
