// One tag of the tags index (or a placeholder for a part of it not loaded yet), as index cell data and as a
// wheel item. Its token: {"name": deetName, "value": id, "displayValue": fullName, "category": deetCategory}.
#pragma once

#include "model/IndexCellData.h"

namespace murvel {

class TagCellData : public IndexCellData {
    struct Private {};

public:
    static constexpr const char* Originator = "tagsView";

    TagCellData(Private, std::optional<base::Dictionary> data, std::optional<std::string> partition,
                bool placeholder)
        : IndexCellData(std::move(data), std::move(partition), placeholder) {}
    static std::shared_ptr<TagCellData> TagCellDataPlaceholder(std::string partition);
    static std::shared_ptr<TagCellData> TagCellDataWithData(base::Dictionary tagData);

    const std::optional<base::Dictionary>& tagData() const { return data(); }
    void setTagData(std::optional<base::Dictionary> tagData) { setData(std::move(tagData)); }
    std::optional<std::string> deetName() const { return text("deetName"); }
    base::Value category() const { return entry("deetCategory"); }

    gfx::Color defaultColor() const override { return gfx::Color::black(); }
    // `filter` without the tags view's node, when it came from the tags view and the preference is on.
    DentFilterPtr filterWithoutTags(const DentFilterPtr& filter) const;

protected:
    std::string originator() const override { return Originator; }
    std::optional<base::Dictionary> tokenObject() const override;
};

}  // namespace murvel
