/*
 * Presents one person's index entry as texts, a colour, an icon and a token. Two factories build
 * it: one from an entry, one as a placeholder that has a partition but no data. The contact texts
 * pass from texts() through phones() and emails() to personInfoArray(), whose lines personInfo()
 * joins.
 */
#include "model/PeopleCellData.h"

#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "model/KindColors.h"

namespace murvel {

// The base is built before imageDigest_, so imageDigest() can already read the entry here.
PeopleCellData::PeopleCellData(Private, std::optional<base::Dictionary> data,
                               std::optional<std::string> partition, bool placeholder)
    : IndexCellData(std::move(data), std::move(partition), placeholder), imageDigest_(imageDigest()) {}

std::shared_ptr<PeopleCellData> PeopleCellData::PeopleCellDataPlaceholder(std::string partition) {
    return std::make_shared<PeopleCellData>(Private{}, std::nullopt, std::move(partition), true);
}

std::shared_ptr<PeopleCellData> PeopleCellData::PeopleCellDataWithData(base::Dictionary personData) {
    // Must come before the next line, which moves personData away.
    auto partition = partitionOf(personData);
    return std::make_shared<PeopleCellData>(Private{}, std::move(personData), std::move(partition), false);
}

std::vector<std::string> PeopleCellData::texts(std::string_view key) const {
    std::vector<std::string> out;
    // The local value keeps the array alive while the loop walks it; anything but a list gives an
    // empty result.
    auto list = entry(key);
    if (const auto* array = list.getArray())
        for (const auto& value : *array)
            if (const auto* text = value.getString()) out.push_back(*text);
    return out;
}

std::vector<std::string> PeopleCellData::personInfoArray() const {
    std::vector<std::string> info;
    for (auto phone : phones()) {
        // Only a prefix goes, and case counts: "tel:123" becomes "123", while "TEL:123" stays as
        // it is.
        if (phone.rfind("tel:", 0) == 0) phone.erase(0, 4);
        info.push_back(std::move(phone));
    }
    for (auto& mail : emails()) info.push_back(std::move(mail));
    return info;
}

std::string PeopleCellData::personInfo() const {
    std::string text;
    for (const auto& line : personInfoArray()) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

gfx::Color PeopleCellData::defaultColor() const {
    return HTMLColor::colorWithHTMLColor(KindColors::person).value_or(gfx::Color::black());
}

std::shared_ptr<gfx::Image> PeopleCellData::titleIcon() const {
    return gfx::Image::imageNamed("topic_contact_icon");
}

bool PeopleCellData::respondsTo(Optional operation) const {
    return operation == Optional::Phones || operation == Optional::Emails ||
           IndexCellData::respondsTo(operation);
}

std::optional<base::Dictionary> PeopleCellData::tokenObject() const {
    // A token needs the identifier as its value, so without one there is none; the name and the
    // digest are optional.
    if (identifier().isNull()) return std::nullopt;
    base::Dictionary token{{"name", "person"}, {"value", identifier()}};
    if (auto full = fullName()) token.set("displayValue", *full);
    if (auto digest = imageDigest()) token.set("imageDigest", *digest);
    return token;
}

DentFilterPtr PeopleCellData::filterWithoutPeople(const DentFilterPtr& filter) const {
    return filterWithoutViewNode(filter, "forPerson");
}

}  // namespace murvel
