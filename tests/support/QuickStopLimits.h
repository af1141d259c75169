// The limits of a stand-in backend that a test starts in-process. Service::stop() waits for its workers, and a
// worker holds an idle kept-alive connection for the keep-alive time: the application's connections stay open
// to the end of a test, so with the backend's 5 s every stop would wait about that long. One second keeps the
// connections reused as before.
#pragma once

#include "Connections.h"

#include <chrono>

namespace support {

inline backend::ServiceLimits quickStopLimits() {
    backend::ServiceLimits limits;
    limits.keepAliveTimeout = std::chrono::seconds(1);
    return limits;
}

}  // namespace support
