/*
 * Turns one cluster object of a server answer into a map annotation that also acts as a wheel
 * item. withDictionary() checks the position, fills in the fields and takes the photo from a
 * process-wide cache, or starts a download that fills in `image` later. Most of the wheel item
 * methods derive their answer from `filter`, which may be null, so they have a fallback or pass
 * the null on. The category name selects the icons through a fixed table.
 */
#include "ViewControllers/places/PlacesCluster.h"

#include <cstdio>
#include <map>

#include "Vello/ContentManager.h"
#include "ViewControllers/places/ClusterAnnotationView.h"
#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "model/PlacesRegion.h"
#include "net/URL.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Disc photos by digest (main thread only); the least recently shown go first.
gfx::ImageCache& clusterPhotoCache() {
    // Allocated once and never deleted, so the cache stays usable while other static objects are
    // destroyed at process exit.
    static auto* cache = new gfx::ImageCache(32u << 20, "place photos");
    return *cache;
}

// Gives no value for a missing location, a missing or non-numeric entry, NaN or infinity. Whether
// the number is a possible coordinate is checked by the caller.
std::optional<double> clusterDegrees(const base::Dictionary* location, const char* key) {
    if (!location) return std::nullopt;
    const base::Value& value = (*location)[key];
    if (!value.isNumber() || !std::isfinite(value.doubleValue())) return std::nullopt;
    return value.doubleValue();
}

}  // namespace

std::shared_ptr<gfx::Image> PlacesCluster::cachedPhoto(const std::string& digest) {
    return clusterPhotoCache().find(digest);
}

void PlacesCluster::cachePhoto(const std::string& digest, std::shared_ptr<gfx::Image> photo) {
    clusterPhotoCache().put(digest, std::move(photo));
}

// Clusters that already hold a photo keep it through their own `image` pointer; only clusters
// built afterwards have to fetch again.
void PlacesCluster::clearPhotoCache() {
    clusterPhotoCache().clear();
}

std::shared_ptr<PlacesCluster> PlacesCluster::withDictionary(const base::Dictionary& object,
                                                             Completion completion) {
    auto location = object.getDictionary("location");
    auto latitude = clusterDegrees(location ? &*location : nullptr, "latitude");
    auto longitude = clusterDegrees(location ? &*location : nullptr, "longitude");
    // Callers must expect null here: an object without a usable position gives no cluster at all,
    // while the other fields may be absent.
    if (!latitude || !longitude || !views::MapCoordinate{*latitude, *longitude}.isValid()) return nullptr;
    auto cluster = std::make_shared<PlacesCluster>();
    if (const auto* category = object.getString("category")) cluster->category = *category;
    const base::Value& count = object["count"];
    // A missing or non-numeric count becomes 1, and so do 0 and -3; 250 stays 250.
    cluster->count = std::max<std::int64_t>(1, count.isNumber() ? count.intValue() : 1);
    cluster->coordinate_ = {*latitude, *longitude};
    if (auto filter = object.getDictionary("filter")) cluster->filter = DentFilter::withDictionary(*filter);
    const auto* url = object.getString("imageURL");
    const auto* digest = object.getString("imageDigest");
    if (url && digest) {
        // The digest is copied because the download callback needs it after `object` may be gone.
        std::string key = *digest;
        if (auto photo = cachedPhoto(key)) {
            cluster->image = photo;
        } else if (auto parsed = net::URL::parse(*url); parsed && parsed->scheme() == "https") {
            // Only an https address gets this far. With any other, or one that cannot be parsed,
            // the cluster is still returned, but without a photo, and `completion` never runs.
            ContentManager::manager().deliverContentOnMain(
                parsed, key, cluster,
                [](const std::optional<base::Data>& data) -> std::shared_ptr<gfx::Image> {
                    // Failed downloads pass through as a null photo, which the arrival callback
                    // below drops without caching anything.
                    if (!data) return nullptr;
                    // Drawn into a disc: decoded just large enough to fill the largest one.
                    int side = int(std::ceil(ClusterAnnotationView::discDiameterForCount(1'000'000) *
                                             views::Screen::main().scale()));
                    // Rounding up keeps the photo from being a pixel short of the disc: a diameter
                    // of 50.5 at scale 3 is 151.5, so the side is 152.
                    return gfx::Image::fillingFromData(
                        std::span<const std::uint8_t>(data->bytes(), data->size()), side);
                },
                [key, completion, weak = std::weak_ptr<PlacesCluster>(cluster)](
                    PlacesCluster& arrived, std::shared_ptr<gfx::Image> photo) {
                    if (!photo) return;
                    cachePhoto(key, photo);
                    arrived.image = photo;
                    // `image` is set before this call, so the receiver can draw the photo right
                    // away. The weak pointer keeps this callback from extending the cluster's life
                    // and supplies the shared pointer that `completion` takes.
                    if (auto strong = weak.lock(); strong && completion) completion(strong);
                });
        }
    }
    return cluster;
}

