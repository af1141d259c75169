// The backend endpoints: the list of base URLs the build knows, the one in use, and a failure count for each.
//
// Every request resolves its path against `currentURL()`. Failed requests count against the current endpoint;
// on its fourth counted failure, when two or more endpoints are configured, the process moves to the next one
// for good (after the last, the first), sets that one's count to 0 and signs in again there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/URL.h"

namespace murvel {

class BackendURL {
public:
    explicit BackendURL(net::URL url) : url_(std::move(url)) {}
    // nullptr when the text is not an absolute URL.
    static std::shared_ptr<BackendURL> withURL(std::string_view text);

    std::string host() const { return url_.host(); }
    const net::URL& url() const { return url_; }
    std::int64_t errorCount() const { return errorCount_; }
    // Adds one failure, writes "Backend %s has failed %ld times." and answers whether the count is above 3.
    // Callers hold the list's lock.
    bool countConnectionError();
    std::string description() const;

    // Builds the list from the build's endpoint text (base URLs separated by "|"; empty pieces and pieces
    // that are not URLs are skipped). The first entry becomes current. Called once at start; tests call it
    // to set up their endpoints.
    static void load(std::string_view compiledList);
    // The base URL of the current endpoint; nothing when the list is empty.
    static std::optional<net::URL> currentURL();
    // Counts a failure of a request sent to `url` against the current endpoint (only when the hosts agree)
    // and switches endpoints when due. True when it switched.
    static bool countConnectionErrorWithURL(const net::URL& url);
    // Where media (videos) are fetched from, without a trailing "/": the settings' "mediaHost" while the
    // current endpoint is one the settings' "backendURLs" name, else (a backend chosen at start, or no media
    // host set) the current endpoint's own scheme, host and port. Empty when there is no endpoint.
    static std::string mediaHost();
    // "scheme://host[:port]" of a URL.
    static std::string origin(const net::URL& url);
    // The endpoints in list order (for inspection).
    static std::vector<std::shared_ptr<BackendURL>> endpoints();

private:
    std::int64_t errorCount_ = 0;
    net::URL url_;
};

}  // namespace murvel
