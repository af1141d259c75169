#include "support/LoopbackOnlyTransport.h"

#include <atomic>

#include "base/Error.h"

namespace support {

namespace {
// The tasks failed here are numbered apart from the network transport's.
constexpr net::Transport::TaskId kRefusedTaskBase = net::Transport::TaskId(1) << 62;
std::atomic<net::Transport::TaskId> nextRefused{kRefusedTaskBase};

// URL::host() is lower-case, an IPv6 address without its brackets.
bool isLoopbackHost(std::string_view host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}
}  // namespace

net::Transport::TaskId LoopbackOnlyTransport::send(net::Request request, net::Completion completion) {
    if (isLoopbackHost(request.url.host())) return network()->send(std::move(request), std::move(completion));
    completion(net::Result::failure(base::Error::url(
        base::Error::NotConnectedToInternet, "Tests reach no host but this machine: " + request.url.host())));
    return nextRefused++;
}

void LoopbackOnlyTransport::cancel(TaskId task) {
    if (task < kRefusedTaskBase) network()->cancel(task);
}

void LoopbackOnlyTransport::installAsDefault() {
    setDefault(std::make_shared<LoopbackOnlyTransport>());
}

}  // namespace support
