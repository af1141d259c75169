/*
 * Holds the process-wide list of backend endpoints and the one in use, and moves on to the next
 * after repeated connection failures. load() fills the list, currentURL() hands out a copy of the
 * current address, and countConnectionErrorWithURL() may replace the current endpoint later. The
 * list, the current pointer and the failure counts changed here share one mutex. mediaHost() works
 * from such a copy, so it reads the settings without holding that mutex.
 */
#include "Vello/BackendURL.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Vello/Session.h"
#include "base/Log.h"
#include "base/Settings.h"

namespace murvel {

namespace {

// `current` is null exactly when `list` is empty; otherwise it points at one of the list's
// entries, because load() replaces both under one lock.
struct EndpointList {
    std::mutex lock;
    std::vector<std::shared_ptr<BackendURL>> list;
    std::shared_ptr<BackendURL> current;
};

EndpointList& endpointList() {
    static EndpointList shared;
    return shared;
}

}  // namespace

std::shared_ptr<BackendURL> BackendURL::withURL(std::string_view text) {
    auto url = net::URL::parse(text);
    if (!url || url->empty() || url->host().empty()) return nullptr;
    return std::make_shared<BackendURL>(std::move(*url));
}

// The count is raised before the test: failures one to three answer false, the fourth answers
// true.
bool BackendURL::countConnectionError() {
    ++errorCount_;
    // A line of the standard output, as the switch line below.
    base::Log::info("Backend %s has failed %ld times.", url_.absoluteString().c_str(),
                    static_cast<long>(errorCount_));
    std::fflush(stdout);
    return errorCount_ > 3;
}

std::string BackendURL::description() const {
    return "<BackendURL> " + url_.absoluteString();
}

void BackendURL::load(std::string_view compiledList) {
    std::vector<std::shared_ptr<BackendURL>> list;
    std::size_t start = 0;
    // "<=" lets `start` equal the size, which gives one last empty piece that is skipped. For
    // "a|b" the pieces start at 0 and 2, then `start` becomes 4 and the loop ends.
    while (start <= compiledList.size()) {
        auto end = compiledList.find('|', start);
        if (end == std::string_view::npos) end = compiledList.size();
        auto piece = compiledList.substr(start, end - start);
        if (!piece.empty())
            if (auto endpoint = withURL(piece)) list.push_back(std::move(endpoint));
        start = end + 1;
    }
    auto& shared = endpointList();
    // The text is parsed before the lock is taken, so readers see either the old list or the
    // complete new one.
    std::lock_guard guard(shared.lock);
    shared.list = std::move(list);
    shared.current = shared.list.empty() ? nullptr : shared.list.front();
}

std::optional<net::URL> BackendURL::currentURL() {
    auto& shared = endpointList();
    std::lock_guard guard(shared.lock);
    if (!shared.current) return std::nullopt;
    return shared.current->url_;
}

std::string BackendURL::origin(const net::URL& url) {
    // A host containing ":" is an IPv6 address and needs brackets, or its end could not be told
    // from the port: "::1" with port 8080 gives "[::1]:8080".
    std::string host = url.host().find(':') != std::string::npos ? "[" + url.host() + "]" : url.host();
    std::string text = url.scheme() + "://" + host;
    if (auto port = url.port()) text += ":" + std::to_string(*port);
    return text;
}

std::string BackendURL::mediaHost() {
    auto current = currentURL();
    if (!current) return {};
    const std::string backend = origin(*current);
    auto& settings = base::Settings::shared();
    std::string host = settings.string("mediaHost");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) return backend;
    // Both sides are reduced to their origin, so a differing path does not keep an endpoint from
    // matching.
    for (const auto& piece : settings.stringList("backendURLs"))
        if (auto endpoint = withURL(piece); endpoint && origin(endpoint->url()) == backend) return host;
    return backend;
}

bool BackendURL::countConnectionErrorWithURL(const net::URL& url) {
    auto& shared = endpointList();
    {
        std::lock_guard guard(shared.lock);
        // A late failure of a request sent to a former endpoint with another host must not count
        // against the new one.
        if (!shared.current || url.host().empty() || url.host() != shared.current->host()) return false;
        if (!shared.current->countConnectionError()) return false;
        if (shared.list.size() < 2) return false;
        auto at = std::find(shared.list.begin(), shared.list.end(), shared.current);
        // With A, B and C in the list, B follows A and A follows C.
        auto next = (at == shared.list.end() || std::next(at) == shared.list.end()) ? shared.list.begin()
                                                                                    : std::next(at);
        shared.current = *next;
        // The endpoint may still carry four failures from an earlier turn; without the reset its
        // next single failure would switch again.
        shared.current->errorCount_ = 0;
        base::Log::info("Switching to backend %s.", shared.current->url_.absoluteString().c_str());
        std::fflush(stdout);
    }
    // The sign-in is requested after the switch is complete and the lock released, so that the sign-in may
    // read the current endpoint on this thread.
    Session::current().requestLogin(LoginReason::EndpointSwitch);
    return true;
}

std::vector<std::shared_ptr<BackendURL>> BackendURL::endpoints() {
    auto& shared = endpointList();
    std::lock_guard guard(shared.lock);
    return shared.list;
}

}  // namespace murvel
