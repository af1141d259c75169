// Names the settings offer to choose from, backed by ICU: every time-zone name the system knows, and the
// display name of a locale identifier as written in another locale.
#pragma once

#include <string>
#include <vector>

#include "base/Locale.h"

namespace base {

// The canonical location zones of ICU's copy of the zoneinfo data, in ICU's order, then "UTC".
const std::vector<std::string>& knownTimeZoneNames();

// The name of the locale `identifier` written in `shownIn` ("Swedish (Sweden)", "svenska (Sverige)"); the
// identifier itself when ICU has no name for it.
std::string localeDisplayName(const std::string& identifier, const Locale& shownIn);

}  // namespace base
