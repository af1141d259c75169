/*
 * Describes a map area to the wheel through a filter built from the area's centre and spans. The
 * short description comes straight from the filter, while the place name is looked up
 * asynchronously and handed back on the main queue. Both read the filter at the time of the call,
 * so a replaced filter changes what they report.
 */
#include "model/PlacesRegion.h"

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/ReverseGeolocationLookup.h"

namespace murvel {

// The filter wants a corner and spans: a centre latitude of 50 with a span of 4 gives a minimum of
// 48, and the area reaches to 52.
PlacesRegion::PlacesRegion(const Region& region, const std::shared_ptr<views::View>& sourceView)
    : dentFilter_(DentFilter::withDictionary(
          base::Dictionary{{"operation", "inArea"},
                           {"minLatitude", region.centerLatitude - region.latitudeSpan / 2},
                           {"minLongitude", region.centerLongitude - region.longitudeSpan / 2},
                           {"latitudeSpan", region.latitudeSpan},
                           {"longitudeSpan", region.longitudeSpan}})),
      sourceView_(sourceView) {}

std::string PlacesRegion::actionTitle() const {
    return base::Bundle::main().localizedString("action-title-places");
}

std::shared_ptr<gfx::Image> PlacesRegion::titleIcon() const {
    return gfx::Image::imageNamed("topic_places_icon");
}

std::optional<std::string> PlacesRegion::itemInfo() const {
    auto area = dentFilter_ ? dentFilter_->regionFilter() : nullptr;
    if (!area) return std::nullopt;
    return area->regionDescription();
}

void PlacesRegion::requestExtendedItemInfo(InfoCompletion completion) {
    lookupRegionName(dentFilter_, base::strongSelf(this), std::move(completion), geoName_);
}

void PlacesRegion::lookupRegionName(const DentFilterPtr& filter, WheelActionItemPtr item,
                                    InfoCompletion completion,
                                    std::shared_ptr<ReverseGeolocationLookup>& lookup) {
    // Both outcomes go through this one block, so the completion runs later on the main queue even
    // when there is no region to look up.
    auto answer = [item, completion = std::move(completion)](std::optional<std::string> name) {
        base::DispatchQueue::main()->async([item, completion, name = std::move(name)] {
            if (completion) completion(name, item);
        });
    };
    auto area = filter ? filter->regionFilter() : nullptr;
    if (!area) {
        answer(std::nullopt);
        return;
    }
    // Stored in the caller's variable before it starts, which replaces the lookup of an earlier
    // request.
    lookup = ReverseGeolocationLookup::withRegion(area->regionBottomLeftPoint(), area->regionTopRightPoint());
    lookup->lookupWithCompletionHandler(std::move(answer));
}

bool PlacesRegion::respondsTo(Optional operation) const {
    return operation == Optional::RequestExtendedItemInfo || WheelActionItemBase::respondsTo(operation);
}

}  // namespace murvel
