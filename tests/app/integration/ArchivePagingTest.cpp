// Pages the local backend's sample archive over TLS with the application's own request objects and checks
// the pages against the backend's own count.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "ChangeOf.h"
#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "model/DentFilter.h"
#include "model/PreferencesManager.h"
#include "model/QueryVelloRetriever.h"
#include "support/SampleArchiveCopy.h"

namespace murvel {
namespace {

// One service and one sign-in for the whole suite (its tests only read the archive), so it keeps its own
// set-up rather than LocalBackendTest's per-test one.
class ArchivePagingTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The archive is copied into a fresh directory before the
    // service is built on it, and the service is started last, so each later SetUp finds it
    // running.
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array; after
        // the call it holds the name of the directory that was made.
        char pattern[] = "/tmp/murvel-paging-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        support::copySampleArchive(dir_);
        service_ = std::make_unique<backend::Service>(dir_);
        service_->commands().setAttachSampleAccount(true);  // the sample archive is the sample account's
        service_->start(0);
    }
    static void TearDownTestSuite() {
        // The service works inside dir_, so it is stopped and destroyed before the directory is
        // removed. The session id belongs to that service and is dropped with it.
        service_->stop();
        service_.reset();
        session_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Points the process-wide network and login state at the suite's service. The CA file and the
    // base URL go in before the sign-in, which already needs both.
    void SetUp() override {
        net::HttpSession::setExtraCAFile(service_->caFile());
        BackendURL::load(service_->baseUrl());
        LoginController::controller().reset();
        // The observer captures this fixture object, which lives for one test only, so TearDown
        // has to take it away again. The lock is there because a report may arrive on another
        // thread than the test's.
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) {
            std::lock_guard guard(reportsLock_);
            reports_.push_back(r.message);
        });
        // session_ is static while the login controller was just reset: the first test finds it
        // empty and signs in, and later tests hand the kept id back to the controller.
        if (session_) {
            LoginController::controller().setSessionId(session_);
            return;
        }
        // A fatal assertion inside a helper only leaves that helper. The macro makes SetUp return
        // too, so session_ stays empty after a failed sign-in and the next test tries again.
        ASSERT_NO_FATAL_FAILURE(signInDevice("0F8C7A6B-1111-4222-8333-944455556666"));
        session_ = LoginController::controller().sessionId();
    }

    // Undoes SetUp for whatever test runs next in the process, starting with the observer that
    // points at this object.
    void TearDown() override {
        ErrorReporter::setObserver(nullptr);
        LoginController::controller().reset();
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(reports_.empty()) << reports_.front();
    }

    // Asks the backend itself for the number of matching records. Without a response the result is
    // -1, which the positive-count check in expectWholeFilter turns into a failure.
    std::int64_t count(const DentFilterPtr& filter) {
        auto request = StringVelloRetriever::withCommand("querycount", {*filter->urlRepresentation()});
        EXPECT_TRUE(changeOf(request, "response", [&] { request->fetch(); }));
        return std::stoll(request->response().value_or("-1"));
    }

    // Every record of the filter, page by page.
    std::vector<DentPtr> page(const DentFilterPtr& filter, std::uint64_t chunk) {
        auto query = QueryVelloRetriever::withQuery({*filter->urlRepresentation()}, chunk, std::nullopt);
        // changeOf subscribes to "items" before it runs the action, so even an answer that comes
        // at once is seen. The same holds for each further page.
        EXPECT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
        while (query->moreIsPossible()) EXPECT_TRUE(changeOf(query, "items", [&] { query->requestMore(); }));
        // The list is read once, after the last page, so this relies on items() growing with each
        // requestMore(). A missing list becomes an empty vector, which then fails the comparison
        // with the count.
        auto items = query->items();
        return items ? *items : std::vector<DentPtr>{};
    }

    // Checks size and uniqueness together, since either alone can miss a paging error. If a page
    // boundary repeated one record and lost another, ids 1, 2, 2, 4, 5 would still make the
    // expected 5 records, but the set would hold only 4.
    void expectWholeFilter(const DentFilterPtr& filter, std::uint64_t chunk) {
        auto expected = count(filter);
        // With a count of 0 an empty result would pass both checks below, so a filter that matches
        // nothing is a failure here.
        ASSERT_GT(expected, 0);
        auto records = page(filter, chunk);
        EXPECT_EQ(static_cast<std::int64_t>(records.size()), expected);
        std::set<std::int64_t> ids;
        for (const auto& r : records) ids.insert(r->dentId().intValue());
        EXPECT_EQ(ids.size(), records.size());  // no record twice
    }

    // GoogleTest builds a new fixture object for each test, so what the suite shares is static,
    // while the reports below start empty every time.
    static inline std::string dir_;
    static inline std::unique_ptr<backend::Service> service_;
    static inline std::optional<std::string> session_;  // the device signs in once per suite
    std::mutex reportsLock_;
    std::vector<std::string> reports_;
};

