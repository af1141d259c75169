// The upload of 500 contacts through the provider loop (record building, escaping, logging, synchronous
// upload, counting) against bare HTTPS POSTs of the same 500 bodies, both to the local backend over TLS on
// loopback (target: at most 1.2x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "LoginController.h"
#include "Providers/ContactsProvider.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/CredentialsHelper.h"
#include "Vello/RequestHelpers.h"
#include "base/AppPaths.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "base/TemporaryFolder.h"
#include "base/UserDefaults.h"
#include "net/HttpSession.h"

namespace {

using namespace murvel;

// Sizes both sides: the contacts built, the success count the provider must reach, and the items
// reported per iteration. Changing it keeps the two benchmarks comparable.
constexpr int kContacts = 500;

// Grants access at once, inside the call to requestAccess, and lists no people: the benchmark
// hands its contacts straight to sendUpdates, so reading an address book stays out of the
// measurement.
class OneContactStore : public device::ContactStore {
public:
    device::AuthorizationStatus authorizationStatus() const override {
        return device::AuthorizationStatus::Authorized;
    }
    void requestAccess(device::AccessCompletion completion) override { completion(true); }
    void revert() override {}
    std::vector<device::Contact> people() const override { return {}; }
};

// Builds the same contacts on every run, so timings can be compared. For i = 7 this gives record
// 8, "Person Number 7", mobile "+46 (70) 555-1007", work "+46 8 555 00 7" and a modification date
// of 1700000007. Mobile numbers are distinct, while work numbers repeat after 100 contacts.
std::vector<device::Contact> contacts() {
    std::vector<device::Contact> out;
    for (int i = 0; i < kContacts; ++i) {
        device::Contact c;
        c.recordId = i + 1;
        c.compositeName = "Person Number " + std::to_string(i);
        c.phones = {{device::ContactLabel::Mobile, "+46 (70) 555-" + std::to_string(1000 + i)},
                    {device::ContactLabel::Work, "+46 8 555 00 " + std::to_string(i % 100)}};
        c.emails = {{device::ContactLabel::Home, "person" + std::to_string(i) + "@example.com"}};
        c.modificationDate = 1700000000.0 + i;
        out.push_back(std::move(c));
    }
    return out;
}

// The local backend and a signed-in application, once for the process.
struct World {
    // Declared first and therefore destroyed last: the folder holds the backend's and the
    // application's files and has to outlive the members below.
    base::TemporaryFolder scratch{"murvel-collect-bench"};
    std::filesystem::path root;
    std::unique_ptr<backend::Service> service;
    std::shared_ptr<ContactsProvider> provider;
    std::shared_ptr<net::HttpSession> session = net::HttpSession::make("bench bare posts");
    std::vector<Provider::Item> items;
    // The JSON bodies for the bare posts, in the same order as items: bodies[i] is made from the
    // contact in items[i].
    std::vector<base::Data> bodies;
    net::URL dentURL;

    // The order matters: the paths and the in-memory defaults are set before the service is made,
    // the base URL is read once the service has started, and the CA file is registered before the
    // first HTTPS request.
    World() {
        root = scratch.path();
        base::AppPaths::setRoot(root / "app");
        base::UserDefaults::install(base::UserDefaults::inMemory());
        base::RunLoop::main().attachToCurrentThread();
        service = std::make_unique<backend::Service>((root / "backend").string());
        service->commands().setAttachSampleAccount(true);
        service->start(0);
        net::HttpSession::setExtraCAFile(service->caFile());
        BackendURL::load(service->baseUrl());

        const std::string device = "0F8C7A6B-1111-4222-8333-944455556666";
        // Blocks until the answer arrives and throws on anything but a 200, so a failed sign-in
        // step stops the set-up before anything is timed.
        auto get = [&](const std::string& path) {
            net::Request r;
            r.url = *BackendURL::currentURL()->resolving(path);
            r.headers = net::HttpHeaders{{"X-Tarvik-Version", "13"}};
            auto result = session->sendSynchronously(r, 30);
            if (!result.ok() || result.status() != 200) throw std::runtime_error("sign-in failed: " + path);
            return result.response->body.toString();
        };
        get("handshake/validate/" + device);
        get("handshake/acknowledge/" + device);
        // The session id is the second element of the answer's array. It goes to the login
        // controller and also ends the path the bare posts use.
        auto answer = base::Json::parse(get("signin/" + device + "/Murvel/1.0/1"));
        std::string sessionId = *answer->getArray()->at(1).getString();
        CredentialsHelper::updateOrAddCredentialsWithUserid(device, nullptr, nullptr);
        LoginController::controller().setSessionId(sessionId);
        LoginController::controller().setCurrentLoginState(LoginController::AccountAttached);
        Provider::setEnvironment({[] { return true; }, [] { return true; }, [] { return true; }, nullptr});

        provider = ContactsProvider::make(std::make_shared<OneContactStore>());
        dentURL = BackendURL::currentURL()->appendingPathComponent("dent").appendingPathComponent(sessionId);
        // Encoding happens here, once, so the bare posts pay only for the transfer. The contact is
        // moved into items last, because the card and the body are both read from it first.
        for (auto& c : contacts()) {
            auto card = base::Json::write(base::Value(ContactsProvider::jCard(c, std::nullopt)));
            bodies.push_back(httpJSONBody(base::Value(provider->uploadBody(c, std::nullopt, *card))));
            items.emplace_back(std::move(c));
        }
    }
    // Lets go of the provider while the backend is still running, then stops the backend; the
    // members themselves are destroyed only after this body.
    ~World() {
        provider.reset();
        service->stop();
    }
};

// Built on the first call and shared by both benchmarks. They call it ahead of their timed loops,
// so sign-in and encoding are not measured.
World& world() {
    static World w;
    return w;
}

void BM_ProviderLoop500Contacts(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        // The count is compared with exactly 500 in every iteration, which holds only if
        // sendUpdates starts counting afresh on each call.
        if (!w.provider->sendUpdates(w.items) || w.provider->successCount() != kContacts)
            state.SkipWithError("an upload failed");
        // Draining the queue with the clock stopped keeps these writes out of the result and stops
        // them piling up from one iteration to the next.
        state.PauseTiming();
        base::RunLoop::main().runUntilIdle();  // the provider log's writes, on the main queue
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
// Wall-clock time, since the thread spends part of an upload waiting for the backend, which CPU
// time would miss.
BENCHMARK(BM_ProviderLoop500Contacts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePosts500Contacts(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        for (const auto& body : w.bodies) {
            // Made anew for every post, as the request is moved into the send.
            net::Request r;
            r.method = "POST";
            r.url = w.dentURL;
            r.headers = net::HttpHeaders{{"Content-Type", "application/json"}, {"X-Wirp-Version", "3"}};
            r.body = body;
            r.timeout = 300;
            if (w.session->sendSynchronously(std::move(r), 300).status() != 200)
                state.SkipWithError("a post failed");
        }
    }
    // Counts contacts as the provider loop does, so the two rates compare directly: an iteration
    // of 0.5 s reads as 1000 items per second.
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_BarePosts500Contacts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
