// The sign-ins to connected services (Google, Microsoft, Spotify, Facebook, Instagram, mail and iCloud
// accounts): each posts the service's credentials for the signed-in user.
#pragma once

#include "base/Value.h"

namespace murvel {

class ServiceSignInController {
public:
    // The integer values of the keys (0 for a key that is no number).
    static base::Array stringKeysToNumberArray(const base::Dictionary& dictionary);
};

}  // namespace murvel
