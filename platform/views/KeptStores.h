// The bitmaps a compositor's frames left on layers. Those of layers taken out of the tree are let go, and
// those of layers not shown (off the target, hidden, in a reuse pool) are kept only up to a budget, the
// longest unseen let go first, and not at all after a relief of the picture budget (gfx::ImageBudget).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gfx/Image.h"
#include "views/Layer.h"

namespace views::compositing {

struct KeptStores {
    static constexpr int64_t kUnshownBudget = int64_t(128) << 20;  // bytes
    static constexpr uint64_t kSweepEvery = 30;                    // frames

    struct Holder {
        std::weak_ptr<const Layer> layer;
        uint64_t seen = 0;
        int64_t bytes = 0;
    };
    std::unordered_map<const Layer*, Holder> holders;
    uint64_t frame = 0;
    uint64_t reliefs = 0;  // the picture budget's reliefs seen

    static int64_t bytesOf(const std::shared_ptr<gfx::Image>& image) {
        return image ? int64_t(image->pixelWidth()) * image->pixelHeight() * 4 : 0;
    }
    static int64_t bytesOf(const Layer& layer);
    // Lets go of the layer's bitmaps.
    static void letGo(const Layer& layer);
    // Notes the layers a frame of `root` showed; now and then lets go of those no longer in the tree and of
    // unshown ones past the budget.
    void frameDrawn(const Layer& root, const std::vector<const Layer*>& shown);
};

}  // namespace views::compositing
