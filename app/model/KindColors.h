// The colours of the archive's kinds, as the model hands them out: a record's colour by its category, the
// colour of a filter by its operation, a person's colour and a notice's. HTML hex texts (see HTMLColor); the
// screens take these through ui/Theme.h, which holds every other colour of the interface. The texts are given
// as they are (the filter colours answer their texts unchanged, case included).
#pragma once

namespace murvel::KindColors {

// A record's colour by its category (Dent::defaultColor) and a person's (PeopleCellData::defaultColor).
inline constexpr const char* message = "D53668";
inline constexpr const char* document = "54BBB6";
inline constexpr const char* media = "993B9B";
inline constexpr const char* event = "EA5B1D";
inline constexpr const char* contact = "7CB93C";
inline constexpr const char* person = "7cb93c";

// A filter's colour by its operation (DentFilter::filterHTMLColor).
inline constexpr const char* filterMessage = "C91F55";
inline constexpr const char* filterDocument = "47B0A8";
inline constexpr const char* filterMedia = "86238A";
inline constexpr const char* filterEvent = "E44518";
inline constexpr const char* filterContact = "6BAF2E";
inline constexpr const char* filterPlace = "F4BA38";  // an area, and an "or"
inline constexpr const char* filterPerson = "7CB93C";
inline constexpr const char* filterTokens = "1E5578";
inline constexpr const char* filterSources = "962c97";
inline constexpr const char* filterOther = "36314C";  // a period, other category lists, anything else

// A notice strip's colour unless the notice sets its own.
inline constexpr const char* notice = "474258";

}  // namespace murvel::KindColors
