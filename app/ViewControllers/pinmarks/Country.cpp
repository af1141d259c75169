/*
 * Builds countries whose name is looked up once, on construction, so that sorting works on stored
 * text, and lists the platform's codes in name order.
 */
#include "ViewControllers/pinmarks/Country.h"

#include <algorithm>

#include "base/Locale.h"
#include "base/Text.h"

namespace murvel {

// The lookup uses countryCode_, as the parameter has been moved from by then; this needs
// countryCode_ declared before name_.
Country::Country(std::string countryCode)
    : countryCode_(std::move(countryCode)),
      name_(base::Locale::current().displayNameForCountryCode(countryCode_)) {}

int Country::compare(const Country& other) const {
    return base::compareCaseInsensitive(name_.value_or(""), other.name_.value_or(""));
}

std::vector<std::shared_ptr<Country>> Country::allCountries() {
    std::vector<std::shared_ptr<Country>> countries;
    for (auto& code : base::Locale::isoCountryCodes()) countries.push_back(withCountryCode(std::move(code)));
    // Stable, so countries that compare equal, such as two without a name, keep the order of the
    // code list.
    std::stable_sort(countries.begin(), countries.end(),
                     [](const CountryPtr& a, const CountryPtr& b) { return a->compare(*b) < 0; });
    return countries;
}

}  // namespace murvel
