/*
 * Works out which permissions the enabled providers lack, as a set of bits, and turns that set
 * into a help text or a badge. The authorizations come from a replaceable source function, the
 * only state shared here, guarded by sourceLock. allProblemsDetected combines them with the
 * provider switches; postBadge narrows its result to the watched bits and posts a notification,
 * while warningText takes such a set and explains one problem from it.
 */
#include "Providers/PermissionDetector.h"

#include <cstdio>
#include <mutex>

#include "Providers/ProvidersManager.h"
#include "base/NotificationCenter.h"

namespace murvel {

namespace {

using device::AuthorizationStatus;

std::mutex sourceLock;
// Created on first use. Hold sourceLock while reading or replacing the function.
std::function<PermissionDetector::Authorizations()>& sourceSlot() {
    static std::function<PermissionDetector::Authorizations()> source;
    return source;
}

// The bits of one kind: `low` when refused, `low | high` when restricted.
unsigned bitsFor(AuthorizationStatus status, unsigned low, unsigned high, bool whenInUseRefuses = false) {
    if (status == AuthorizationStatus::Restricted) return low | high;
    if (status == AuthorizationStatus::Denied) return low;
    if (whenInUseRefuses && status == AuthorizationStatus::AuthorizedWhenInUse) return low;
    return 0;
}

}  // namespace

void PermissionDetector::setAuthorizationSource(std::function<Authorizations()> source) {
    std::lock_guard guard(sourceLock);
    sourceSlot() = std::move(source);
}

unsigned PermissionDetector::allProblemsDetected() {
    std::function<Authorizations()> source;
    {
        // The function is copied under the lock and called after its release, so a source that
        // itself calls setAuthorizationSource does not deadlock.
        std::lock_guard guard(sourceLock);
        source = sourceSlot();
    }
    return allProblemsDetected(source ? source() : Authorizations{});
}

unsigned PermissionDetector::allProblemsDetected(const Authorizations& a) {
    // Needed because location is examined below even when its provider is off; with nothing
    // enabled, that would still report a problem.
    if (ProvidersManager::numberOfActiveProvidersEnabled() == 0) return 0;
    using Kind = ProvidersManager::ActiveKind;
    // Access only while in use counts as refused for location: it gives 1 with the locations
    // provider on and 256 with it off. Restricted gives 17 or 768.
    unsigned problems = ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Locations)
                            ? bitsFor(a.location, 1, 16, true)
                            : bitsFor(a.location, 256, 512, true);
    if (ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Calendars))
        problems |= bitsFor(a.calendars, 8, 128);
    if (ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Photos)) problems |= bitsFor(a.photos, 4, 64);
    if (ProvidersManager::isActiveProviderWithTypeEnabled(Kind::Contacts))
        problems |= bitsFor(a.contacts, 2, 32);
    return problems;
}

std::string PermissionDetector::warningText(unsigned p) {
    auto restricted = [](const char* app) {
        return std::string("You have turned on the ") + app +
               " app, but Murvel does not have permission to access this data. Please have this restriction "
               "removed "
               "or turn off the " +
               app + " apps to resolve this problem.";
    };
    auto refused = [](const char* app, const char* setting) {
        return std::string("You have turned on the ") + app +
               " app, but Murvel does not have permission to access this data.\n\nIn Murvel's system "
               "settings "
               "choose:\n" +
               setting + ".\n\nYou can also turn off the " + app + " app to resolve this problem.";
    };
    const std::string schedule =
        "Murvel collects your data in the background, scheduled by the system location service. For this to "
        "work "
        "properly you need to allow access to it when Murvel is in the background. ";
    // The background schedule is explained before any single kind. Both bits mean restricted, so
    // this test must precede the one for 256 alone.
    if ((p & 256) && (p & 512))
        return schedule +
               "Unfortunately your location service is restricted. Please have this restriction removed or "
               "turn off all apps in the first section to resolve this problem.";
    if (p & 256)
        return schedule +
               "\n\nIn Murvel's system settings choose:\nLocation > ALWAYS.\n\nYou can also turn off all "
               "apps in the first section to resolve this problem.";
    struct Kind {
        unsigned low, high;
        const char* app;
        const char* setting;
    };
    static const Kind kinds[] = {{1, 16, "locations", "Location > ALWAYS"},
                                 {4, 64, "images", "Photos > Read & write"},
                                 {2, 32, "contacts", "Contacts > On"},
                                 {8, 128, "calendars", "Calendars > On"}};
    // The first kind in table order whose low bit is set decides the text: 12 (4 and 8) explains
    // images, and 136 (8 and 128) says calendars are restricted. A high bit without its low bit
    // matches nothing.
    for (const auto& kind : kinds) {
        if (!(p & kind.low)) continue;
        return (p & kind.high) ? restricted(kind.app) : refused(kind.app, kind.setting);
    }
    return "Sorry, no help available.\nPlease contact Murvel.";
}

// The mask is written in hexadecimal, so 17 ends the name in "-11" and each mask has its own
// badge.
std::string PermissionDetector::badgeName(unsigned watchProblems) {
    char name[48];
    std::snprintf(name, sizeof name, "PermissionDetectorBadge-%lx",
                  static_cast<unsigned long>(watchProblems));
    return name;
}

// The notification is posted with count 0 as well, so observers also learn that a problem is gone.
// Bits outside the mask do not matter: a mask of 17 ignores refused photos (4).
bool PermissionDetector::postBadge(unsigned watchProblems) {
    const bool shows = (allProblemsDetected() & watchProblems) != 0;
    base::NotificationCenter::defaultCenter().post(
        UpdateBurgerBadgeNotification, nullptr,
        base::Dictionary{{"badgeName", badgeName(watchProblems)}, {"badgeCount", shows ? 1 : 0}});
    return shows;
}

}  // namespace murvel
