// "query" answers per second for a page of 40 records of the sample archive, over TLS on loopback with
// one kept-alive connection (libcurl), as the feed asks for them.
#include "SampleArchive.h"
#include "Service.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct Backend {
    Backend() {
        char pattern[] = "/tmp/murvel-backend-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        dir = pattern;
        service = std::make_unique<backend::Service>(dir);
        backend::SampleArchive::fill(service->commands());
        service->start(0);
        curl = curl_easy_init();
        origin = "https://127.0.0.1:" + std::to_string(service->port()) + "/Vello/";
        const std::string device = "0F8C7A6B-1111-4222-8333-944455556666";
        get("handshake/validate/" + device);
        get("handshake/acknowledge/" + device);
        std::string signin = get("signin/" + device + "/Murvel/1.0/1");
        auto answer = backend::Json::parse(signin);
        if (!answer || !answer->IsArray() || answer->Size() < 2) throw std::runtime_error("sign-in failed");
        session = (*answer)[1].GetString();
    }
    ~Backend() {
        curl_easy_cleanup(curl);
        service->stop();
        service.reset();
        std::filesystem::remove_all(dir);
    }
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

    std::string dir, origin, session;
    std::unique_ptr<backend::Service> service;
    CURL* curl = nullptr;
    curl_slist* headers = curl_slist_append(nullptr, "X-Tarvik-Version: 13");
};

void BM_QueryPageOf40(benchmark::State& state) {
    static Backend backend;
    // The feed's filter: everything up to a moment, no sort order.
    const std::string filter =
        "%7B%22operation%22%3A%22and%22%2C%22conjuncts%22%3A%5B%7B%22operation%22%3A%22inPeriod%22%2C%22from%22%3A0%2C"
        "%22to%22%3A1735689600%7D%5D%7D";
    const std::string path = "query/" + backend.session + "/" + filter + "/0/40";
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string body = backend.get(path);
        if (body.size() < 100) state.SkipWithError("short answer");
        bytes += body.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_QueryPageOf40)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
