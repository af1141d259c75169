/*
 * Runs HttpSession against a real TLS server started for each test, and checks what goes over the
 * wire, how failures are reported and where completions run. Most tests go through run(), which
 * starts a task and blocks until its completion has handed over the result, so they read from top
 * to bottom. Handlers that must not answer yet wait at the gate, which also ends the trickling
 * answer. The extra CA file and the reachability of a host are shared by the whole process, so
 * tests set them before use and put them back. The last test needs no server: it checks how curl's
 * codes become the application's errors.
 */
#include "net/HttpSession.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <curl/curl.h>

#include "net/CurlTransport.h"
#include "net/Reachability.h"
#include "support/TestHttpClient.h"
#include "support/TlsTestServer.h"

namespace net {
namespace {

using support::TlsTestServer;

// Holds server handlers until the test opens it; opens on destruction so the server can stop.
class Gate {
public:
    ~Gate() { open(); }
    // There is no way to close it again: once open, later waits return at once.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The condition covers both a wake-up without cause and a gate opened before the wait
        // began.
        cv_.wait(lock, [&] { return open_; });
    }
    // True when opened within `limit`.
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class HttpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server's certificate is signed by a CA of its own, so this must be set before the
        // first connection. The session member already exists by now.
        HttpSession::setExtraCAFile(server.certificates().caFile);
        server.http().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            gate.wait();
            res.set_content("late", "text/plain");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            // Two spellings of one field name: the client must treat them as the same field and
            // still keep both values.
            res.set_header("X-Multi", "a");
            res.set_header("x-multi", "b");
            res.set_header("X-Method", req.method);
            res.set_header("X-Got-Version", req.get_header_value("X-Tarvik-Version"));
            // Sends "none" for a missing field, which an empty value could not be told from.
            res.set_header("X-Got-Content-Type",
                           req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "none");
            // The client's port identifies the connection: two answers with the same port came
            // over the same one.
            res.set_header("X-Port", std::to_string(req.remote_port));
            // Differs from the usual 200, so a status that is not passed through would show.
            res.status = 201;
            res.set_content("echo:" + req.body, "application/octet-stream");
        };
        // One byte every 50 ms, for as long as the client listens (or until the test opens the gate).
        server.http().Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                // The wait doubles as the timer: while the gate stays shut it runs out after 50 ms
                // and one byte is sent.
                if (gate.waitFor(std::chrono::milliseconds(50))) {
                    sink.done();
                    return true;
                }
                // Fails once the client has hung up, which ends the answer without the gate.
                return sink.write("x", 1);
            });
        });
        server.http().Post("/echo", echo).Put("/echo", echo).Delete("/echo", echo).Get("/echo", echo);
        // Handlers are tried in the order they were added, so this catch-all comes last; placed
        // earlier, it would take the GET requests meant for the others. It answers with the raw
        // target, before any decoding.
        server.http().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.target, "text/plain");
        });
        server.start();
    }
    void TearDown() override { HttpSession::setExtraCAFile(""); }

    // Sends on `session` and waits (real time) for the completion, noting whether it ran on the callback
    // queue.
    Result run(HttpSession& session, Request request, bool* onCallbackQueue = nullptr) {
        // The completion refers to this local, so run() must not return before it has run.
        std::promise<std::pair<Result, bool>> promise;
        auto queue = session.callbackQueue();
        session.dataTask(std::move(request), [&promise, queue](Result result) {
            promise.set_value({std::move(result), queue->isCurrent()});
        });
        auto future = promise.get_future();
        // Reports a completion that is overdue but does not stop the function; get() below still
        // waits for it, which keeps the promise alive.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        auto [result, onQueue] = future.get();
        if (onCallbackQueue) *onCallbackQueue = onQueue;
        return result;
    }

    Request request(std::string method, std::string_view path, std::string body = {}) {
        Request r;
        r.method = std::move(method);
        r.url = server.url(path);
        r.body = base::Data(body);
        return r;
    }

    TlsTestServer server;
    Gate gate;  // declared after the server: opened before the server stops
    HttpSession session{"test.session"};
};

