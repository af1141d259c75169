#include "model/PlacesRegion.h"

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "gfx/Image.h"

namespace murvel {

PlacesRegion::PlacesRegion(const Region& region, const std::shared_ptr<views::View>& sourceView)
    : dentFilter_(DentFilter::withDictionary(base::Dictionary{
          {"operation", "inArea"},
          {"minLatitude", region.centerLatitude - region.latitudeSpan / 2},
          {"minLongitude", region.centerLongitude - region.longitudeSpan / 2},
          {"latitudeSpan", region.latitudeSpan},
          {"longitudeSpan", region.longitudeSpan}})),
      sourceView_(sourceView) {}

std::string PlacesRegion::actionTitle() const { return base::Bundle::main().localizedString("action-title-places"); }

std::shared_ptr<gfx::Image> PlacesRegion::titleIcon() const { return gfx::Image::imageNamed("topic_places_icon"); }

std::optional<std::string> PlacesRegion::itemInfo() const {
    // SEAM: the region description comes with the filter descriptions.
    return std::nullopt;
}

void PlacesRegion::requestExtendedItemInfo(InfoCompletion completion) {
    auto self = std::static_pointer_cast<WheelActionItem>(shared_from_this());
    // SEAM: the place name comes from the reverse geocoder (ReverseGeolocationLookup) once it is in the tree.
    base::DispatchQueue::main()->async([self, completion = std::move(completion)] {
        if (completion) completion(std::nullopt, self);
    });
}

bool PlacesRegion::respondsTo(Optional operation) const {
    return operation == Optional::RequestExtendedItemInfo || WheelActionItemBase::respondsTo(operation);
}

}  // namespace murvel
