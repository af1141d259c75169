// A country by its ISO 3166 two-letter code, named in the current locale.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murvel {

class Country {
public:
    explicit Country(std::string countryCode);
    static std::shared_ptr<Country> withCountryCode(std::string countryCode) {
        return std::make_shared<Country>(std::move(countryCode));
    }

    const std::string& countryCode() const { return countryCode_; }
    // The name in the current locale; nothing when the locale has none.
    const std::optional<std::string>& name() const { return name_; }
    // Orders by name without regard to case (a country without a name sorts first).
    int compare(const Country& other) const;

    // One country per ISO country code the platform knows, sorted with compare.
    static std::vector<std::shared_ptr<Country>> allCountries();

private:
    std::string countryCode_;
    std::optional<std::string> name_;
};

using CountryPtr = std::shared_ptr<Country>;

}  // namespace murvel
