#include "ViewControllers/feed/DigestSet.h"

#include <functional>

namespace murvel {

namespace {
std::uint8_t markOf(std::size_t hash) { return static_cast<std::uint8_t>(0x80 | (hash >> (sizeof hash * 8 - 7))); }
}  // namespace

const DigestSet::Slot* DigestSet::find(std::string_view digest, std::size_t hash, std::size_t& at) const {
    std::size_t mask = slots_.size() - 1;
    const std::uint8_t mark = markOf(hash);
    for (at = hash & mask;; at = (at + 1) & mask) {
        const std::uint8_t seen = marks_[at];
        if (seen == 0) return nullptr;
        if (seen != mark) continue;
        const Slot& slot = slots_[at];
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
    if ((count_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 1024 : slots_.size() * 2);
    auto hash = std::hash<std::string_view>()(digest);
    std::size_t at = 0;
    if (find(digest, hash, at)) return false;
    slots_[at] = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(text_.size() + 1),
                  static_cast<std::uint32_t>(digest.size())};
    marks_[at] = markOf(hash);
    text_.append(digest);
    ++count_;
    return true;
}

void DigestSet::reserve(std::size_t count) {
    std::size_t slots = slots_.empty() ? 1024 : slots_.size();
    while (count * 4 > slots * 3) slots *= 2;
    if (slots != slots_.size()) rehash(slots);
}

void DigestSet::rehash(std::size_t slots) {
    // The table's low hash bits place a slot; the slot keeps 32 of them, enough for any table this holds.
    std::vector<Slot> old = std::move(slots_);
    std::vector<std::uint8_t> oldMarks = std::move(marks_);
    slots_.assign(slots, Slot{});
    marks_.assign(slots, 0);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t from = 0; from < old.size(); ++from) {
        if (oldMarks[from] == 0) continue;
        std::size_t at = old[from].hash & mask;
        while (marks_[at] != 0) at = (at + 1) & mask;
        slots_[at] = old[from];
        marks_[at] = oldMarks[from];
    }
}

void DigestSet::clear() {
    text_.clear();
    slots_.clear();
    marks_.clear();
    count_ = 0;
}

}  // namespace murvel