TEST_F(HttpSessionTest, SendsMethodsHeadersAndBodiesAndRunsCompletionOnCallbackQueue) {
    for (const char* method : {"POST", "PUT", "DELETE", "GET"}) {
        SCOPED_TRACE(method);
        // GET goes without a body, so its echo is the bare "echo:".
        auto r = request(method, "/echo", std::string(method) == "GET" ? "" : "payload");
        r.headers.add("X-Tarvik-Version", "13");
        bool onQueue = false;
        Result result = run(session, r, &onQueue);
        EXPECT_TRUE(onQueue);
        // The message is evaluated when the check fails, which is when there is an error to read.
        ASSERT_TRUE(result.ok()) << result.error->toString();
        const Response& response = *result.response;
        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(response.body.toString(),
                  std::string("echo:") + (std::string(method) == "GET" ? "" : "payload"));
        // Asked for in another case than the server sent, as field names ignore case.
        EXPECT_EQ(response.headers.value("X-METHOD"), method);
        EXPECT_EQ(response.headers.value("x-got-version"), "13");
        // No content type is added to a body the caller did not label.
        EXPECT_EQ(response.headers.value("X-Got-Content-Type"), "none");
        EXPECT_EQ(response.url.absoluteString(), server.url("/echo").absoluteString());
        // Repeated fields stay apart, in the order they were sent.
        EXPECT_EQ(response.headers.values("X-MULTI"), (std::vector<std::string>{"a", "b"}));
    }
    // The other half of the rule: a label the caller does set arrives unchanged.
    auto labelled = request("POST", "/echo", "{}");
    labelled.headers.set("Content-Type", "application/json");
    EXPECT_EQ(run(session, labelled).response->headers.value("X-Got-Content-Type"), "application/json");
}

TEST_F(HttpSessionTest, ReusesTheConnectionAcrossRequestsAndSessions) {
    // Connections are pooled below the sessions, so this second session is expected to use the
    // first one's. run() waits for each answer, which leaves the connection free for the next
    // request.
    HttpSession other("test.other");
    auto first = run(session, request("GET", "/echo"));
    auto second = run(session, request("GET", "/echo"));
    auto third = run(other, request("GET", "/echo"));
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    EXPECT_EQ(first.response->headers.value("X-Port"), second.response->headers.value("X-Port"));
    EXPECT_EQ(first.response->headers.value("X-Port"), third.response->headers.value("X-Port"));
}

TEST_F(HttpSessionTest, PathIsSentExactlyAsBuilt) {
    URL base = server.url("/Vello/");
    // A client that tidies paths would turn "/Vello/items/%2E%2E/x" into "/Vello/x" and so reach
    // another resource. The cases cover encoded dots, literal dot segments, an encoded slash and a
    // query with a plus sign.
    const std::pair<URL, const char*> cases[] = {
        {base.appendingPathComponent("items").appendingPathComponent("%2E%2E").appendingPathComponent("x"),
         "/Vello/items/%2E%2E/x"},
        {base.appendingPathComponent("%2E").appendingPathComponent("..."), "/Vello/%2E/..."},
        {server.url("/a/../b/./c?q=%2E%2E&p=1+2"), "/a/../b/./c?q=%2E%2E&p=1+2"},
        {*base.resolving("cmd/%2E%2E/a%2Fb"), "/Vello/cmd/%2E%2E/a%2Fb"},
    };
    for (const auto& [url, target] : cases) {
        SCOPED_TRACE(target);
        Request r;
        r.url = url;
        auto result = run(session, r);
        ASSERT_TRUE(result.ok()) << result.error->toString();
        EXPECT_EQ(result.response->body.toString(), target);
    }
}

TEST_F(HttpSessionTest, UntrustedCertificateFailsWith1202) {
    // Neither round gives the client the CA behind the server's certificate.
    for (const std::string& ca : {std::string(), server.certificates().otherCAFile}) {
        SCOPED_TRACE(ca);
        HttpSession::setExtraCAFile(ca);
        HttpSession fresh("test.fresh");  // a new connection is verified again
        auto result = run(fresh, request("GET", "/echo"));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_FALSE(result.response.has_value());
        EXPECT_EQ(result.error->domain, base::Error::URLDomain);
        EXPECT_EQ(result.error->code, base::Error::ServerCertificateUntrusted);
        // The host was there and answered, so this must not be taken for a lost connection.
        EXPECT_FALSE(result.error->isConnectivityError());
    }
}