bool PlacesCluster::isSameAs(const PlacesCluster& other) const {
    // Coordinates are compared exactly, without tolerance. `filter` and `image` are left out, so
    // clusters that differ only in those count as the same.
    return coordinate_.latitude == other.coordinate_.latitude &&
           coordinate_.longitude == other.coordinate_.longitude && category == other.category &&
           count == other.count;
}

int PlacesCluster::categoryNumberForString(const std::string& name) {
    static const std::map<std::string, int> numbers = {{"message", 1}, {"document", 2}, {"media", 3},
                                                       {"event", 4},   {"contact", 5},  {"music", 6}};
    // The match is case-sensitive: "media" gives 3, "Media" gives 0.
    auto found = numbers.find(name);
    return found == numbers.end() ? 0 : found->second;
}

int PlacesCluster::iconTypeForCategory(const std::string& name) {
    int number = categoryNumberForString(name);
    // "music" is 6 and gives 5; an unknown name gives 1, the same as "document" (2 - 1).
    return number == 0 ? 1 : number - 1;
}

std::optional<std::string> PlacesCluster::abbreviatedName() const {
    // Room enough for any value: a 64-bit number takes at most 20 characters with its sign, plus
    // the terminator. The count is written in full, so 12500 gives "12500".
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(count));
    return std::string(text);
}

std::string PlacesCluster::actionTitle() const {
    // Both the filter and its region may be missing; either case gives an empty title.
    auto area = filter ? filter->regionFilter() : nullptr;
    return area ? area->regionDescription() : std::string();
}

std::shared_ptr<gfx::Image> PlacesCluster::titleIcon() const {
    return TimelineDiscItem::titleIconForCategory(category);
}

gfx::Color PlacesCluster::defaultColor() const {
    return filter ? filter->filterColor() : gfx::Color::black();
}

DentFilterPtr PlacesCluster::dentFilterMergedWith(const DentFilterPtr& current) const {
    return filterMerging(current, filter);
}

void PlacesCluster::requestImageWithCompletion(ImageCompletion, ImageFailure failure) {
    // The success callback is never used, even when `image` holds a photo. The failure runs before
    // this method returns, so callers must be ready for it during the call.
    if (failure) failure(base::strongSelf(this));
}

std::optional<std::vector<std::string>> PlacesCluster::categories() const {
    return filter ? filter->includedCategories() : std::nullopt;
}

void PlacesCluster::requestExtendedItemInfo(InfoCompletion completion) {
    PlacesRegion::lookupRegionName(filter, base::strongSelf(this), std::move(completion), geoName_);
}

void PlacesCluster::activityItemProviderWithCompletion(ShareItemsCompletion completion) {
    WheelActionItemBase::activityItemProviderWithCompletion(std::move(completion), filter);
}

bool PlacesCluster::respondsTo(Optional operation) const {
    // Has to be kept in step with the optional methods this class implements, since every
    // operation not listed here is reported as unsupported.
    return operation == Optional::TitleIcon || operation == Optional::RequestExtendedItemInfo ||
           operation == Optional::ActivityItemProviderWithCompletion;
}

}  // namespace murvel
