/*
 * Turns a jCard, a JSON array of "vcard" and a list of properties, into plain text in one pass.
 * Each property value is flattened to a string, then kept as the name or added to the detail
 * lines; these are gathered apart so that the name comes first wherever it stands in the card.
 */
#include "ContactCard.h"

#include "Json.h"

namespace backend {

namespace {

// One value of a property: text as it is, a structured value's non-empty parts joined by ", ".
std::string valueText(const JsonValue& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    std::string joined;
    // Numbers, objects and nulls give an empty string, which the callers skip.
    if (!v.IsArray()) return joined;
    for (const auto& part : v.GetArray()) {
        // Nested arrays are flattened by recursion: ["", "1 Main St", ["Town", ""]] gives "1 Main
        // St, Town".
        std::string piece = valueText(part);
        if (piece.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += piece;
    }
    return joined;
}

}  // namespace

std::optional<std::string> ContactCard::text(std::string_view jcard) {
    auto doc = Json::parse(jcard);
    // The size is tested before the elements are indexed.
    if (!doc || !doc->IsArray() || doc->Size() != 2 || !(*doc)[0].IsString() ||
        std::string_view((*doc)[0].GetString()) != "vcard" || !(*doc)[1].IsArray()) {
        return std::nullopt;
    }
    std::string name, details;
    for (const auto& property : (*doc)[1].GetArray()) {
        if (!property.IsArray() || property.Size() < 4 || !property[0].IsString()) continue;
        std::string_view key = property[0].GetString();
        // Name, parameters and type come first in a property; its values start at index 3, and
        // there may be several.
        for (rapidjson::SizeType i = 3; i < property.Size(); ++i) {
            std::string value = valueText(property[i]);
            // The prefix goes before the empty test, so a bare "tel:" adds no line.
            if (key == "tel" && value.rfind("tel:", 0) == 0) value.erase(0, 4);
            if (value.empty()) continue;
            // The first non-empty name wins; later ones are dropped.
            if (key == "fn" && name.empty()) {
                name = value;
            } else if (key == "tel" || key == "email" || key == "adr") {
                details += "\n" + value;
            }
        }
    }
    return name + details;
}

}  // namespace backend
