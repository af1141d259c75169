// Decoded pictures under text keys (digests, usually) with a budget of pixel bytes: the least recently used
// go first once the budget is passed, or once the process's caches of pictures together pass theirs
// (gfx::ImageBudget, which the cache joins). Main thread only, like the views that fill it (checked in test
// builds).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "base/LruCache.h"
#include "base/ThreadChecks.h"
#include "gfx/Image.h"
#include "gfx/ImageBudget.h"

namespace gfx {

class ImageCache : private ImageBudget::Member {
public:
    // `name`: what the cache holds, for measurements.
    explicit ImageCache(std::size_t budgetBytes, std::string name = "pictures") : images_(budgetBytes) {
        ImageBudget::shared().join(*this, std::move(name));
    }
    ~ImageCache() override { ImageBudget::shared().leave(*this); }
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The picture under `key`, now the most recently used; nullptr when it is not kept (or never was).
    std::shared_ptr<Image> find(const std::string& key) {
        MURVEL_CHECK_MAIN_QUEUE("gfx::ImageCache");
        auto* found = images_.find(key);
        return found ? *found : nullptr;
    }
    void put(const std::string& key, std::shared_ptr<Image> image) {
        MURVEL_CHECK_MAIN_QUEUE("gfx::ImageCache");
        if (!image) return;
        std::size_t cost = bytesOf(*image);
        images_.put(key, std::move(image), cost);
        ImageBudget::shared().keepWithin();
    }
    void clear() {
        MURVEL_CHECK_MAIN_QUEUE("gfx::ImageCache");
        images_.clear();
    }
    std::size_t size() const { return images_.size(); }
    std::size_t used() const { return images_.used(); }

    // What a decoded picture takes in memory: four bytes a pixel.
    static std::size_t bytesOf(const Image& image) {
        return std::size_t(std::max(image.pixelWidth(), 0)) * std::size_t(std::max(image.pixelHeight(), 0)) *
               4;
    }

private:
    std::size_t heldBytes() override { return images_.used(); }
    std::optional<std::uint64_t> oldestUse() override { return images_.oldestUse(); }
    void dropOldest() override { images_.dropOldest(); }

    base::LruCache<std::string, std::shared_ptr<Image>> images_;
};

}  // namespace gfx
