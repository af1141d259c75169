#include "net/CurlTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "net/HttpSession.h"
#include "support/TlsTestServer.h"

namespace net {
namespace {

using namespace std::chrono_literals;

// What the server saw and what the client heard, with a wait (real time, bounded) on either.
struct Ledger {
    std::mutex mutex;
    std::condition_variable changed;
    int heldArrived = 0;
    bool quickArrived = false;
    int releases = 0;  // held requests the server may answer
    bool open = false;
    int completions = 0;

    template <class Predicate>
    bool waitFor(Predicate done, std::chrono::seconds limit = 30s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
    void update(auto change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
};

class CurlTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpSession::setExtraCAFile(server.certificates().caFile);
        server.http().Get(R"(/held/\d+)", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(ledger->mutex);
            ++ledger->heldArrived;
            ledger->changed.notify_all();
            ledger->changed.wait(lock, [&] { return ledger->open || ledger->releases > 0; });
            if (!ledger->open) --ledger->releases;
            res.set_content("held", "text/plain");
        });
        server.http().Get(R"(/quick(/\d+)?)", [this](const httplib::Request&, httplib::Response& res) {
            ledger->update([&] { ledger->quickArrived = true; });
            res.set_content(std::string(4096, 'q'), "text/plain");
        });
        server.start();
    }
    void TearDown() override {
        ledger->update([&] { ledger->open = true; });
        HttpSession::setExtraCAFile("");
    }

    Request get(const std::string& path) {
        Request r;
        r.url = server.url(path);
        return r;
    }

    support::TlsTestServer server;
    std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
};

// A burst of slow requests takes a few places at the server; a request sent after the burst gets one of the
// next places that free, rather than waiting for the whole burst.
TEST_F(CurlTransportTest, ABurstOfSlowRequestsDoesNotStarveALaterOne) {
    constexpr int burst = 200;
    const int limit = CurlTransport::kMaxRequestsPerHost;
    std::vector<Result> results(burst + 1);
    auto transport = std::make_shared<CurlTransport>();
    auto note = [this, &results](int index) {
        return [this, &results, index](Result result) {
            ledger->update([&] {
                results[index] = std::move(result);
                ++ledger->completions;
            });
        };
    };
    for (int i = 0; i < burst; ++i) transport->send(get("/held/" + std::to_string(i)), note(i));
    ASSERT_TRUE(ledger->waitFor([&] { return ledger->heldArrived >= limit; }));
    transport->send(get("/quick"), note(burst));

    // Free one place at a time, each time waiting for the request that takes it to reach the server.
    int freed = 0;
    while (freed < 10) {
        ledger->update([&] { ++ledger->releases; });
        ++freed;
        ASSERT_TRUE(ledger->waitFor([&] {
            return ledger->heldArrived + ledger->quickArrived >= limit + freed;
        })) << "no request took the place freed by answer "
            << freed;
        std::lock_guard lock(ledger->mutex);
        // Never more at the server than the limit.
        EXPECT_EQ(ledger->heldArrived + ledger->quickArrived, limit + freed);
        if (ledger->quickArrived) break;
    }
    EXPECT_LE(freed, 2) << "the later request waited behind the burst";

    ledger->update([&] { ledger->open = true; });
    ASSERT_TRUE(ledger->waitFor([&] { return ledger->completions == burst + 1; }, 120s));
    for (int i = 0; i <= burst; ++i) EXPECT_TRUE(results[i].ok()) << i;
    EXPECT_EQ(results[burst].response->body.size(), 4096u);
}

// Cancelling requests that wait for a place or that run, ending sessions and the completions' owner and
// releasing the transport while answers arrive: every completion runs exactly once, and a transport released
// by its last completion, on its own thread, ends cleanly.
TEST_F(CurlTransportTest, FloodWithCancelsAndOwnersGoingAway) {
    constexpr int count = 240;
    struct Owner {
        std::atomic<int> answers{0};
    };
    auto owner = std::make_shared<Owner>();
    std::vector<std::atomic<int>> runs(count);
    std::vector<std::atomic<long>> codes(count);

    auto transport = std::make_shared<CurlTransport>();
    std::vector<std::unique_ptr<HttpSession>> sessions;
    for (int s = 0; s < 3; ++s) sessions.push_back(std::make_unique<HttpSession>("test.flood", transport));

    std::weak_ptr<Owner> weakOwner = owner;
    auto completion = [&, weakOwner, keep = std::shared_ptr<Transport>(transport)](int index) {
        return [&, weakOwner, keep, index](Result result) {
            if (auto alive = weakOwner.lock()) alive->answers++;
            codes[index] = result.error ? result.error->code : 0;
            runs[index]++;
            ledger->update([&] { ++ledger->completions; });
        };
    };
    for (int i = 0; i < count; ++i) {
        std::string path = i % 4 == 0 ? "/held/" + std::to_string(i) : "/quick/" + std::to_string(i);
        // Half of them straight on the transport (their completions run on its thread), half through the
        // sessions still there.
        auto& session = sessions[i % 3];
        Transport::TaskId id = i % 2 || !session ? transport->send(get(path), completion(i))
                                                 : session->dataTask(get(path), completion(i));
        if (i % 3 == 0) transport->cancel(id);
        if (i == count / 2) {
            owner.reset();
            sessions[0]->invalidateAndCancel();
            sessions[1].reset();
        }
    }
    sessions.clear();
    // The test lets go: the last reference is in the completions still to run.
    transport.reset();
    ledger->update([&] { ledger->open = true; });

    ASSERT_TRUE(ledger->waitFor([&] { return ledger->completions == count; }, 120s));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
        long code = codes[i].load();
        EXPECT_TRUE(code == 0 || code == base::Error::Cancelled) << i << ": " << code;
        if (i % 2 == 1 && i % 3 != 0) {
            EXPECT_EQ(code, 0) << i;  // neither cancelled nor in a session
        }
    }

    // A transport whose only owner is a completion: released on its own thread once that has run.
    bool heard = false;
    {
        auto last = std::make_shared<CurlTransport>();
        CurlTransport* raw = last.get();
        raw->send(get("/quick"), [this, &heard, keep = std::move(last)](Result result) {
            EXPECT_TRUE(result.ok());
            ledger->update([&] { heard = true; });
        });
    }
    EXPECT_TRUE(ledger->waitFor([&] { return heard; }));
}

}  // namespace
}  // namespace net
