/*
 * Holds the process-wide choice of transport: an override set under a mutex wins, and without one
 * callers share a single libcurl transport made on first demand.
 */
#include "net/Transport.h"

#include "base/Shutdown.h"

#include <atomic>
#include <mutex>

#include "net/CurlTransport.h"

namespace net {

namespace {
std::mutex defaultMutex;
std::shared_ptr<Transport>& overrideTransport() {
    static std::shared_ptr<Transport> transport;
    return transport;
}
}  // namespace

std::shared_ptr<Transport> Transport::defaultTransport() {
    {
        // The block ends the lock before network() is called, so building the libcurl transport
        // does not hold up setDefault().
        std::lock_guard lock(defaultMutex);
        if (overrideTransport()) return overrideTransport();
    }
    return network();
}

void Transport::setDefault(std::shared_ptr<Transport> transport) {
    std::lock_guard lock(defaultMutex);
    overrideTransport() = std::move(transport);
}

std::shared_ptr<Transport> Transport::network() {
    // Made on first use and never destroyed; the process's shutdown ends its thread.
    static std::shared_ptr<Transport>* instance = [] {
        auto curl = std::make_shared<CurlTransport>();
        base::Shutdown::addStep([curl] { curl->shutdown(); });
        return new std::shared_ptr<Transport>(curl);
    }();
    return *instance;
}

Transport::TaskId Transport::nextTaskId() {
    // One counter serves every caller, so ids do not repeat between transports; they start at 1.
    static std::atomic<TaskId> next{1};
    return next++;
}

}  // namespace net
