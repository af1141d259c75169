/*
 * Guards a tracking flag and an identifier with one mutex, in a single shared object created on
 * first use.
 */
#include "device/AdvertisingIdentifierManager.h"

namespace device {

AdvertisingIdentifierManager& AdvertisingIdentifierManager::shared() {
    static AdvertisingIdentifierManager manager;
    return manager;
}

bool AdvertisingIdentifierManager::isAdvertisingTrackingEnabled() const {
    std::lock_guard guard(lock_);
    return trackingEnabled_;
}

// Returns a copy, so the caller's string is unaffected by later setters.
std::string AdvertisingIdentifierManager::advertisingIdentifier() const {
    std::lock_guard guard(lock_);
    return identifier_;
}

void AdvertisingIdentifierManager::setAdvertisingTrackingEnabled(bool enabled) {
    std::lock_guard guard(lock_);
    trackingEnabled_ = enabled;
}

void AdvertisingIdentifierManager::setAdvertisingIdentifier(std::string identifier) {
    std::lock_guard guard(lock_);
    identifier_ = std::move(identifier);
}

// Writes the fields directly because the setters would lock the non-recursive mutex again.
void AdvertisingIdentifierManager::reset() {
    std::lock_guard guard(lock_);
    trackingEnabled_ = false;
    identifier_ = ZeroIdentifier;
}

}  // namespace device