TEST_F(ArchivePagingTest, WholeArchive) {
    expectWholeFilter(DentFilter::emptyFilter(), 60);
}

TEST_F(ArchivePagingTest, CategoryFilter) {
    expectWholeFilter(DentFilter::withCategories({"message", "event"}), 40);
}

// Derives its period from the archive's own timestamps instead of fixed dates, so it does not
// depend on when the sample records were made.
TEST_F(ArchivePagingTest, PeriodFilter) {
    auto all = page(DentFilter::emptyFilter(), 60);
    ASSERT_FALSE(all.empty());
    // Both start beyond the expected range, so the first timestamp found replaces them. Records
    // without a timestamp are skipped.
    double earliest = 1e18, latest = 0;
    for (const auto& r : all) {
        if (auto t = r->timestamp()) {
            earliest = std::min(earliest, *t);
            latest = std::max(latest, *t);
        }
    }
    // Keeps the middle third of the time span: with earliest 100 and latest 400, from is 200 and
    // to is 300. Records are thus cut off at both ends.
    double from = earliest + (latest - earliest) / 3, to = latest - (latest - earliest) / 3;
    auto period = DentFilter::withPeriodFrom(from, to);
    expectWholeFilter(period, 40);
    // The count check above shows only that paging and counting agree; this loop checks that the
    // records really lie in the period, both ends included.
    for (const auto& record : page(period, 60)) {
        ASSERT_TRUE(record->timestamp());
        EXPECT_GE(*record->timestamp(), from);
        EXPECT_LE(*record->timestamp(), to);
    }
    // The period is used again inside a conjunction, so the sample needs at least one media record
    // in that middle third for the count to be positive.
    expectWholeFilter(DentFilter::withConjunctFilters({DentFilter::withCategories({"media"}), period}), 20);
}

}  // namespace
}  // namespace murvel

namespace murvel {
namespace {

// The same signed-in archive serves the preferences: they load, a change is posted, and a fresh load sees it.
TEST_F(ArchivePagingTest, PreferencesLoadAndChange) {
    std::atomic<int> loads{0};
    // Registered before the first manager is made, so its load cannot be missed. The counter is
    // declared earlier and therefore outlives this handle.
    auto observer = base::NotificationCenter::defaultCenter().addObserver(
        PreferencesManager::ChangedNotification, nullptr, [&](const base::Notification&) { ++loads; });
    auto preferences = PreferencesManager::make();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return loads > 0; }, 60));
    ASSERT_FALSE(preferences->groups().empty());
    const auto before = preferences->stringForKey("startview");
    ASSERT_TRUE(before.has_value());
    // Picks a value that differs from the stored one, so the change is real either way: "feed"
    // becomes "timeline", and anything else becomes "feed".
    const std::string wanted = *before == "feed" ? "timeline" : "feed";

    // Empty until the handler has run, which keeps "no answer yet" apart from an answer of false.
    std::optional<bool> updated;
    preferences->updatePreferences({{"startview", wanted}}, [&](bool success) { updated = success; });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return updated.has_value(); }, 60));
    EXPECT_TRUE(*updated);

    // Taken before the second manager exists, because the first load, and perhaps the update, have
    // already raised the counter. The wait below needs a later notification and also looks at the
    // new manager's own groups.
    const int seen = loads;
    auto reloaded = PreferencesManager::make();
    ASSERT_TRUE(
        base::RunLoop::main().runUntil([&] { return loads > seen && !reloaded->groups().empty(); }, 60));
    EXPECT_EQ(reloaded->stringForKey("startview"), wanted);
}

}  // namespace
}  // namespace murvel

#include "model/DentBlockEnumerator.h"
#include "model/DentsSelection.h"

