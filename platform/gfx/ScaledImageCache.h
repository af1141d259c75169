// Copies of images scaled down to the pixel size they are shown at, each made once with cairo's good
// (convolution) filter. A thumbnail shown at a fractional pixel offset then costs a bilinear pass over its
// few shown pixels instead of a convolution over the whole source every time it is drawn.
#pragma once

#include "base/LruCache.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"
#include "gfx/ImageBudget.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gfx {

// Draws `image` as displayed (orientation and scale applied) into `rect` (user space of `cr`) with `filter`,
// the edges padded so that they stay crisp when scaled.
void paintImage(cairo_t* cr, const Image& image, const Rect& rect, cairo_filter_t filter);

// The copies take part in the process's budget of pictures (gfx::ImageBudget) when the cache joins it, as the
// shared one does. A copy goes when its image goes: no later image can ask for it.
class ScaledImageCache : private ImageBudget::Member {
public:
    // The table drawing uses; holds at most kSharedBudget bytes of copies.
    static ScaledImageCache& shared();
    static constexpr std::size_t kSharedBudget = 32u << 20;

    explicit ScaledImageCache(std::size_t budgetBytes);
    ~ScaledImageCache() override;
    ScaledImageCache(const ScaledImageCache&) = delete;
    ScaledImageCache& operator=(const ScaledImageCache&) = delete;

    // `image` as displayed, scaled to `width` x `height` pixels (scale 1, upright), made on the first ask and
    // kept while it is among the recently used. Keyed by the image's identity, so a new image never gets the
    // copy of an old one. nullptr for an empty size or a copy larger than an eighth of the budget.
    // `padded`: the copy has a border of one pixel more on each side, its edge pixels repeated, so that it
    // is placed one pixel up and left of where the picture goes (drawn without extending its edges: pixman's
    // quick paths, where an extended edge under a clip's coverage takes its general one).
    std::shared_ptr<Image> scaled(const Image& image, int width, int height, bool padded = false);
    // Bytes of the copies kept now.
    std::size_t usedBytes();

private:
    friend class Image;
    // Lets go of the copies of the image with that identity, in every cache (the image's destructor).
    static void imageGone(std::uint64_t image);

    std::size_t heldBytes() override { return usedBytes(); }
    std::optional<std::uint64_t> oldestUse() override;
    void dropOldest() override;

    struct Key {
        std::uint64_t image;
        int width, height;
        bool padded = false;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::uint64_t>()(k.image) ^ (std::size_t(k.width) << 40) ^
                   (std::size_t(k.height) << 20) ^ std::size_t(k.padded);
        }
    };

    // Takes the key out of the sizes kept of its image.
    void unindex(const Key& key);

    std::mutex mutex_;
    base::LruCache<Key, std::shared_ptr<Image>, KeyHash> copies_;
    std::unordered_map<std::uint64_t, std::vector<Key>> sizes_;  // each image's copies
};

}  // namespace gfx
