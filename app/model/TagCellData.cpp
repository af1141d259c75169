/*
 * Builds index cells for loaded tags and for placeholders, and derives from a tag's data the
 * dictionary of its search token.
 */
#include "model/TagCellData.h"

namespace murvel {

std::shared_ptr<TagCellData> TagCellData::TagCellDataPlaceholder(std::string partition) {
    return std::make_shared<TagCellData>(Private{}, std::nullopt, std::move(partition), true);
}

std::shared_ptr<TagCellData> TagCellData::TagCellDataWithData(base::Dictionary tagData) {
    // Read before the next line moves tagData away.
    auto partition = partitionOf(tagData);
    return std::make_shared<TagCellData>(Private{}, std::move(tagData), std::move(partition), false);
}

std::optional<base::Dictionary> TagCellData::tokenObject() const {
    // The identifier is the token's value, so a tag without one gives no token; a missing name,
    // full name or category merely leaves out its key.
    if (identifier().isNull()) return std::nullopt;
    base::Dictionary token;
    if (auto name = deetName()) token.set("name", *name);
    token.set("value", identifier());
    if (auto full = fullName()) token.set("displayValue", *full);
    if (auto value = category(); !value.isNull()) token.set("category", value);
    return token;
}

DentFilterPtr TagCellData::filterWithoutTags(const DentFilterPtr& filter) const {
    return filterWithoutViewNode(filter, "inSearchTokens");
}

}  // namespace murvel
