// The device the application runs on.
//
// identifierForVendor(): a UUID text (upper case, 8-4-4-4-12) that names this installation to the maker's
// services. On a desktop it is made on first use and kept in AppPaths::appData()/"identifierForVendor"
// (mode 0600). Like the phone's, it may be unavailable (the file cannot be read or made): then nothing.
#pragma once

#include <optional>
#include <string>

namespace device {

class Device {
public:
    static std::optional<std::string> identifierForVendor();

    // Tests: answer `identifier` (nothing: no identifier available) instead; reset to the real one.
    static void setIdentifierForVendorForTesting(std::optional<std::string> identifier);
    static void resetIdentifierForVendorForTesting();
};

}  // namespace device
