// The default transport of the application's test programs: a request to this machine goes out through the
// network transport, one to any other host fails at once as unreachable. So no test reaches past the
// loopback, and a request that a test leaves behind (a singleton's retriever made before any fake was
// installed) fails inside that test, not seconds later in whichever test runs when the name lookup gives up.
#pragma once

#include "net/Transport.h"

namespace support {

class LoopbackOnlyTransport : public net::Transport {
public:
    TaskId send(net::Request request, net::Completion completion) override;
    void cancel(TaskId task) override;

    // Makes a LoopbackOnlyTransport the process's default transport (FakeTransport installations restore it).
    static void installAsDefault();
};

}  // namespace support
