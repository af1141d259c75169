#include "model/IndexCellData.h"

#include <cmath>

#include "Vello/ContentManager.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "model/PreferencesManager.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// The pictures of the people and tags indexes, by image: the entries hold them weakly.
gfx::ImageCache& indexPictures() {
    static auto* cache = new gfx::ImageCache(32u << 20, "people and tag pictures");
    return *cache;
}

// The largest a person's or tag's picture is shown, in points: a cell pinched to its largest.
constexpr double kPictureSide = 120;

std::string indexPictureKey(const gfx::Image& image) {
    return std::to_string(image.identity());
}

}  // namespace

IndexCellData::IndexCellData(std::optional<base::Dictionary> data, std::optional<std::string> partition,
                             bool placeholder)
    : data_(std::move(data)), isPlaceholder_(placeholder), partition_(std::move(partition)) {}

std::shared_ptr<gfx::Image> IndexCellData::cachedImage() const {
    auto image = cachedImage_.lock();
    if (image) indexPictures().find(indexPictureKey(*image));  // now the most recently used
    return image;
}

void IndexCellData::setCachedImage(std::shared_ptr<gfx::Image> image) {
    if (image) indexPictures().put(indexPictureKey(*image), image);
    cachedImage_ = image;
}

std::optional<std::string> IndexCellData::partitionOf(const base::Dictionary& entry) {
    const auto* text = entry.getString("partition");
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> IndexCellData::text(std::string_view key) const {
    if (!data_) return std::nullopt;
    const auto* value = data_->getString(key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<net::URL> IndexCellData::imageURL() const {
    auto address = text("imageURL");
    return address ? net::URL::parse(*address) : std::nullopt;
}

DentFilterPtr IndexCellData::dentFilter() const {
    auto token = tokenObject();
    if (!token) return nullptr;
    auto filter = DentFilter::withDictionary(
        base::Dictionary{{"operation", "inSearchTokens"}, {"tokens", base::Array{std::move(*token)}}});
    filter->setFilterOriginator(originator());
    return filter;
}

DentFilterPtr IndexCellData::dentFilterMergedWith(const DentFilterPtr& filter) const {
    auto own = dentFilter();
    if (!own) return filter;
    DentFilterPtr merged;
    if (!filter || !filter->filter())
        merged = own;
    else if (PreferencesManager::manager().booleanForKey(DistinctViewFiltersPreference))
        merged = filter->dentFilterByMergingFilter(own);
    else
        merged = filter->dentFilterByAddingOperation(own);
    // A copy, so that marking it never touches a filter the caller holds (a rewrite may answer one).
    merged = merged->copy();
    merged->setFilterOriginator(originator());
    return merged;
}

DentFilterPtr IndexCellData::filterWithoutViewNode(const DentFilterPtr& filter,
                                                   const std::string& operation) const {
    if (!filter || filter->filterOriginator() != originator()) return filter;
    if (!PreferencesManager::manager().booleanForKey(DistinctViewFiltersPreference)) return filter;
    return filter->dentFilterByRemovingOperation(operation);
}

void IndexCellData::requestImageWithCompletion(ImageCompletion completion, ImageFailure) {
    auto self = base::strongSelf(this);
    if (auto image = cachedImage(); image || !imageURL() || !imageDigest()) {
        if (completion) completion(image, self);
        return;
    }
    // The picture is kept and handed over on the main queue, where the cells read it.
    ContentManager::manager().deliverContentOnMain(
        imageURL(), *imageDigest(), self,
        [](const std::optional<base::Data>& data) -> std::shared_ptr<gfx::Image> {
            // Shown in a disc of at most kPictureSide points: decoded no larger than it fills that.
            int side = int(std::ceil(kPictureSide * views::Screen::main().scale()));
            return data ? gfx::Image::fillingFromData(
                              std::span<const std::uint8_t>(data->bytes(), data->size()), side)
                        : nullptr;
        },
        [completion = std::move(completion)](WheelActionItem& item, std::shared_ptr<gfx::Image> image) {
            static_cast<IndexCellData&>(item).setCachedImage(image);
            if (completion) completion(image, item.shared_from_this());
        });
}

}  // namespace murvel
