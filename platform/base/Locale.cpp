/*
 * Answers locale questions from ICU, with a process-wide override in front of the default locale.
 * gOverride is read and written under gMutex, and current() asks again on each call, so
 * setCurrent() affects later calls while Locale objects already made keep their identifier.
 */
#include "base/Locale.h"

#include <unicode/locid.h>

#include <cctype>

#include <mutex>

#include "base/IcuBridge.h"

namespace base {

namespace {
std::mutex gMutex;
std::optional<Locale> gOverride;
}  // namespace

Locale Locale::current() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    return Locale(icu::Locale::getDefault().getName());
}

void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(locale);
}

std::vector<std::string> Locale::isoCountryCodes() {
    std::vector<std::string> codes;
    // ICU ends the list with a null pointer.
    for (const char* const* c = icu::Locale::getISOCountries(); c && *c; ++c) codes.emplace_back(*c);
    return codes;
}

std::optional<std::string> Locale::displayNameForCountryCode(std::string_view countryCode) const {
    if (countryCode.size() != 2) return std::nullopt;
    for (char c : countryCode) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    }
    // Builds a locale with a region but no language: "se" becomes "und_se", then "und_SE", as
    // index 4 is the first character after "und_". The answer "SE" would then count as no name.
    std::string id = "und_" + std::string(countryCode);
    for (std::size_t i = 4; i < id.size(); ++i)
        id[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
    icu::Locale region(id.c_str());
    icu::UnicodeString name;
    region.getDisplayCountry(icu::Locale(identifier_.c_str()), name);
    std::string text = icu_bridge::utf8(name);
    // Without a name ICU gives the code back.
    if (text.empty() || text == id.substr(4)) return std::nullopt;
    return text;
}

}  // namespace base
