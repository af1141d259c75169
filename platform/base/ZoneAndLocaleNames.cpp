/*
 * Asks ICU for time-zone names and locale display names and converts its strings to UTF-8 for the
 * callers. Both functions have a fallback when ICU gives nothing: the zone list still holds "UTC",
 * and a locale is shown by its identifier.
 */
#include "base/ZoneAndLocaleNames.h"

#include <memory>

#include "base/IcuBridge.h"

namespace base {

const std::vector<std::string>& knownTimeZoneNames() {
    // Built once, on the first call; later calls return a reference to the same list.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(
            UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
        if (U_SUCCESS(status) && ids) {
            while (const icu::UnicodeString* id = ids->snext(status)) {
                // A failure midway ends the loop but keeps the names read so far.
                if (U_FAILURE(status)) break;
                out.push_back(icu_bridge::utf8(*id));
            }
        }
        // UTC is no location, but every system lists it.
        out.push_back("UTC");
        return out;
    }();
    return names;
}

std::string localeDisplayName(const std::string& identifier, const Locale& shownIn) {
    if (identifier.empty()) return identifier;
    const icu::Locale shown = icu::Locale::createCanonical(identifier.c_str());
    if (shown.isBogus()) return identifier;
    icu::UnicodeString name;
    shown.getDisplayName(icu_bridge::locale(shownIn), name);
    std::string out = icu_bridge::utf8(name);
    return out.empty() ? identifier : out;
}

}  // namespace base
