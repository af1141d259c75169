/*
 * Reads the position from the shared user location at each call, so location() follows the device
 * without being told of its moves.
 */
#include "model/CurrentLocationToken.h"

#include "base/Bundle.h"

namespace murvel {

namespace {
constexpr const char* PresentLocationKey = "Your Present Location";
}

CurrentLocationToken::CurrentLocationToken(std::shared_ptr<device::UserLocation> userLocation)
    : userLocation_(std::move(userLocation)) {
    setDisplayValue(base::Bundle::main().localizedString(PresentLocationKey));
}

std::optional<std::string> CurrentLocationToken::displayValue() const {
    return base::Bundle::main().localizedString(PresentLocationKey);
}

std::optional<device::Location> CurrentLocationToken::location() const {
    // Empty both without a user location and while the one set has no position.
    return userLocation_ ? userLocation_->location() : std::nullopt;
}

}  // namespace murvel
