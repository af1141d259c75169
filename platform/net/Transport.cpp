#include "net/Transport.h"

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
    // Made on first use and never destroyed: its thread may still be running when the process exits.
    static std::shared_ptr<Transport>* instance = new std::shared_ptr<Transport>(std::make_shared<CurlTransport>());
    return *instance;
}

Transport::TaskId Transport::nextTaskId() {
    static std::atomic<TaskId> next{1};
    return next++;
}

}  // namespace net
