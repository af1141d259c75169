// A locale by its ICU/BCP-47 identifier ("en_US", "sv_SE", "en_US_POSIX").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Locale {
public:
    Locale() : Locale(current()) {}
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    // The device's locale (from the environment), unless a test or setting replaced it with setCurrent().
    static Locale current();
    static void setCurrent(std::optional<Locale> locale);  // nullopt returns to the device's locale
    // The fixed locale for machine-readable dates and numbers.
    static Locale posix() { return Locale("en_US_POSIX"); }

    const std::string& identifier() const { return identifier_; }

    // Every ISO 3166 two-letter country code the platform knows, in ICU's order.
    static std::vector<std::string> isoCountryCodes();
    // The country's name in this locale; nothing when the code is no two-letter code or the locale has no
    // name for it (ICU then answers the code itself).
    std::optional<std::string> displayNameForCountryCode(std::string_view countryCode) const;
    bool operator==(const Locale&) const = default;

private:
    std::string identifier_;
};

}  // namespace base
