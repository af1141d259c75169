// One disc of the timeline: the backend's cluster of one category's records within one sub-period at one data
// level. It carries the cluster (category, count, filter, optional photo), its place on the axis, the state
// the force model moves, and the layers that show it; it is an action-wheel item, so a long press opens the
// wheel on it. The category table also gives the places map its title icons.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/timeline/TimelinePhysicsData.h"
#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "model/WheelActionItem.h"

namespace gfx {
class Context;
class Image;
}  // namespace gfx
namespace views {
class Layer;
}

namespace murvel {

class TimelineDiscAnimator;

class TimelineDiscItem : public TimelinePhysicsData, public WheelActionItem {
public:
    struct CategoryData {
        std::string singleItemIcon, multiItemIcon, titleIcon;
        gfx::Color color;
        int itemType = 0;
    };
    // The table's row of a category; nullptr for one it does not hold.
    static const CategoryData* categoryData(const std::string& category);

    // A count below 1 is taken as 1; a category outside the table becomes "unknown", with a warning.
    static std::shared_ptr<TimelineDiscItem> newDiscItemWithCategory(const std::string& category,
                                                                     std::int64_t count, double position,
                                                                     int level, std::int64_t periodStart);
    static std::shared_ptr<gfx::Image> titleIconForCategory(const std::string& category);

    const std::string& category() const { return category_; }
    std::int32_t itemCount() const { return itemCount_; }
    int level() const { return level_; }
    void setLevel(int level) { level_ = level; }
    std::int64_t periodStart() const { return periodStart_; }

    std::optional<std::string> imageURL, imageDigest;
    std::shared_ptr<gfx::Image> photoImage;
    std::uint64_t imageLoadRequestTime = 0;
    std::shared_ptr<views::Layer> finalIconLayer, finalPhotoLayer;
    std::weak_ptr<TimelineDiscAnimator> animator;
    void setDentFilter(DentFilterPtr filter) { dentFilter_ = std::move(filter); }

    double wantedRadius() const;
    static double wantedRadiusForCount(std::int64_t count);
    double wantedFriction() const { return 0.6; }

    // The disc pictures, at the screen's scale, `size` cut to whole points.
    std::shared_ptr<gfx::Image> finalizeIconWithSize(gfx::Size size) const;
    std::shared_ptr<gfx::Image> finalizeDiscImageWithSize(gfx::Size size) const;
    static std::shared_ptr<views::Layer> finalizeLayer(const std::shared_ptr<gfx::Image>& image);
    // The count label's box in a disc of that size: as wide as the disc, its lower edge 2.5 points higher for
    // every digit after the first.
    static gfx::Rect labelRect(gfx::Size size, std::int64_t count);
    // Where the music glyph goes on a music photo disc.
    static gfx::Rect musicIconRect(gfx::Size size, std::int64_t count);
    // The scale the pictures are made at (the screen's by default).
    static void setImageScale(std::optional<double> scale);

    // WheelActionItem.
    std::optional<std::string> abbreviatedName() const override;
    std::string actionTitle() const override;
    std::optional<std::string> itemInfo() const override { return std::nullopt; }
    gfx::Color defaultColor() const override;
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;
    DentFilterPtr dentFilter() const override { return dentFilter_; }
    DentFilterPtr dentFilterMergedWith(const DentFilterPtr& filter) const override;
    std::optional<std::vector<std::string>> categories() const override;
    bool respondsTo(Optional operation) const override;
    std::shared_ptr<gfx::Image> titleIcon() const override { return titleIconForCategory(category_); }
    void activityItemProviderWithCompletion(ShareItemsCompletion completion) override;

    TimelineDiscItem(std::string category, std::int32_t count, double position, int level,
                     std::int64_t periodStart);

private:
    static void drawDiscLabel(gfx::Context& context, const gfx::Rect& rect, std::int64_t labelValue);

    std::string category_;
    std::int32_t itemCount_;
    int level_;
    std::int64_t periodStart_;
    DentFilterPtr dentFilter_;
};

using TimelineDiscItemPtr = std::shared_ptr<TimelineDiscItem>;

}  // namespace murvel
