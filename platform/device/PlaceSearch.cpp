/*
 * Passes place lookups to one shared backend, created on first use, and brings answers back on the
 * main queue, at most one per request. backend() returns a shared pointer, so replacing the
 * backend does not destroy one whose method is still running.
 */
#include "device/PlaceSearch.h"

#include <atomic>
#include <mutex>

#include "base/DispatchQueue.h"
#include "device/DesktopPlaceSearch.h"

namespace device {

namespace {

std::mutex backendLock;
std::shared_ptr<PlaceSearch::Backend> currentBackend;

// Wraps a handler so that it runs once, on the main queue.
template <class... Args>
std::function<void(Args...)> onceOnMain(std::function<void(Args...)> handler) {
    auto shared = std::make_shared<std::function<void(Args...)>>(std::move(handler));
    // The flag is shared because std::function can be copied, and the copies must count as one
    // handler.
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [shared, called](Args... args) {
        // The exchange lets a single caller through even when two threads answer together.
        if (called->exchange(true) || !*shared) return;
        base::DispatchQueue::main()->async([shared, args...]() mutable { (*shared)(std::move(args)...); });
    };
}

}  // namespace

std::shared_ptr<PlaceSearch::Backend> PlaceSearch::backend() {
    std::lock_guard guard(backendLock);
    if (!currentBackend) currentBackend = std::make_shared<DesktopPlaceSearch>();
    return currentBackend;
}

void PlaceSearch::setBackend(std::shared_ptr<Backend> backend) {
    std::lock_guard guard(backendLock);
    currentBackend = std::move(backend);
}

void PlaceSearch::completions(const std::string& fragment, CompletionsHandler handler) {
    backend()->completions(fragment, onceOnMain(std::move(handler)));
}

void PlaceSearch::search(const LocalSearchCompletion& completion, SearchHandler handler) {
    backend()->search(completion, onceOnMain(std::move(handler)));
}

}  // namespace device
