// The person's answer for one of the device's stores (contacts, calendars, photos, location).
#pragma once

#include <functional>

namespace device {

enum class AuthorizationStatus {
    NotDetermined,  // never asked; on this build: the store's folder setting is empty
    Restricted,
    Denied,
    Authorized,           // for location: authorized always
    AuthorizedWhenInUse,  // location only
};

// The access request's answer: true when granted. Runs once.
using AccessCompletion = std::function<void(bool granted)>;

}  // namespace device
