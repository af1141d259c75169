// The common base of the wheel items that are not records themselves (tags, persons, collections, time spans,
// filtered sets, map regions, music sessions, topics). It answers the wheel for its subclasses until they
// override, and collects the share items of every record of a filter, at most 99 of them.
#pragma once

#include <functional>
#include <memory>

#include "model/Dent.h"
#include "model/WheelActionItem.h"

namespace views {
class View;
}

namespace murvel {

class WheelActionItemBase : public WheelActionItem {
public:
    static constexpr std::int64_t MaximumShareCount = 99;
    using ShareItemMaker = std::function<ActivityItemProviderPtr(const DentPtr& dent)>;

    // "(missing title)".
    std::string actionTitle() const override;
    // The image "topic_docs_icon2".
    std::shared_ptr<gfx::Image> titleIcon() const override;
    std::optional<std::string> abbreviatedName() const override { return std::nullopt; }
    // The period description of the item's filter; nothing when the filter has no period.
    std::optional<std::string> itemInfo() const override;
    gfx::Color defaultColor() const override { return gfx::Color::black(); }
    DentFilterPtr dentFilter() const override { return nullptr; }
    // The given filter merged with the item's filter (the item's filter when none is given).
    DentFilterPtr dentFilterMergedWith(const DentFilterPtr& filter) const override;
    std::optional<std::vector<std::string>> categories() const override { return std::nullopt; }
    // The view the item stands for on screen, for subclasses that have one.
    virtual std::shared_ptr<views::View> sourceView() const { return nullptr; }
    // With a source view: a snapshot of it, on the main queue. Without: the failure at once.
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;
    void activityItemProviderWithCompletion(ShareItemsCompletion completion) override;
    bool respondsTo(Optional operation) const override;

    // The share items of every record of `filter` (nullptr: every record), in the backend's order, through
    // `completion` on the main queue: nothing when the filter has more than 99 records. The count is asked
    // first; when it is unknown the walk goes on and gives up at the 100th record.
    static void activityItemProviderWithCompletion(ShareItemsCompletion completion,
                                                   const DentFilterPtr& filter);

    // How a record becomes its share item (by default the record's own, which the share sheet asks for its
    // content); nullptr restores the default.
    static void setShareItemMaker(ShareItemMaker maker);
    // A source view becomes a picture through ModelHooks::snapshotOf.

    const std::shared_ptr<base::Array>& sharedItems() const { return sharedItems_; }
    void setSharedItems(std::shared_ptr<base::Array> items) { sharedItems_ = std::move(items); }

private:
    std::shared_ptr<base::Array> sharedItems_;
};

}  // namespace murvel
