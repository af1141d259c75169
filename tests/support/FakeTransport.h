// A scripted HTTP transport for tests, with a journal of every request.
//
//   auto fake = std::make_shared<support::FakeTransport>();
//   auto installed = fake->installAsDefault();       // every HttpSession made from now on uses it
//   fake->respond("GET", "/Vello/items", 200, R"({"items":[]})");
//   fake->enqueue(FakeTransport::answer(404));       // next request that no rule matches
//   ... fake->lastRequest().url.path(), fake->journal()
//
// Answers are chosen, in this order, by: the rules (method and path prefix, in the order they were added;
// a rule answers once unless made with `repeat`), the FIFO queue, the responder function, and the fallback
// (an Unknown error naming the request, so a missing script shows up in the test's failure).
// In Immediate delivery the completion runs inside send(); in Manual delivery requests wait until the test
// calls deliverNext() / deliverAll(), and the answer is chosen then (so it can be scripted after sending).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/Transport.h"

namespace support {

class FakeTransport : public net::Transport, public std::enable_shared_from_this<FakeTransport> {
public:
    enum class Delivery { Immediate, Manual };

    struct Exchange {
        TaskId id = 0;
        net::Request request;
        bool answered = false;
        bool cancelled = false;
        std::optional<net::Result> result;  // what the request was answered with
    };

    using Responder = std::function<std::optional<net::Result>(const net::Request&)>;

    // Canned results.
    static net::Result answer(long status, std::string body = {}, net::HttpHeaders headers = {});
    static net::Result error(long urlErrorCode, std::string description = {});

    // Scripting. `method` "" matches every method; `pathPrefix` is compared with the URL's path and query.
    void on(std::string method, std::string pathPrefix, net::Result result, bool repeat = false);
    void respond(std::string method, std::string pathPrefix, long status, std::string body = {},
                 net::HttpHeaders headers = {}, bool repeat = false);
    void fail(std::string method, std::string pathPrefix, long urlErrorCode, bool repeat = false);
    void enqueue(net::Result result);
    void setResponder(Responder responder);
    void setFallback(net::Result result);

    // Delivery.
    void setDelivery(Delivery delivery);
    std::size_t pendingCount() const;
    bool deliverNext();        // the oldest waiting request; false when none waits
    std::size_t deliverAll();  // every waiting request, including ones sent meanwhile

    // Journal.
    std::vector<Exchange> journal() const;
    std::size_t requestCount() const;
    net::Request lastRequest() const;  // an empty Request when nothing was sent
    std::vector<net::Request> requests(std::string_view method = {}, std::string_view pathPrefix = {}) const;
    void clearJournal();
    // Waits (in real time, for requests sent from other threads) until `count` requests have been sent.
    bool waitForRequests(std::size_t count, double timeoutSeconds = 5) const;

    // Makes this the process's default transport until the returned object is destroyed, which brings back
    // the default that was there before.
    class Installation {
    public:
        explicit Installation(std::shared_ptr<net::Transport> transport);
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        std::shared_ptr<net::Transport> previous_;
    };
    [[nodiscard]] std::unique_ptr<Installation> installAsDefault();

    // Transport.
    TaskId send(net::Request request, net::Completion completion) override;
    void cancel(TaskId task) override;

private:
    struct Rule {
        std::string method;
        std::string pathPrefix;
        net::Result result;
        bool repeat = false;
    };
    struct Pending {
        TaskId id;
        net::Request request;
        net::Completion completion;
    };

    net::Result chooseLocked(const net::Request& request);
    Exchange* exchangeLocked(TaskId id);
    void deliver(Pending pending);

    mutable std::mutex mutex_;
    mutable std::condition_variable sent_;
    std::vector<Rule> rules_;
    std::deque<net::Result> queue_;
    Responder responder_;
    std::optional<net::Result> fallback_;
    Delivery delivery_ = Delivery::Immediate;
    std::deque<Pending> pending_;
    std::vector<Exchange> journal_;
};

}  // namespace support
