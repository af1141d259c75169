// Hides the desktop's session bus from the code under test for a scope, so that the desktop stand-ins that
// use it (the music remote) find no player whatever runs on the machine.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace support {

class NoSessionBusScope {
public:
    NoSessionBusScope() {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = address;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~NoSessionBusScope() {
        if (previous_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
    }
    NoSessionBusScope(const NoSessionBusScope&) = delete;
    NoSessionBusScope& operator=(const NoSessionBusScope&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace support
