// The tags marked in the tags view while multi-select is on.
#pragma once

#include "model/ItemSelection.h"

namespace murvel {

class TagCellData;

class TagSelection : public ItemSelection<TagCellData> {
public:
    bool isTagSelected(const ItemPtr& tag) const { return contains(tag); }
    void toggleTag(const ItemPtr& tag) { toggle(tag); }
    void enumerateTagsUsingBlock(const Block& block) const { enumerate(block); }
    const Set& selectedTags() const { return items(); }
    void setSelectedTags(Set tags) { setItems(std::move(tags)); }
};

}  // namespace murvel
