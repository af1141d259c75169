#include "model/LocationToken.h"

namespace murvel {

LocationToken::LocationToken() {
    setDeetType("location");
}

LocationToken::LocationToken(const device::Placemark& placemark) : LocationToken() {
    // The postal form without the country, one line: every line break becomes ", ".
    std::string display;
    for (char c : placemark.postalAddress(false)) {
        if (c == '\n')
            display += ", ";
        else
            display += c;
    }
    setDisplayValue(std::move(display));
    location_ = placemark.location;
}

void LocationToken::requestLocationWithCompletion(LocationHandler handler) const {
    if (handler) handler(location());
}

}  // namespace murvel
