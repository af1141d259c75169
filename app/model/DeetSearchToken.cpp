/*
 * Turns JSON token objects into typed tokens and back, picks their icons and wraps a token into a
 * search filter. In the JSON form the deet type goes by "name". The constructors fill what they
 * are given, and dictionaryRepresentation() and dentFilter() write out just the fields that are
 * present, so an absent field stays absent on the way through. Equality and hash rest on the same
 * three texts and have to change together.
 */
#include "model/DeetSearchToken.h"

#include <array>
#include <functional>
#include <map>

#include "base/Log.h"
#include "model/DentFilter.h"

namespace murvel {

namespace {

// Text of a scalar field; containers and null give nothing.
std::optional<std::string> textOf(const base::Value* value) {
    // Scalars that are not strings pass this test and are turned into text, so a numeric "value"
    // is kept rather than dropped.
    if (!value || value->isNull() || value->isArray() || value->isDictionary() || value->isData())
        return std::nullopt;
    return value->stringValue();
}

using IconRow = std::array<const char*, 4>;

// Each row holds four names in the order plain, plain automatic, light, light automatic.
// instanceIconNameForDeetType() computes its index from this order, so the columns must not be
// moved.
const std::map<std::string, IconRow, std::less<>>& iconTable() {
    static const std::map<std::string, IconRow, std::less<>> table = [] {
        std::map<std::string, IconRow, std::less<>> t;
        t["person"] = {"persontagg_icon", "autog_contact", "white_peopletag_icon",
                       "white_people_autotag_icon"};
        t["event"] = {"eventtag", "autog_event", "eventtag", "autog_event"};
        for (const char* tag : {"tag", "tagUuid", "tagfenro"})
            t[tag] = {"item_tag", "autotagg_icon", "white_tag_icon", "white_autotag_icon"};
        t["location"] = {"positiontagg_icon", "positiontagg_icon", "positiontagg_icon", "positiontagg_icon"};
        for (const char* music : {"name", "artist", "playlist", "genre"})
            t[music] = {"tag_music", "tag_music", "tag_music", "tag_music"};
        return t;
    }();
    return table;
}

}  // namespace

DeetSearchToken::DeetSearchToken(const base::Dictionary& tokenObject) {
    // Three cases: a missing key leaves the display value absent, null gives "-", and a container
    // gives nothing through textOf().
    if (const auto* display = tokenObject.find("displayValue"))
        displayValue_ = display->isNull() ? std::optional<std::string>("-") : textOf(display);
    deetType_ = textOf(tokenObject.find("name"));
    value_ = textOf(tokenObject.find("value"));
    // Kept as the value it came as, not as text, because the icon choice and isSpecialToken() read
    // it as a number.
    if (const auto* category = tokenObject.find("category")) category_ = *category;
    imageDigest_ = textOf(tokenObject.find("imageDigest"));
}

DeetSearchToken::DeetSearchToken(std::string displayValue, int iconType)
    : displayValue_(std::move(displayValue)) {
    switch (iconType) {
        case 0:
            deetType_ = "person";
            break;
        case 1:
            deetType_ = "event";
            break;
        case 2:
            deetType_ = "tag";
            break;
        default:
            break;
    }
}

std::shared_ptr<DeetSearchToken> DeetSearchToken::withDictionary(const base::Dictionary& tokenObject) {
    return std::make_shared<DeetSearchToken>(tokenObject);
}

std::vector<std::shared_ptr<DeetSearchToken>> DeetSearchToken::searchTokensForItems(
    const base::Array& tokenObjects) {
    std::vector<std::shared_ptr<DeetSearchToken>> tokens;
    tokens.reserve(tokenObjects.size());
    // Entries that are not dictionaries are skipped, so the result can be shorter than the input
    // and positions need not correspond.
    for (const auto& item : tokenObjects)
        if (const auto* object = item.getDictionary()) tokens.push_back(withDictionary(*object));
    return tokens;
}

const std::vector<std::string>& DeetSearchToken::keptDeetTypes() {
    static const std::vector<std::string> types{"tag", "person", "location", "tagfenro"};
    return types;
}

bool DeetSearchToken::isPredefinedTag(const std::optional<std::string>& deetType) {
    // An absent type compares unequal to the text and so counts as not predefined.
    return deetType == "tagfenro";
}

std::string DeetSearchToken::instanceIconNameForDeetType(const std::optional<std::string>& deetType,
                                                         std::int64_t category, bool lightIcon) {
    const auto& table = iconTable();
    // An absent type takes the same way out as an unknown one: a warning in the log and the
    // fallback icon.
    auto row = deetType ? table.find(*deetType) : table.end();
    if (row == table.end()) {
        base::Log::warning("Unknown tag: %s", deetType ? deetType->c_str() : "(null)");
        return "unknowntag_icon";
    }
    // Light adds 2 and category 2 adds 1, which keeps the index within 0 to 3. A "person" with
    // category 2 in light gives 2 + 1 = 3, "white_people_autotag_icon"; with category 1 and not
    // light it gives 0, "persontagg_icon".
    int index = (lightIcon ? 2 : 0) + (category == 2 ? 1 : 0);
    return row->second[index];
}

std::string DeetSearchToken::classIconNameForDeetType(const std::optional<std::string>& deetType,
                                                      bool lightIcon) {
    // The fixed category 1 adds nothing to the index, so a class icon comes from column 0 or 2,
    // not from an automatic one.
    return instanceIconNameForDeetType(deetType, 1, lightIcon);
}

bool DeetSearchToken::isValueEqualTo(const std::optional<std::string>& a,
                                     const std::optional<std::string>& b) {
    return a == b;
}

bool DeetSearchToken::isSpecialToken() const {
    // Category 1 rules a token out even when its display value is the marker text compared below.
    if (category_.intValue() == 1) return false;
    return displayValue_ == "murvel:who-is-this?";
}

base::Dictionary DeetSearchToken::dictionaryRepresentation() const {
    base::Dictionary object;
    if (displayValue_) object.set("displayValue", *displayValue_);
    if (deetType_) object.set("name", *deetType_);
    if (value_) object.set("value", *value_);
    if (!category_.isNull()) object.set("category", category_);
    return object;
}

std::optional<std::string> DeetSearchToken::instanceIconName(bool light) const {
    return instanceIconNameForDeetType(deetType_, category_.intValue(), light);
}

std::optional<std::string> DeetSearchToken::classIconName(bool light) const {
    return classIconNameForDeetType(deetType_, light);
}

std::shared_ptr<DentFilter> DeetSearchToken::dentFilter() const {
    // Only called on tokens that carry all four fields; an absent one is left out of the token object.
    base::Dictionary token;
    if (deetType_) token.set("name", *deetType_);
    if (value_) token.set("value", *value_);
    if (displayValue_) token.set("displayValue", *displayValue_);
    if (!category_.isNull()) token.set("category", category_);
    // The filter's token list holds this one token, under the operation "inSearchTokens".
    return DentFilter::withDictionary(
        base::Dictionary{{"operation", "inSearchTokens"}, {"tokens", base::Array{token}}});
}

bool DeetSearchToken::isEqual(const SearchToken& other) const {
    // A token of another kind is unequal whatever its texts are.
    const auto* deet = dynamic_cast<const DeetSearchToken*>(&other);
    if (!deet) return false;
    return isValueEqualTo(displayValue_, deet->displayValue_) && isValueEqualTo(deetType_, deet->deetType_) &&
           isValueEqualTo(value_, deet->value_);
}

std::size_t DeetSearchToken::hash() const {
    // An absent field hashes like the text "(null)". Such a collision does no harm, since
    // isEqual() still tells the two apart. A token "Ann" of type "person" with value "7" hashes
    // "Ann|person|7".
    auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("(null)"); };
    return std::hash<std::string>()(text(displayValue_) + "|" + text(deetType_) + "|" + text(value_));
}

std::string DeetSearchToken::description() const {
    auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("(null)"); };
    return "<DeetSearchToken " + text(deetType_) + ":" + text(value_) + " \"" + text(displayValue_) + "\">";
}

}  // namespace murvel
