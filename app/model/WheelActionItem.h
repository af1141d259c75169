// What the action wheel acts on: a record, a person, a tag, a timeline disc or span, a topic, a map cluster
// or region, a collection or a filtered set of records. The wheel knows none of these kinds; it talks to this
// interface only.
//
// The first group of operations every item answers. The second group is optional: an item answers an
// operation of it only when respondsTo() says so (the wheel asks first, as it decides what to show).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "gfx/Color.h"
#include "model/DeetSearchToken.h"
#include "model/DentFilter.h"

namespace gfx {
class Image;
}

namespace murvel {

class ActivityItemProvider;
class WheelActionItem;
using WheelActionItemPtr = std::shared_ptr<WheelActionItem>;
using ActivityItemProviderPtr = std::shared_ptr<ActivityItemProvider>;

class WheelActionItem : public std::enable_shared_from_this<WheelActionItem> {
public:
    enum class Optional {
        TitleIcon,
        SearchTokens,
        HasContactData,
        Phones,
        Emails,
        ActivityItemProvider,
        ActivityItemProviderWithCompletion,
        ItemTitle,
        ItemIcon,
        SubItemIds,
        RequestExtendedItemInfo,
        RequestContent,
        CalculateDentCount,
    };

    using ImageCompletion = std::function<void(std::shared_ptr<gfx::Image> image, WheelActionItemPtr item)>;
    using ImageFailure = std::function<void(WheelActionItemPtr item)>;
    using ShareItemsCompletion =
        std::function<void(std::optional<std::vector<ActivityItemProviderPtr>> items)>;
    using InfoCompletion = std::function<void(std::optional<std::string> info, WheelActionItemPtr item)>;
    using ContentCompletion = std::function<void(std::optional<base::Data> data, WheelActionItemPtr item,
                                                 std::optional<std::string> contentType)>;
    using CountCompletion = std::function<void(std::int64_t count)>;

    virtual ~WheelActionItem() = default;

    // Required.
    virtual std::optional<std::string> abbreviatedName() const = 0;  // for an initials disc
    virtual std::string actionTitle() const = 0;
    virtual std::optional<std::string> itemInfo() const = 0;  // a second line; nothing or empty: none
    virtual gfx::Color defaultColor() const = 0;
    // A picture of the item through `completion`, or `failure` when there is none.
    virtual void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) = 0;
    virtual DentFilterPtr dentFilter() const = 0;
    // The given (current) filter combined with the item's filter.
    virtual DentFilterPtr dentFilterMergedWith(const DentFilterPtr& filter) const = 0;
    virtual std::optional<std::vector<std::string>> categories() const = 0;

    // Optional: answered only where respondsTo() is true.
    virtual bool respondsTo(Optional) const { return false; }
    virtual std::shared_ptr<gfx::Image> titleIcon() const { return nullptr; }
    virtual std::vector<DeetSearchTokenPtr> searchTokens() const { return {}; }  // the item's tags
    virtual bool hasContactData() const { return false; }
    virtual std::vector<std::string> phones() const { return {}; }
    virtual std::vector<std::string> emails() const { return {}; }
    virtual ActivityItemProviderPtr activityItemProvider() const { return nullptr; }
    // The share items of all of the item's records, later; nothing when there are too many.
    virtual void activityItemProviderWithCompletion(ShareItemsCompletion completion) {
        if (completion) completion(std::nullopt);
    }
    virtual std::optional<std::string> itemTitle() const { return std::nullopt; }
    virtual std::shared_ptr<gfx::Image> itemIcon() const { return nullptr; }
    virtual std::optional<base::Array> subItemIds() const { return std::nullopt; }
    virtual void requestExtendedItemInfo(InfoCompletion completion) {
        if (completion) completion(std::nullopt, shared_from_this());
    }
    virtual void requestContentWithCompletion(ContentCompletion completion) {
        if (completion) completion(std::nullopt, shared_from_this(), std::nullopt);
    }
    virtual void calculateDentCount(CountCompletion completion) {
        if (completion) completion(-1);
    }

    // `current` merged with an item's own filter (the own nodes replace those of the same operations):
    // the own filter when there is no current filter, the current one when the item has none.
    static DentFilterPtr filterMerging(const DentFilterPtr& current, const DentFilterPtr& own) {
        if (!current || !current->filter()) return own;
        return current->dentFilterByMergingFilter(own);
    }
};

}  // namespace murvel