// A server that took the request but was too slow to answer is still reachable: only a host that cannot be
// connected to is not.
TEST_F(HttpSessionTest, TimeOutsFailWith1001) {
    auto slow = request("GET", "/slow");
    // Far shorter than the handler's wait at the gate, so the time-out is sure to come first.
    slow.timeout = 0.3;
    const std::string host = slow.url.host();
    // The connection stands (a TLS handshake can take longer than the time-out on a loaded machine).
    ASSERT_TRUE(run(session, request("GET", "/echo")).ok());
    // Starts from a known state, so that the check below shows the time-out did not clear it.
    Reachability::setHostReachable(host, true);
    auto result = run(session, slow);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->code, base::Error::TimedOut);
    // The two answers differ on purpose: a time-out counts as a connectivity error even when the
    // request reached the server.
    EXPECT_TRUE(result.error->isConnectivityError());
    EXPECT_TRUE(result.reachedServer);
    EXPECT_TRUE(Reachability::flagsForHost(host) & Reachability::Reachable);

    // The synchronous form is bounded by its own time-out as well.
    auto sync = session.sendSynchronously(request("GET", "/slow"), 0.3);
    ASSERT_TRUE(sync.error.has_value());
    EXPECT_EQ(sync.error->code, base::Error::TimedOut);
    // Handlers may still be waiting although the client has given up on them; this lets them
    // finish.
    gate.open();
}

// An answer that trickles in (a byte every 50 ms) is never silent long enough for the silence limit; the
// whole exchange's limit, or for a large transfer the speed floor, still ends it with -1001.
TEST_F(HttpSessionTest, ATricklingAnswerEndsAtTheRequestsOverallLimit) {
    struct Case {
        const char* name;
        double silence;
        double total;
        double floor;
        double earliest;  // seconds
    };
    // A zero switches that limit off. In the first row the silence limit of 2 s cannot be what
    // ends the exchange: a byte comes every 0.05 s, so the total of 0.6 s does. In the second
    // there is no total, and the floor needs a full second of measuring before it can act.
    const Case cases[] = {
        {"total", 2, 0.6, 0, 0.6},
        {"speed floor", 1, 0, 1000, 1},  // 20 bytes a second against 1000, over each second
    };
    for (const auto& c : cases) {
        auto trickle = request("GET", "/trickle");
        trickle.timeout = c.silence;
        trickle.totalTimeout = c.total;
        trickle.minimumBytesPerSecond = c.floor;
        // A steady clock, so that a change of the system time cannot distort the measured span.
        const auto started = std::chrono::steady_clock::now();
        auto result = run(session, trickle);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(result.error.has_value()) << c.name;
        EXPECT_EQ(result.error->code, base::Error::TimedOut) << c.name;
        // The lower bound shows that the limit under test ended the exchange, not some earlier
        // failure.
        EXPECT_GE(took, c.earliest) << c.name;
    }
    // The default: a total for the ordinary exchange; large transfers trade it for the floor.
    Request ordinary;
    EXPECT_GT(ordinary.totalTimeout, 0);
    EXPECT_EQ(ordinary.minimumBytesPerSecond, 0);
    // Swaps one limit for the other: the total goes to zero and the floor is set.
    ordinary.limitBySpeed();
    EXPECT_EQ(ordinary.totalTimeout, 0);
    EXPECT_GT(ordinary.minimumBytesPerSecond, 0);
    // A short answer that comes at once must not fall foul of the floor.
    auto quick = request("GET", "/echo");
    quick.limitBySpeed();
    EXPECT_TRUE(run(session, quick).ok());
}

TEST_F(HttpSessionTest, RefusedPortIsACannotConnectError) {
    // A socket that is bound but not listening: connections to its port are refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for a free one; getsockname below tells which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    Request r;
    r.url = *URL::parse("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x");
    // Set to reachable first, so that the refusal has something to change.
    Reachability::setHostReachable("127.0.0.1", true);
    // The socket stays open until the request is over, so no other program can take the port and
    // answer on it.
    auto result = run(session, r);
    ::close(fd);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->code, base::Error::CannotConnectToHost);
    EXPECT_TRUE(result.error->isConnectivityError());
    // Unlike a time-out on a standing connection, a refusal means the request went nowhere, and
    // the host is marked unreachable.
    EXPECT_FALSE(result.reachedServer);
    EXPECT_FALSE(Reachability::flagsForHost("127.0.0.1") & Reachability::Reachable);
    // Other tests may use the same address, so the mark is put back.
    Reachability::setHostReachable("127.0.0.1", true);
}

