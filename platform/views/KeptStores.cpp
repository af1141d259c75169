/*
 * Keeps account of the bitmaps that drawn layers still hold and lets go of those no longer wanted.
 * frameDrawn() moves the layers just shown to the front of a list, so those not shown gather at
 * its end, where both its own sweep and the budget's dropOldest() take from. The map and the list
 * hold the same layers, and the byte totals follow by differences. A holder counts as shown while
 * its `seen` equals frame_.
 */
#include "views/KeptStores.h"

#include <algorithm>

#include "base/LruCache.h"
#include "views/BackingStores.h"

namespace views::compositing {

namespace {

int64_t pixelBytes(const std::shared_ptr<gfx::Image>& image) {
    // The first factor is widened so that the product is computed in 64 bits.
    return image ? int64_t(image->pixelWidth()) * image->pixelHeight() * 4 : 0;
}

}  // namespace

KeptStores::KeptStores() {
    gfx::ImageBudget::shared().join(*this, "layers not shown");
}

KeptStores::~KeptStores() {
    gfx::ImageBudget::shared().leave(*this);
}

int64_t KeptStores::bytesOf(const Layer& layer) {
    int64_t bytes = 0;
    if (auto store = std::static_pointer_cast<Store>(layer.backingStore);
        store && store->image != layer.contents())
        bytes += pixelBytes(store->image);
    if (auto group = std::static_pointer_cast<GroupStore>(layer.groupStore))
        bytes += pixelBytes(group->image);
    return bytes;
}

void KeptStores::letGo(const Layer& layer) {
    const_cast<Layer&>(layer).backingStore.reset();
    const_cast<Layer&>(layer).groupStore.reset();
}

void KeptStores::frameDrawn(const Layer& root, const std::vector<const Layer*>& shown) {
    // A new frame number makes every holder count as not shown until the loop below marks it.
    ++frame_;
    const uint64_t stamp = base::nextUseStamp();
    int64_t shownBytes = 0;
    for (const Layer* layer : shown) {
        auto [it, added] = holders_.try_emplace(layer);
        Holder& holder = it->second;
        if (added) {
            recent_.push_front(layer);
            holder.place = recent_.begin();
        } else {
            recent_.splice(recent_.begin(), recent_, holder.place);
        }
        auto alive = holder.layer.lock();
        // A new holder has no layer yet, and the address of a layer that died may have gone to a
        // new one; in both cases the weak pointer is set afresh.
        if (alive.get() != layer) holder.layer = layer->weak_from_this();
        // A layer may show twice in one frame (as its own mask): counted once.
        if (holder.seen == frame_) shownBytes -= holder.bytes;
        const int64_t bytes = bytesOf(*layer);
        // Only the difference is added: a layer that went from 400 to 1000 bytes raises the total
        // by 600.
        bytes_ += bytes - holder.bytes;
        shownBytes += bytes;
        holder.bytes = bytes;
        holder.seen = frame_;
        holder.used = stamp;
    }
    unshownBytes_.store(bytes_ - shownBytes, std::memory_order_relaxed);

    auto& pictures = gfx::ImageBudget::shared();
    const uint64_t reliefsNow = pictures.reliefs();
    const bool relieved = reliefsNow != reliefs_;
    reliefs_ = reliefsNow;
    if (relieved || frame_ % kSweepEvery == 0) {
        // The layers not shown lie at the end of the list: after a relief none keep their bitmaps, else
        // those taken out of the tree (or gone) do not.
        for (auto next = recent_.end(); next != recent_.begin();) {
            auto found = holders_.find(*std::prev(next));
            // The shown layers were all moved to the front, so the first one met from the back
            // ends the sweep.
            if (found->second.seen == frame_) break;
            auto layer = found->second.layer.lock();
            bool inTree = false;
            if (layer && !relieved) {
                std::shared_ptr<const Layer> top = layer;
                while (auto up = top->superlayer()) top = up;
                inTree = top.get() == &root;
            }
            if (inTree) {
                // What it holds may have changed while it was not shown (its bitmap let go of elsewhere).
                const int64_t bytes = bytesOf(*layer);
                bytes_ += bytes - found->second.bytes;
                unshownBytes_.fetch_add(bytes - found->second.bytes, std::memory_order_relaxed);
                found->second.bytes = bytes;
                --next;
                continue;
            }
            if (layer) letGo(*layer);
            forget(found);  // `next` stays valid
        }
    }
    // Comes after the totals are settled, since the budget may call back into heldBytes() and
    // dropOldest().
    pictures.keepWithin();
}

void KeptStores::forget(std::unordered_map<const Layer*, Holder>::iterator it) {
    bytes_ -= it->second.bytes;
    // The bytes of a layer shown by the last frame are not part of the unshown count, so they are
    // not taken off it.
    if (it->second.seen != frame_) unshownBytes_.fetch_sub(it->second.bytes, std::memory_order_relaxed);
    recent_.erase(it->second.place);
    holders_.erase(it);
}

std::size_t KeptStores::heldBytes() {
    // The count is signed; a negative one would turn into a huge size if it were not held at zero.
    return std::size_t(std::max<int64_t>(0, unshownBytes_.load(std::memory_order_relaxed)));
}

std::optional<std::uint64_t> KeptStores::oldestUse() {
    if (walking_ || recent_.empty()) return std::nullopt;
    const Holder& oldest = holders_.find(recent_.back())->second;
    if (oldest.seen == frame_) return std::nullopt;  // every layer kept was shown by the last frame
    return oldest.used;
}

void KeptStores::dropOldest() {
    // Repeats the test, so that nothing is let go during a walk or when even the last layer in the
    // list was just shown.
    if (!oldestUse()) return;
    auto oldest = holders_.find(recent_.back());
    if (auto layer = oldest->second.layer.lock()) letGo(*layer);
    forget(oldest);
}

KeptStores::Bytes KeptStores::bytes() const {
    Bytes bytes;
    // Measured afresh from the living layers, so the result can differ from the running totals
    // when a bitmap changed since its layer was last counted.
    for (const auto& [pointer, holder] : holders_) {
        auto layer = holder.layer.lock();
        if (!layer) continue;
        (holder.seen == frame_ ? bytes.shown : bytes.unshown) += bytesOf(*layer);
    }
    return bytes;
}

}  // namespace views::compositing