namespace murvel {
namespace {

// The record enumerator walks the signed-in archive: its count is the backend's, every record comes once, and
// the walk stops where the block says.
TEST_F(ArchivePagingTest, RecordEnumeratorWalksTheArchive) {
    const auto filter = DentFilter::emptyFilter();
    const auto expected = count(filter);
    // More than 40 records cannot fit in one chunk of 37, so the walk has to fetch at least twice:
    // 41 records would need 37 and then 4.
    ASSERT_GT(expected, 40);

    std::optional<std::int64_t> counted;
    std::vector<std::int64_t> ids;
    bool done = false;
    auto enumerator = DentBlockEnumerator::withDentFilter(filter);
    // The handler gets a raw pointer of its own because the local enumerator is reset below,
    // possibly before the handler runs; reached by reference, it would be null by then.
    enumerator->countWithCompletionHandler([&, walker = enumerator.get()](std::int64_t n) {
        counted = n;
        walker->enumerateDentsWithChunkSize(
            37,
            [&](const DentPtr& d) {
                ids.push_back(d->dentId().intValue());
                return true;
            },
            [&] { done = true; });
    });
    enumerator.reset();  // it keeps itself alive while it works
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return done; }, 120));
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(static_cast<std::int64_t>(ids.size()), expected);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size());

    std::vector<std::int64_t> first;
    bool stopped = false;
    // Without a filter the walk is expected to cover the same records in the same order as the
    // empty filter. The block returns true at sizes 1 and 2 and false at 3, so the walk ends
    // inside the first chunk of 10, and the completion block must still be called.
    DentBlockEnumerator::withDentFilter(nullptr)->enumerateDentsWithChunkSize(
        10,
        [&](const DentPtr& d) {
            first.push_back(d->dentId().intValue());
            return first.size() < 3;
        },
        [&] { stopped = true; });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return stopped; }, 60));
    EXPECT_EQ(first, std::vector<std::int64_t>(ids.begin(), ids.begin() + 3));

    // A whole-filter selection takes its size from the same count.
    DentsSelection selection;
    selection.selectAllForFilter(filter);
    // The size is still unknown right after the call; it arrives while the run loop below is
    // turning.
    EXPECT_EQ(selection.count(), DentsSelection::UnknownCount);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return selection.count() != DentsSelection::UnknownCount; }, 60));
    EXPECT_EQ(selection.count(), static_cast<std::uint64_t>(expected));
}

}  // namespace
}  // namespace murvel

#include "base/Text.h"
#include "model/SearchTokensController.h"

namespace murvel {
namespace {

// The search panel's suggestions come from the signed-in archive: the common tokens, and the tokens that
// begin with a typed prefix; the filter the panel builds from a suggestion narrows what the backend counts.
class SuggestionRecorder : public SearchTokensDelegate {
public:
    // The tokens are stored and the counter raised under one lock, so a test that sees the new
    // count also sees the tokens that came with it.
    void receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) override {
        std::lock_guard guard(lock);
        prefixed = std::move(tokens);
        ++answers;
    }
    void receivedCommonTokens(std::vector<DeetSearchTokenPtr> tokens) override {
        std::lock_guard guard(lock);
        common = std::move(tokens);
        ++answers;
    }
    int answered() {
        std::lock_guard guard(lock);
        return answers;
    }
    std::mutex lock;
    std::optional<std::vector<DeetSearchTokenPtr>> prefixed;
    std::vector<DeetSearchTokenPtr> common;
    // Counts both kinds of answer together, so the test waits for 1 after the common tokens and
    // for 2 after the prefix.
    int answers = 0;
};

TEST_F(ArchivePagingTest, SearchSuggestionsComeFromTheArchive) {
    auto recorder = std::make_shared<SuggestionRecorder>();
    SearchTokensController controller;
    controller.setDelegate(recorder);
    controller.refreshCommonTokens();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return recorder->answered() == 1; }, 60));
    EXPECT_FALSE(recorder->common.empty());

    controller.setPrefix("Sar");
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return recorder->answered() == 2; }, 60));
    // Two separate conditions: an absent list and an empty one are both failures, and the list
    // must exist before it is looked into.
    ASSERT_TRUE(recorder->prefixed);
    ASSERT_FALSE(recorder->prefixed->empty());
    for (const auto& token : *recorder->prefixed) {
        // A token without a display value becomes the empty string, which does not begin with
        // "sar" and so fails.
        auto name = token->displayValue().value_or("");
        EXPECT_TRUE(base::hasPrefixCaseInsensitive(name, "sar")) << name;
    }

    const auto all = count(DentFilter::emptyFilter());
    const auto start = DentFilter::emptyFilter();
    SearchTokenPtr token = recorder->prefixed->front();
    // Adds the first suggestion to the empty filter. The count must lie strictly between 0 and the
    // whole archive: 0 would mean a suggestion that matches nothing, and the full count a filter
    // without effect.
    const auto narrowed =
        count(start->dentFilterByAddingOperation(DentFilter::withSearchTokens({token}, false)));
    EXPECT_GT(narrowed, 0);
    EXPECT_LT(narrowed, all);
}

}  // namespace
}  // namespace murvel
