// Decoded pictures under text keys (digests, usually) with a budget of pixel bytes: the least recently used
// go first once the budget is passed. Main thread only, like the views that fill it (checked in test builds).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "base/LruCache.h"
#include "base/ThreadChecks.h"
#include "gfx/Image.h"

namespace gfx {

class ImageCache {
public:
    explicit ImageCache(std::size_t budgetBytes) : images_(budgetBytes) {}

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
    }
    void clear() {
        MURVEL_CHECK_MAIN_QUEUE("gfx::ImageCache");
        images_.clear();
    }
    std::size_t size() const { return images_.size(); }
    std::size_t used() const { return images_.used(); }

    // What a decoded picture takes in memory: four bytes a pixel.
    static std::size_t bytesOf(const Image& image) {
        return std::size_t(std::max(image.pixelWidth(), 0)) * std::size_t(std::max(image.pixelHeight(), 0)) * 4;
    }

private:
    base::LruCache<std::string, std::shared_ptr<Image>> images_;
};

}  // namespace gfx
