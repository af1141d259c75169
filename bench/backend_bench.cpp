// "query" answers per second for a page of 40 records of the sample archive, over TLS on loopback with
// one kept-alive connection (libcurl), as the feed asks for them; and the service under N concurrent
// kept-alive clients mixing pages and tag writes, with throughput, median and 99th-percentile latency.
#include "SampleArchive.h"
#include "Service.h"
#include "base/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// libcurl calls this once for each piece of a body, so it appends. Returning fewer bytes than were
// handed over would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// Runs the service inside the benchmark process on a scratch folder and signs in once; the session
// then goes into the path of every benchmark request.
struct Backend {
    Backend() {
        dir = scratch.path().string();
        service = std::make_unique<backend::Service>(dir);
        backend::SampleArchive::fill(service->commands());
        service->commands().setAttachSampleAccount(true);  // the sample archive is the sample account's
        // Port 0 takes a free port, so the origin can only be put together after the start. The
        // archive is filled and the sample account switched on before that, ahead of the sign-in
        // below.
        service->start(0);
        curl = curl_easy_init();
        origin = "https://127.0.0.1:" + std::to_string(service->port()) + "/Vello/";
        const std::string device = "0F8C7A6B-1111-4222-8333-944455556666";
        get("handshake/validate/" + device);
        get("handshake/acknowledge/" + device);
        // The sign-in uses the device id of the two handshake calls. Its answer must be an array
        // of at least two elements, the second being the session.
        std::string signin = get("signin/" + device + "/Murvel/1.0/1");
        auto answer = backend::Json::parse(signin);
        if (!answer || !answer->IsArray() || answer->Size() < 2) throw std::runtime_error("sign-in failed");
        session = (*answer)[1].GetString();
    }
    // A client of its own, for one thread.
    CURL* newClient() {
        // The URL and the target of the body are left to the caller, as they change with each
        // request; the caller also frees the handle. The header list is shared, not copied, so it
        // must outlive the handle.
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_CAINFO, service->caFile().c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
        return c;
    }
    ~Backend() {
        // The client closes its kept-alive connection before the service stops. The scratch folder
        // is a member and goes after this body, when the service no longer exists.
        curl_easy_cleanup(curl);
        service->stop();
        service.reset();
    }
    // For one thread at a time, as it reuses the one handle, which also keeps the connection open
    // between calls. Only a failed transfer throws; an HTTP error status comes back as an ordinary
    // body.
    std::string get(const std::string& path) {
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, (origin + path).c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, service->caFile().c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (curl_easy_perform(curl) != CURLE_OK) throw std::runtime_error("request failed");
        return body;
    }

    base::TemporaryFolder scratch{"murvel-backend-bench"};
    std::string dir, origin, session;
    std::unique_ptr<backend::Service> service;
    CURL* curl = nullptr;
    curl_slist* headers = curl_slist_append(nullptr, "X-Tarvik-Version: 13");
};

Backend& sharedBackend();

void BM_QueryPageOf40(benchmark::State& state) {
    Backend& backend = sharedBackend();
    // The feed's filter: everything up to a moment, no sort order.
    const std::string filter =
        "%7B%22operation%22%3A%22and%22%2C%22conjuncts%22%3A%5B%7B%22operation%22%3A%22inPeriod%22%2C%22from%"
        "22%3A0%2C"
        "%22to%22%3A1735689600%7D%5D%7D";
    const std::string path = "query/" + backend.session + "/" + filter + "/0/40";
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string body = backend.get(path);
        // get() does not look at the status, so a body too short for a page of records is what
        // shows a refused query.
        if (body.size() < 100) state.SkipWithError("short answer");
        bytes += body.size();
    }
    // An item is a whole answer, not a record, so the rate reads as pages per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// The service works on other threads while this one waits, so wall time is measured rather than
// this thread's CPU time.
BENCHMARK(BM_QueryPageOf40)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

Backend& sharedBackend() {
    // Built on first use, before the timed loop of whichever benchmark asks first, and then
    // shared: tags written by one run are still there in the next.
    static Backend backend;
    return backend;
}

// Each of N clients sends 200 requests on its own kept-alive connection: three pages of 40 for each tag
// written to a record. One iteration is one such round; the counters give the round's figures.
void BM_ConcurrentClients(benchmark::State& state) {
    Backend& backend = sharedBackend();
    const int clients = static_cast<int>(state.range(0));
    constexpr int kRequests = 200;
    const std::string page =
        "query/" + backend.session + "/%7B%22operation%22%3A%22and%22%2C%22conjuncts%22%3A%5B%5D%7D/";
    // The handles outlive the rounds, so their connections can stay open and the TLS handshakes
    // normally fall into the first round only.
    std::vector<CURL*> handles;
    for (int i = 0; i < clients; ++i) handles.push_back(backend.newClient());
    std::vector<double> latencies;
    std::atomic<int> errors{0};
    double seconds = 0;
    for (auto _ : state) {
        // Each thread appends to a vector of its own, so the latencies need no lock.
        std::vector<std::vector<double>> each(static_cast<std::size_t>(clients));
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            // The client number is captured by value because the loop goes on changing it while
            // the threads run.
            threads.emplace_back([&, t] {
                CURL* c = handles[static_cast<std::size_t>(t)];
                for (int i = 0; i < kRequests; ++i) {
                    std::string url = backend.origin;
                    if (i % 4 == 3) {
                        // Records run from 1001 to 1500. Client 0 at request 3 and client 2 at
                        // request 103 both reach 1004, but each writes a tag of its own, "bench0"
                        // and "bench2".
                        url += "addtagtodent/" + backend.session + "/" +
                               std::to_string(1001 + (t * kRequests + i) % 500) + "/tag/bench" +
                               std::to_string(t);
                    } else {
                        // The offset is one of 50 page starts, 0 to 1960. Client 1 begins at 280,
                        // and its request 45 gives 52 % 50 * 40 = 80.
                        url += page + std::to_string((t * 7 + i) % 50 * 40) + "/40";
                    }
                    std::string body;
                    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
                    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
                    auto sent = std::chrono::steady_clock::now();
                    long status = 0;
                    if (curl_easy_perform(c) != CURLE_OK)
                        ++errors;
                    else if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status); status != 200)
                        ++errors;
                    // Failed requests are timed too and enter every figure; the error count at the
                    // end then marks the run as failed.
                    each[static_cast<std::size_t>(t)].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                            .count());
                }
            });
        }
        // The round lasts until its slowest client is done, and the vectors may be read only after
        // the joins.
        for (auto& th : threads) th.join();
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        for (auto& e : each) latencies.insert(latencies.end(), e.begin(), e.end());
    }
    for (CURL* c : handles) curl_easy_cleanup(c);
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted list and rounds down: of 200 latencies, 0.5 takes index 99 and 0.99 index
    // 197. The test for an empty list keeps size() - 1 from wrapping round.
    auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))];
    };
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["errors"] = errors.load();
    if (errors.load() > 0) state.SkipWithError("requests failed");
}
// Manual time takes the length of a round from SetIterationTime, which leaves out the gathering of
// latencies after the joins.
BENCHMARK(BM_ConcurrentClients)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
