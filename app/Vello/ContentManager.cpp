/*
 * Answers requests for content from a cache folder, or else from one shared fetch per digest.
 * request() checks the digest and looks for a file, startOrJoin() registers the completion and
 * starts a retriever if none runs, and fetchEnded() writes the file and serves the waiters. The
 * running retrievers, their observations and the waiting completions change together under the
 * lock of `fetches_`. Retrievers are started and completions called outside that lock.
 */
#include "Vello/ContentManager.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/SharedSelf.h"

namespace murvel {

ContentManager& ContentManager::manager() {
    static std::shared_ptr<ContentManager> shared = make();
    return *shared;
}

// The store has to be owned by a shared_ptr, since request() and startOrJoin() take weak
// references to it for their callbacks.
std::shared_ptr<ContentManager> ContentManager::make() {
    auto store = std::make_shared<ContentManager>(Private{});
    store->schedulePurge();
    return store;
}

ContentManager::~ContentManager() = default;

std::filesystem::path ContentManager::cacheURL() {
    return base::AppPaths::caches() / "content";
}

void ContentManager::schedulePurge() {
    // The purge works on the folder alone and captures no store, so it runs even when the store
    // that scheduled it has gone.
    base::DispatchQueue::global()->asyncAfter(PurgeDelay, [] { purgeCache(); });
}

void ContentManager::purgeCache() {
    const auto folder = cacheURL();
    const double now = base::Clock::current().now();
    for (const auto& entry : base::Files::listDirectory(folder)) {
        if (entry.isDirectory) continue;
        // The age counts from the access time that cache hits and fresh writes set explicitly. A
        // file read exactly 604800 seconds ago stays; one second more and it goes.
        if (now - entry.accessTime > MaximumUnreadAge) base::Files::removeFile(folder / entry.name);
    }
}

void ContentManager::removeAllCachedContent() {
    const auto folder = cacheURL();
    for (const auto& entry : base::Files::listDirectory(folder)) {
        if (!entry.isDirectory) base::Files::removeFile(folder / entry.name);
    }
}

void ContentManager::requestContentWithURL(const net::URL& url, const std::string& digest,
                                           Completion completion) {
    request(url, digest, std::move(completion));
}

void ContentManager::requestContentWithDigest(const std::string& digest, Completion completion) {
    request(std::nullopt, digest, std::move(completion));
}

void ContentManager::requestContentWithEitherURL(const std::optional<net::URL>& url,
                                                 const std::string& digest, Completion completion) {
    request(url, digest, std::move(completion));
}

void ContentManager::request(std::optional<net::URL> url, const std::string& digest, Completion completion) {
    // Calling an empty std::function throws, so a missing completion becomes one that does nothing
    // and later steps can call it unchecked.
    if (!completion) completion = [](const std::optional<base::Data>&) {};
    // A link that came with a record is used only when it is https; otherwise the store asks for a fresh one.
    if (url && !ContentRetriever::isFetchableLink(*url)) url.reset();
    // The digest names a file: anything but a well-formed digest is refused before any file is touched.
    if (!ContentRetriever::isValidDigest(digest)) {
        // Even a refusal is answered through the queue, so it takes the same asynchronous way as a
        // cache hit.
        base::DispatchQueue::global()->async(
            [completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    const auto file = cacheURL() / digest;
    if (base::Files::fileExists(file) && !base::Files::isDirectory(file)) {
        // The store is held weakly while the read waits in the queue. A successful read needs no
        // store; only the fallback to a new fetch does, and without a store the caller is still
        // answered, with nothing.
        auto weak = base::weakSelf(this);
        base::DispatchQueue::global()->async(
            [weak, file, url, digest, completion = std::move(completion)]() mutable {
                if (auto data = base::Files::readFile(file)) {
                    base::Files::setAccessTime(file, base::Clock::current().now());
                    completion(data);
                    return;
                }
                // Removed (purged) or unreadable since it was seen: fetch it again.
                if (auto self = weak.lock())
                    self->startOrJoin(url, digest, std::move(completion));
                else
                    completion(std::nullopt);
            });
        return;
    }
    startOrJoin(url, digest, std::move(completion));
}

void ContentManager::startOrJoin(const std::optional<net::URL>& url, const std::string& digest,
                                 Completion completion) {
    auto weak = base::weakSelf(this);
    auto started = fetches_.with([&](Fetches& fetches) -> std::shared_ptr<ContentRetriever> {
        // Registering the completion and looking for a running fetch happen under one lock, the
        // same one fetchEnded() takes to collect its waiters. A completion therefore either is
        // collected by the running fetch or finds none and starts its own; it cannot be left
        // behind between the two.
        fetches.completions.push_back({digest, std::move(completion)});
        if (fetches.retrievers.count(digest)) return nullptr;  // joins the running fetch; its URL is not used
        auto retriever = std::make_shared<ContentRetriever>(url.value_or(net::URL()), digest);
        fetches.retrievers[digest] = retriever;
        std::weak_ptr<ContentRetriever> weakRetriever = retriever;
        // The observation is in place before the fetch starts, so an immediate end is noticed too.
        // Both captures are weak, so the callback itself keeps neither the store nor the retriever
        // alive.
        fetches.observations[digest] = retriever->observe("data", [weak, weakRetriever] {
            auto self = weak.lock();
            auto retriever = weakRetriever.lock();
            if (self && retriever) self->fetchEnded(retriever);
        });
        return retriever;
    });
    if (!started) return;
    // Started outside the lock: a fetch that ends at once (a refused URL) takes the lock to end.
    if (url && !url->absoluteString().empty())
        started->fetch();
    else
        started->fetchWithDigest();
}

// The file is written before the retriever is taken off the map. A request arriving in between
// finds the file or joins this fetch; in the reverse order it could find neither and download the
// object again.
void ContentManager::fetchEnded(const std::shared_ptr<ContentRetriever>& retriever) {
    const auto data = retriever->data();
    if (data) {
        const auto folder = cacheURL();
        if (base::Files::createDirectories(folder, 0700)) {
            const auto file = folder / retriever->digest();
            // A failed write costs only the cache entry: the waiters below are served from memory.
            if (base::Files::writeFileAtomically(file, *data, 0600))
                base::Files::setAccessTime(file, base::Clock::current().now());
        }
    }
    std::vector<ContentCompletion> ready;
    // Declared outside the locked block, so the subscription is released after the lock is.
    base::Subscription observation;
    bool current = fetches_.with([&](Fetches& fetches) {
        auto it = fetches.retrievers.find(retriever->digest());
        // Only the retriever still registered for the digest may serve its waiters. A repeated
        // notification finds no entry, or a newer fetch, and leaves the completions alone.
        if (it == fetches.retrievers.end() || it->second != retriever) return false;
        fetches.retrievers.erase(it);
        if (auto o = fetches.observations.find(retriever->digest()); o != fetches.observations.end()) {
            observation = std::move(o->second);
            fetches.observations.erase(o);
        }
        std::vector<ContentCompletion> waiting;
        // Splits the waiters and keeps their order: with completions for A, B, A, the end of A
        // makes both A entries ready and B goes on waiting.
        for (auto& c : fetches.completions)
            (c.digest == retriever->digest() ? ready : waiting).push_back(std::move(c));
        fetches.completions = std::move(waiting);
        return true;
    });
    if (!current) return;
    // With the lock released, a completion may itself request further content from this store.
    for (auto& c : ready) c.completion(data);
}

std::size_t ContentManager::runningFetchCount() const {
    return fetches_.with([](const Fetches& fetches) { return fetches.retrievers.size(); });
}

}  // namespace murvel
