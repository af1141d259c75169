// The advertising identifier and whether the person allows ad tracking. A desktop has neither, so this is a
// stand-in: tracking is not allowed and the identifier is all zeros until someone (a test) sets them.
// Thread-safe.
#pragma once

#include <mutex>
#include <string>

namespace device {

class AdvertisingIdentifierManager {
public:
    static constexpr const char* ZeroIdentifier = "00000000-0000-0000-0000-000000000000";

    static AdvertisingIdentifierManager& shared();

    bool isAdvertisingTrackingEnabled() const;
    // The identifier as an upper-case UUID text.
    std::string advertisingIdentifier() const;

    void setAdvertisingTrackingEnabled(bool enabled);
    void setAdvertisingIdentifier(std::string identifier);
    // Back to not allowed and the zero identifier.
    void reset();

private:
    mutable std::mutex lock_;
    bool trackingEnabled_ = false;
    std::string identifier_ = ZeroIdentifier;
};

}  // namespace device