TEST_F(HttpSessionTest, SynchronousRequestFromTheSessionsOwnQueue) {
    std::optional<Result> result;
    // The block occupies the session's queue while it waits. If the answer had to pass through
    // that queue, the call would block itself until its 10 seconds ran out.
    session.callbackQueue()->sync(
        [&] { result = session.sendSynchronously(request("POST", "/echo", "up"), 10); });
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->response->body.toString(), "echo:up");
}

TEST_F(HttpSessionTest, CancelAndInvalidateCompleteWithCancelled) {
    std::promise<Result> cancelled;
    // The handler cannot answer while the gate is shut, so no real answer can overtake the cancel.
    auto id = session.dataTask(request("GET", "/slow"), [&](Result r) { cancelled.set_value(std::move(r)); });
    session.cancel(id);
    auto first = cancelled.get_future().get();
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code, base::Error::Cancelled);

    std::promise<Result> running;
    session.dataTask(request("GET", "/slow"), [&](Result r) { running.set_value(std::move(r)); });
    // Ends the tasks under way without their ids, and each still gets its completion.
    session.invalidateAndCancel();
    EXPECT_EQ(running.get_future().get().error->code, base::Error::Cancelled);
    // A task started after invalidation completes at once, on the callback queue, with Cancelled.
    bool onQueue = false;
    auto late = run(session, request("GET", "/echo"), &onQueue);
    EXPECT_TRUE(onQueue);
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->code, base::Error::Cancelled);
    gate.open();
}

TEST_F(HttpSessionTest, CompletionRunsAfterTheSessionIsReleased) {
    // Declared outside the block because the completion may run after the session has gone.
    std::promise<Result> done;
    {
        HttpSession shortLived("test.short");
        // Releasing a session does not cancel its tasks, unlike invalidateAndCancel(): the answer
        // must still arrive, and as a success.
        shortLived.dataTask(request("GET", "/echo"), [&](Result r) { done.set_value(std::move(r)); });
    }
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(future.get().ok());
}

// The synchronous client that integration tests use against the stand-in backend.
TEST_F(HttpSessionTest, TestHttpClientTalksToTheServer) {
    support::TestHttpClient client(server.baseURL(), server.certificates().caFile);
    auto posted = client.post("/echo", "hello", {{"X-Tarvik-Version", "13"}});
    ASSERT_TRUE(posted.ok());
    EXPECT_EQ(posted.status(), 201);
    EXPECT_EQ(support::TestHttpClient::bodyText(posted), "echo:hello");
    EXPECT_EQ(posted.response->headers.value("X-Got-Version"), "13");
    // The path falls to the catch-all handler, whose answer shows that this client leaves encoded
    // dots alone too.
    EXPECT_EQ(support::TestHttpClient::bodyText(client.get("/a/%2E%2E/b")), "/a/%2E%2E/b");
}

TEST(CurlTransportErrors, MapToURLDomainCodes) {
    // The curl code alone does not settle a failed connection, so the system's errno decides: with
    // ECONNREFUSED the host turned the client away, with ENETUNREACH there was no network to reach
    // it by. The last row is a code with no meaning of its own here, which becomes Unknown.
    const struct {
        CURLcode curl;
        long osErrno;
        long code;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, base::Error::TimedOut},
        {CURLE_COULDNT_RESOLVE_HOST, 0, base::Error::CannotFindHost},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, base::Error::CannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, base::Error::NotConnectedToInternet},
        {CURLE_RECV_ERROR, ECONNRESET, base::Error::NetworkConnectionLost},
        {CURLE_GOT_NOTHING, 0, base::Error::NetworkConnectionLost},
        {CURLE_PEER_FAILED_VERIFICATION, 0, base::Error::ServerCertificateUntrusted},
        {CURLE_SSL_CONNECT_ERROR, 0, base::Error::SecureConnectionFailed},
        {CURLE_URL_MALFORMAT, 0, base::Error::BadURL},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, base::Error::UnsupportedURL},
        {CURLE_OUT_OF_MEMORY, 0, base::Error::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curl);
        auto error = CurlTransport::errorFor(c.curl, c.osErrno, "detail");
        EXPECT_EQ(error.domain, base::Error::URLDomain);
        EXPECT_EQ(error.code, c.code);
        // curl's own detail is kept in brackets within the description, whatever the code.
        EXPECT_NE(error.description.find("(detail)"), std::string::npos);
    }
}

}  // namespace
}  // namespace net
