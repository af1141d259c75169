// HTTPS over keep-alive on loopback: requests per second through HttpSession (libcurl multi thread,
// completions on each session's callback queue), with one session, and with eight sessions sending at the
// same time.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "net/HttpSession.h"
#include "support/TlsTestServer.h"

namespace {

support::TlsTestServer& server() {
    static support::TlsTestServer* instance = [] {
        auto* s = new support::TlsTestServer;
        s->http().Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
        });
        s->start();
        net::HttpSession::setExtraCAFile(s->certificates().caFile);
        return s;
    }();
    return *instance;
}

// One request through the session's asynchronous path, waited for.
bool fetch(net::HttpSession& session, const net::Request& request) {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false, ok = false;
    session.dataTask(request, [&](net::Result result) {
        std::lock_guard lock(mutex);
        ok = result.ok() && result.response->status == 200;
        if (!ok)
            std::fprintf(stderr, "%s (status %ld)\n", result.error ? result.error->toString().c_str() : "",
                         result.status());
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    return ok;
}

// Each benchmark thread is one session sending one request after the other.
void BM_HttpsKeepAlive(benchmark::State& state) {
    net::Request request;
    request.url = server().url("/bytes/" + std::to_string(state.range(0)));
    net::HttpSession session("bench.session");
    if (!fetch(session, request)) {  // connects (TLS handshake) before the timing starts
        state.SkipWithError("the test server did not answer");
        return;
    }
    for (auto _ : state) {
        if (!fetch(session, request)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HttpsKeepAlive)->Arg(16)->Arg(64 << 10)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
