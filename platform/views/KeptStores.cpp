#include "views/KeptStores.h"

#include <algorithm>

#include "gfx/ImageBudget.h"
#include "views/BackingStores.h"

namespace views::compositing {

int64_t KeptStores::bytesOf(const Layer& layer) {
    int64_t bytes = 0;
    if (auto store = std::static_pointer_cast<Store>(layer.backingStore)) bytes += bytesOf(store->image);
    if (auto group = std::static_pointer_cast<GroupStore>(layer.groupStore)) bytes += bytesOf(group->image);
    return bytes;
}
void KeptStores::letGo(const Layer& layer) {
    const_cast<Layer&>(layer).backingStore.reset();
    const_cast<Layer&>(layer).groupStore.reset();
}

void KeptStores::frameDrawn(const Layer& root, const std::vector<const Layer*>& shown) {
    ++frame;
    for (const Layer* layer : shown) {
        Holder& holder = holders[layer];
        auto alive = holder.layer.lock();
        if (alive.get() != layer) holder.layer = layer->weak_from_this();
        holder.seen = frame;
        holder.bytes = bytesOf(*layer);
    }
    auto& pictures = gfx::ImageBudget::shared();
    pictures.keepWithin();
    const uint64_t reliefsNow = pictures.reliefs();
    const bool relieved = reliefsNow != reliefs;
    reliefs = reliefsNow;
    if (frame % kSweepEvery && !relieved) return;
    const int64_t budget = relieved ? 0 : kUnshownBudget;
    std::vector<std::pair<uint64_t, const Layer*>> unshown;
    int64_t unshownBytes = 0;
    for (auto it = holders.begin(); it != holders.end();) {
        auto layer = it->second.layer.lock();
        if (!layer) {
            it = holders.erase(it);
            continue;
        }
        if (it->second.seen != frame) {
            std::shared_ptr<const Layer> top = layer;
            while (auto up = top->superlayer()) top = up;
            if (top.get() != &root) {
                letGo(*layer);
                it = holders.erase(it);
                continue;
            }
            unshown.emplace_back(it->second.seen, it->first);
            unshownBytes += it->second.bytes;
        }
        ++it;
    }
    if (unshownBytes <= budget) return;
    std::sort(unshown.begin(), unshown.end());
    for (auto& [seen, pointer] : unshown) {
        if (unshownBytes <= budget) break;
        auto found = holders.find(pointer);
        if (auto layer = found->second.layer.lock()) letGo(*layer);
        unshownBytes -= found->second.bytes;
        holders.erase(found);
    }
}

}  // namespace views::compositing
