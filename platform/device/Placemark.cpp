/*
 * Builds postal text from a placemark's address dictionary; the joined form is made from the list
 * form, so both leave out the same missing parts.
 */
#include "device/Placemark.h"

namespace device {

std::vector<std::string> Placemark::postalAddressLines(bool includeCountry) const {
    auto part = [this](const char* key) -> std::string {
        const auto* text = addressDictionary.getString(key);
        return text ? *text : std::string();
    };
    std::vector<std::string> lines;
    if (auto street = part("Street"); !street.empty()) lines.push_back(street);
    std::string cityLine;
    // A space goes in only before a part that follows another: with City "Paris", no State and ZIP
    // "75001" the line is "Paris 75001".
    for (const char* key : {"City", "State", "ZIP"}) {
        auto text = part(key);
        if (text.empty()) continue;
        if (!cityLine.empty()) cityLine += ' ';
        cityLine += text;
    }
    if (!cityLine.empty()) lines.push_back(cityLine);
    if (includeCountry)
        if (auto country = part("Country"); !country.empty()) lines.push_back(country);
    return lines;
}

std::string Placemark::postalAddress(bool includeCountry) const {
    std::string text;
    for (const auto& line : postalAddressLines(includeCountry)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace device
