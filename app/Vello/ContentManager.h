// The content store: delivers the decrypted bytes of a record's stored object (a mail body, a photo, a
// thumbnail, a picture of a person, a provider icon) by the object's digest.
//
// Each object is downloaded once however many callers ask for it at the same time, decrypted with the key its
// digest carries, and kept in the cache folder "content" under the Caches folder, one file per digest (folder
// 0700, files 0600). Later requests are answered from that file, whose access time is set at each read (many
// mounts do not keep access times); files not read for 7 days are removed by a purge 60 s after the store
// starts.
//
// Every completion is called exactly once, never on the main thread: a hit (and a refused digest) on the
// global queue, a miss on the HTTP callback queue that delivered the download. Screens take the content with
// deliverContentOnMain(): decoded where it arrives, the decoded value handed over on the main queue. A digest
// that is not 64 bytes in URL-safe base64 is refused before any file is touched. A fetch that fails completes
// its waiters with nothing and frees the digest, so a later request tries again.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/ContentRetriever.h"
#include "base/DispatchQueue.h"
#include "base/Subscription.h"
#include "base/Synchronized.h"
#include "base/Value.h"
#include "net/URL.h"

namespace murvel {

class ContentManager : public std::enable_shared_from_this<ContentManager> {
    struct Private {};

public:
    using Completion = std::function<void(const std::optional<base::Data>& data)>;

    static constexpr double PurgeDelay = 60;
    static constexpr double MaximumUnreadAge = 604800;  // 7 days

    static ContentManager& manager();
    // A store of its own (tests, benchmarks); it schedules its purge like the shared one.
    static std::shared_ptr<ContentManager> make();
    explicit ContentManager(Private) {}
    ~ContentManager();

    // The URL is used only when neither a cached file nor a running fetch exists for the digest.
    void requestContentWithURL(const net::URL& url, const std::string& digest, Completion completion);
    // The same, for callers without a URL: a download URL is asked of the backend first.
    void requestContentWithDigest(const std::string& digest, Completion completion);
    void requestContentWithEitherURL(const std::optional<net::URL>& url, const std::string& digest,
                                     Completion completion);

    // The content turned into a value where it arrives (`decode(const std::optional<base::Data>&)`, or on
    // `decodeQueue` when one is given, for decoding too long to hold up other downloads), and the value
    // handed to `handler(Owner&, Value)` on the main queue while the owner (held weakly) exists. Nothing is
    // decoded for an owner that has gone.
    template <class OwnerPtr, class Decode, class Handler>
    void deliverContentOnMain(const std::optional<net::URL>& url, const std::string& digest,
                              const OwnerPtr& owner, Decode decode, Handler handler,
                              std::shared_ptr<base::DispatchQueue> decodeQueue = nullptr) {
        requestContentWithEitherURL(
            url, digest, decodedOnMain(owner, std::move(decode), std::move(handler), std::move(decodeQueue)));
    }

    // The cache folder (not made by this call).
    static std::filesystem::path cacheURL();
    // Removes cache files whose last read lies more than 7 days back; subfolders are left alone.
    static void purgeCache();
    // Removes every cache file (the account that owned the content has left); subfolders are left alone.
    static void removeAllCachedContent();

    // Digests with a fetch running (tests).
    std::size_t runningFetchCount() const;

private:
    struct ContentCompletion {
        std::string digest;
        Completion completion;
    };

    void request(std::optional<net::URL> url, const std::string& digest, Completion completion);
    void startOrJoin(const std::optional<net::URL>& url, const std::string& digest, Completion completion);
    void fetchEnded(const std::shared_ptr<ContentRetriever>& retriever);
    void schedulePurge();

    // The running fetches by digest, and the completions waiting for them.
    struct Fetches {
        std::map<std::string, std::shared_ptr<ContentRetriever>> retrievers;
        std::map<std::string, base::Subscription> observations;
        std::vector<ContentCompletion> completions;
    };
    base::Synchronized<Fetches> fetches_;
};

}  // namespace murvel
