// Which permissions are missing for the on-device providers that are switched on, as a set of problem bits:
//   1 / 16 locations on, and location allowed only in use or denied / restricted (restricted sets both),
//   2 / 32 contacts, 4 / 64 photos, 8 / 128 calendars (denied / restricted),
//   256 / 512 locations off, but the schedule's location service not allowed always / restricted.
// A row's "monitor" value is the pair of bits of its kind. The badges of the rows report their count to the
// side-menu button with "UpdateBurgerBadgeNotification".
#pragma once

#include <functional>
#include <string>

#include "device/Authorization.h"

namespace murvel {

class PermissionDetector {
public:
    static constexpr const char* UpdateBurgerBadgeNotification = "UpdateBurgerBadgeNotification";

    struct Authorizations {
        device::AuthorizationStatus location = device::AuthorizationStatus::NotDetermined;
        device::AuthorizationStatus contacts = device::AuthorizationStatus::NotDetermined;
        device::AuthorizationStatus photos = device::AuthorizationStatus::NotDetermined;
        device::AuthorizationStatus calendars = device::AuthorizationStatus::NotDetermined;
    };
    // Where the current authorizations come from (the stores the provider manager owns); installed at start.
    // Unset, every kind counts as not determined.
    static void setAuthorizationSource(std::function<Authorizations()> source);

    // The problems for the switches as they stand in the user defaults.
    static unsigned allProblemsDetected();
    static unsigned allProblemsDetected(const Authorizations& authorizations);
    // The explanation the warning strip shows for the bits.
    static std::string warningText(unsigned problems);
    // "PermissionDetectorBadge-" and the watched bits in lower-case hex.
    static std::string badgeName(unsigned watchProblems);
    // Posts the badge's count (1 when a watched problem is present, else 0); answers whether it shows.
    static bool postBadge(unsigned watchProblems);
};

}  // namespace murvel
