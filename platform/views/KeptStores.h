// The bitmaps a compositor's frames left on layers. Those of layers taken out of the tree are let go, and
// those of layers not shown (off the target, hidden, in a reuse pool) count in the process's budget of
// pictures (gfx::ImageBudget) alongside the caches: past it, the least recently used go first, whether a
// cached picture or the bitmap of a layer shown longest ago. After a relief of that budget none are kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gfx/Image.h"
#include "gfx/ImageBudget.h"
#include "views/Layer.h"

namespace views::compositing {

class KeptStores : private gfx::ImageBudget::Member {
public:
    static constexpr uint64_t kSweepEvery = 30;  // frames

    KeptStores();
    ~KeptStores() override;
    KeptStores(const KeptStores&) = delete;
    KeptStores& operator=(const KeptStores&) = delete;

    // Bytes a layer's bitmaps hold that letting them go gives back: a contents image shown as it is stays
    // with its layer.
    static int64_t bytesOf(const Layer& layer);
    // Lets go of the layer's bitmaps.
    static void letGo(const Layer& layer);

    // While a frame walks the layers, none of their bitmaps are let go of (a picture cached by a layer's
    // drawing keeps the budget at once).
    void setWalking(bool walking) { walking_ = walking; }
    // Notes the layers a frame of `root` showed, keeps the budget, and now and then lets go of the bitmaps of
    // layers no longer in the tree.
    void frameDrawn(const Layer& root, const std::vector<const Layer*>& shown);

    struct Bytes {
        int64_t shown = 0, unshown = 0;
    };
    // What the layers the last frame showed hold, and what the others kept hold (for measurements).
    Bytes bytes() const;

private:
    struct Holder {
        std::weak_ptr<const Layer> layer;
        uint64_t seen = 0;  // the frame that last showed it
        uint64_t used = 0;  // that frame's use stamp (base::nextUseStamp)
        int64_t bytes = 0;
        std::list<const Layer*>::iterator place;
    };

    std::size_t heldBytes() override;
    std::optional<std::uint64_t> oldestUse() override;
    void dropOldest() override;
    void forget(std::unordered_map<const Layer*, Holder>::iterator it);

    std::unordered_map<const Layer*, Holder> holders_;
    std::list<const Layer*> recent_;  // most recently shown first
    uint64_t frame_ = 0;
    uint64_t reliefs_ = 0;  // the picture budget's reliefs seen
    int64_t bytes_ = 0;     // of all holders
    std::atomic<int64_t> unshownBytes_{0};
    bool walking_ = false;
};

}  // namespace views::compositing
