#include "ViewControllers/feed/DigestSet.h"

#include <functional>

namespace murvel {

const DigestSet::Slot* DigestSet::find(std::string_view digest, std::size_t hash, std::size_t& at) const {
    std::size_t mask = slots_.size() - 1;
    for (at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.offset == 0) return nullptr;
        if (slot.hash == static_cast<std::uint32_t>(hash) && slot.size == digest.size() &&
            std::string_view(text_.data() + slot.offset - 1, slot.size) == digest)
            return &slot;
    }
}

bool DigestSet::contains(std::string_view digest) const {
    if (slots_.empty()) return false;
    std::size_t at = 0;
    return find(digest, std::hash<std::string_view>()(digest), at) != nullptr;
}

bool DigestSet::insert(std::string_view digest) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    auto hash = std::hash<std::string_view>()(digest);
    std::size_t at = 0;
    if (find(digest, hash, at)) return false;
    slots_[at] = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(text_.size() + 1),
                  static_cast<std::uint32_t>(digest.size())};
    text_.append(digest);
    ++count_;
    return true;
}

void DigestSet::grow() {
    // The table's low hash bits place a slot; the slot keeps 32 of them, enough for any table this holds.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.offset == 0) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].offset != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

void DigestSet::clear() {
    text_.clear();
    slots_.clear();
    count_ = 0;
}

}  // namespace murvel
