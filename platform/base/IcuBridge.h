// Internal glue between our types and ICU's, for the ICU-backed sources of this library only.
#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/Date.h"
#include "base/Locale.h"
#include "base/TimeZone.h"

namespace base::icu_bridge {

// The explicit length means the view needs no terminating NUL; ICU counts in int32_t, so it must
// stay below 2^31 bytes.
inline icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// UDate is a double of milliseconds, so fractions survive: 1.5 seconds becomes 1500.
inline UDate udate(Date date) {
    return date.timeIntervalSince1970() * 1000.0;
}
inline Date fromUDate(UDate ms) {
    return Date(ms / 1000.0);
}

inline icu::Locale locale(const Locale& locale) {
    return icu::Locale::createCanonical(locale.identifier().c_str());
}

// ICU hands ownership to the caller. An unknown name yields its "Etc/Unknown" zone, which behaves
// as GMT, rather than null.
inline std::unique_ptr<icu::TimeZone> timeZone(const TimeZone& zone) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(zone.name())));
}

}  // namespace base::icu_bridge
