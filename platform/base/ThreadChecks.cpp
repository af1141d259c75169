/*
 * Holds one process-wide flag, read and written with relaxed ordering because no other data is
 * published through it.
 */
#include "base/ThreadChecks.h"

#include <atomic>

namespace base {

namespace {

#ifdef NDEBUG
std::atomic<bool> checksOn{false};
#else
std::atomic<bool> checksOn{true};
#endif

}  // namespace

bool threadChecksOn() {
    return checksOn.load(std::memory_order_relaxed);
}

void setThreadChecks(bool on) {
    checksOn.store(on, std::memory_order_relaxed);
}

}  // namespace base
