/*
 * Keeps one process-wide pair of answers, the tracking flag and the identifier, behind a mutex
 * that each access takes.
 */
#include "device/AdvertisingIdentifier.h"

#include <mutex>

namespace device {

namespace {

constexpr const char* ZeroIdentifier = "00000000-0000-0000-0000-000000000000";

struct AdvertisingState {
    std::mutex lock;
    bool trackingEnabled = false;
    std::string identifier = ZeroIdentifier;
};

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of other files.
AdvertisingState& advertisingState() {
    static AdvertisingState state;
    return state;
}

}  // namespace

bool AdvertisingIdentifier::isAdvertisingTrackingEnabled() {
    auto& s = advertisingState();
    std::lock_guard guard(s.lock);
    return s.trackingEnabled;
}

std::string AdvertisingIdentifier::advertisingIdentifier() {
    auto& s = advertisingState();
    std::lock_guard guard(s.lock);
    return s.identifier;
}

// Both values change under one lock, though a reader fetching them in two calls can still see a
// change in between.
void AdvertisingIdentifier::setForTesting(bool trackingEnabled, std::string identifier) {
    auto& s = advertisingState();
    std::lock_guard guard(s.lock);
    s.trackingEnabled = trackingEnabled;
    s.identifier = std::move(identifier);
}

void AdvertisingIdentifier::resetForTesting() { setForTesting(false, ZeroIdentifier); }

}  // namespace device
