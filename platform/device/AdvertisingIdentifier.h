// The advertising identifier and whether the person allows tracking with it, in the manner of the phone's
// advertising-identifier manager. A desktop has no such identifier: tracking answers "not allowed" and the
// identifier is the all-zero UUID, unless a test sets them.
#pragma once

#include <string>

namespace device {

class AdvertisingIdentifier {
public:
    static bool isAdvertisingTrackingEnabled();
    static std::string advertisingIdentifier();

    // Tests: the answers to give; reset to "not allowed" and the zero identifier.
    static void setForTesting(bool trackingEnabled, std::string identifier);
    static void resetForTesting();
};

}  // namespace device
