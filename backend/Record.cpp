/*
 * Turns a record's dictionary text into the fields that filters and lists read, so that they need
 * not parse the JSON again. fromJson derives the filter category, the checked position and the
 * tokens, and joins the searchable words into one text. That text is stored in lower case, so a
 * word looked up in it has to go through lowerCase as well.
 */
#include "Record.h"

#include "Json.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace backend {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The content type is tested before the category, so a GPX record gets the empty result even when
// its category is "document".
std::string filterCategoryOf(const std::string& recordCategory, const std::string& contentType) {
    if (contentType == "application/gpx+xml") return {};
    if (recordCategory == "mail" || recordCategory == "sms" || recordCategory == "call") return "message";
    if (recordCategory == "image") return "media";
    if (recordCategory == "note" || recordCategory == "document" || recordCategory.empty()) return "document";
    return recordCategory;
}

// uploaded and owner are not set here. Until the caller fills in owner, Reach::covers refuses the
// record.
std::optional<Record> Record::fromJson(std::int64_t dentId, const std::string& json,
                                       const std::string& bodyText) {
    auto doc = Json::parse(json);
    if (!doc || !doc->IsObject()) return std::nullopt;
    Record r;
    r.dentId = dentId;
    r.json = json;
    r.category = std::string(Json::text(*doc, "category"));
    if (r.category.empty()) r.category = "document";
    r.date = Json::number(*doc, "date").value_or(0);
    if (const JsonValue* loc = Json::member(*doc, "location")) {
        auto lat = Json::number(*loc, "latitude");
        auto lon = Json::number(*loc, "longitude");
        // A position counts only when both numbers are present and in range: a latitude of 95
        // leaves hasLocation false.
        if (lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180) {
            r.hasLocation = true;
            r.latitude = *lat;
            r.longitude = *lon;
        }
    }
    r.contentType = std::string(Json::text(*doc, "contentType"));
    r.filterCategory = filterCategoryOf(r.category, r.contentType);
    r.title = std::string(Json::text(*doc, "title"));
    r.providerUuid = std::string(Json::text(*doc, "providerTypeUuid"));
    r.digest = std::string(Json::text(*doc, "digest"));
    r.imageDigest = std::string(Json::text(*doc, "imageDigest"));
    std::string text = r.title;
    for (const char* key : {"name", "displayName"}) {
        text += ' ';
        text += Json::text(*doc, key);
    }
    if (const JsonValue* tokens = Json::member(*doc, "searchTokens"); tokens && tokens->IsArray()) {
        for (const auto& t : tokens->GetArray()) {
            if (!t.IsObject()) continue;
            Token token;
            token.name = std::string(Json::text(t, "name"));
            const JsonValue* v = Json::member(t, "value");
            // A token without a value is skipped before its display value can reach the search
            // text.
            if (!v) continue;
            token.value = Json::scalarText(*v).value_or("");
            token.displayValue = std::string(Json::text(t, "displayValue"));
            if (token.displayValue.empty()) token.displayValue = token.value;
            token.category = static_cast<int>(Json::number(t, "category").value_or(1));
            text += ' ';
            text += token.displayValue;
            r.tokens.push_back(std::move(token));
        }
    }
    text += ' ';
    text += bodyText;
    r.searchText = lowerCase(std::move(text));
    return r;
}

// An empty name matches tokens of any name. The value must be equal as a whole apart from case:
// "beach" fits "Beach", not "Beach house".
bool Record::hasToken(const std::string& name, const std::string& value) const {
    std::string v = lowerCase(value);
    return std::any_of(tokens.begin(), tokens.end(), [&](const Token& t) {
        return (name.empty() || t.name == name) && lowerCase(t.value) == v;
    });
}

}  // namespace backend
