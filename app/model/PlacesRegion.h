// The region visible on the places map as a wheel item: an "inArea" filter whose south-west corner is the
// region's centre minus half its spans. It holds the map view weakly: once the view is gone its picture
// request reports failure. Its extended information is the region's place name.
#pragma once

#include "model/WheelActionItemBase.h"

namespace murvel {

class ReverseGeolocationLookup;

class PlacesRegion : public WheelActionItemBase {
public:
    // A map region in degrees.
    struct Region {
        double centerLatitude = 0;
        double centerLongitude = 0;
        double latitudeSpan = 0;
        double longitudeSpan = 0;
    };

    PlacesRegion(const Region& region, const std::shared_ptr<views::View>& sourceView);

    DentFilterPtr dentFilter() const override { return dentFilter_; }
    void setDentFilter(DentFilterPtr filter) { dentFilter_ = std::move(filter); }
    std::shared_ptr<views::View> sourceView() const override { return sourceView_.lock(); }

    // The localized "action-title-places".
    std::string actionTitle() const override;
    std::shared_ptr<gfx::Image> titleIcon() const override;
    // The region description of the filter (the centre in degrees and minutes).
    std::optional<std::string> itemInfo() const override;
    // The place name of the region by reverse geocoding (nothing when the lookup fails), on the main queue.
    void requestExtendedItemInfo(InfoCompletion completion) override;
    // The lookup of the last place-name request, which keeps its answer.
    const std::shared_ptr<ReverseGeolocationLookup>& geoName() const { return geoName_; }
    bool respondsTo(Optional operation) const override;
    // The place name of a filter's region for `item`, on the main queue (nothing without a region or when the
    // lookup fails); `lookup` keeps the pending lookup.
    static void lookupRegionName(const DentFilterPtr& filter, WheelActionItemPtr item,
                                 InfoCompletion completion,
                                 std::shared_ptr<ReverseGeolocationLookup>& lookup);

private:
    DentFilterPtr dentFilter_;
    std::weak_ptr<views::View> sourceView_;
    std::shared_ptr<ReverseGeolocationLookup> geoName_;
};

}  // namespace murvel
