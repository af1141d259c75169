// One geographic cluster of the places map: the backend's cluster of one category's records around one
// point. It is the map's annotation, an action-wheel item and a `DentCluster` (it hands over its filter).
// The places view marks clusters that share their point (`multipleClusters`, `onTop`) and tracks their life
// on the map (`mode`: 0 made, 1 inserted, 2 waiting for its removal).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "model/WheelActionItemBase.h"
#include "views/MapView.h"

namespace gfx {
class Image;
}

namespace murvel {

class ReverseGeolocationLookup;

// A cluster that can hand over the filter of its records.
class DentCluster {
public:
    virtual ~DentCluster() = default;
    virtual DentFilterPtr clusterFilter() const = 0;
};

class PlacesCluster : public WheelActionItemBase, public views::MapAnnotation, public DentCluster {
public:
    using Completion = std::function<void(const std::shared_ptr<PlacesCluster>& cluster)>;

    // The cluster of one object of a "querygeoclusters" answer's "dentClusters"; none when it has no
    // location. A count below 1 is taken as 1. When it names a photo that is not cached yet, the photo is
    // fetched and `completion` runs on the main queue once it has arrived (never when it is cached already,
    // or when it fails).
    static std::shared_ptr<PlacesCluster> withDictionary(const base::Dictionary& cluster,
                                                         Completion completion);

    std::string category;
    std::int64_t count = 1;
    DentFilterPtr filter;
    std::shared_ptr<gfx::Image> image;
    bool multipleClusters = false;
    bool onTop = false;
    int mode = 0;

    // The same point, category name and count.
    bool isSameAs(const PlacesCluster& other) const;

    // The category's number (1 to 6; 0 for a name outside the table) and icon type (number minus 1, the
    // document icons for an unknown name).
    static int categoryNumberForString(const std::string& category);
    static int iconTypeForCategory(const std::string& category);

    // Photos by image digest, for the whole process (main queue only).
    static std::shared_ptr<gfx::Image> cachedPhoto(const std::string& digest);
    static void cachePhoto(const std::string& digest, std::shared_ptr<gfx::Image> photo);
    static void clearPhotoCache();

    // MapAnnotation.
    views::MapCoordinate coordinate() const override { return coordinate_; }
    void setCoordinate(views::MapCoordinate coordinate) override { coordinate_ = coordinate; }
    // DentCluster.
    DentFilterPtr clusterFilter() const override { return filter; }

    // WheelActionItem.
    std::optional<std::string> abbreviatedName() const override;
    // The region description of the cluster filter's area.
    std::string actionTitle() const override;
    std::optional<std::string> itemInfo() const override { return std::nullopt; }
    std::shared_ptr<gfx::Image> titleIcon() const override;
    gfx::Color defaultColor() const override;
    DentFilterPtr dentFilter() const override { return filter; }
    DentFilterPtr dentFilterMergedWith(const DentFilterPtr& current) const override;
    // No picture: the failure at once.
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;
    std::optional<std::vector<std::string>> categories() const override;
    // The place name of the cluster's area, on the main queue.
    void requestExtendedItemInfo(InfoCompletion completion) override;
    void activityItemProviderWithCompletion(ShareItemsCompletion completion) override;
    bool respondsTo(Optional operation) const override;
    const std::shared_ptr<ReverseGeolocationLookup>& geoName() const { return geoName_; }

private:
    views::MapCoordinate coordinate_;
    std::shared_ptr<ReverseGeolocationLookup> geoName_;
};

using PlacesClusterPtr = std::shared_ptr<PlacesCluster>;

}  // namespace murvel
