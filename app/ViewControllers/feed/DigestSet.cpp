#include "ViewControllers/feed/DigestSet.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace murvel {

namespace {
constexpr std::size_t kMarkGroup = 8;  // marks read as one word
constexpr std::uint64_t kEveryMarkLow = 0x0101010101010101ULL;
constexpr std::uint64_t kEveryMarkHigh = 0x8080808080808080ULL;
constexpr std::size_t kFirstSlots = 2048;
constexpr std::size_t kSlotGrowth = 4;              // few moves: each costs a pass over the texts
constexpr std::size_t kGuessedEntryBytes = 8 + 32;  // a text's entry before any is held

std::uint8_t digestMark(std::uint32_t hash) {
    return static_cast<std::uint8_t>(0x80 | (hash >> 25));
}

std::uint64_t digestWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint32_t digestEntryWord(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint64_t digestHalfWord(const char* p) {
    std::uint32_t half;
    std::memcpy(&half, p, sizeof half);
    return half;
}

std::uint64_t digestMix(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
    return hash ^ (hash >> 32);
}

// Digests are short: eight bytes at a time, the last eight (or four) read where they end, overlapping the
// bytes before them, with the length mixed in first so that such overlaps tell texts apart.
std::uint32_t digestHash(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t hash = digestMix(0x243F6A8885A308D3ULL, n);
    if (n >= 8) {
        for (; n > 8; p += 8, n -= 8) hash = digestMix(hash, digestWord(p));
        hash = digestMix(hash, digestWord(p + n - 8));
    } else if (n >= 4) {
        hash = digestMix(hash, digestHalfWord(p) << 32 | digestHalfWord(p + n - 4));
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
        };
        hash = digestMix(hash, byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1));
    }
    hash *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The lowest byte of the result holds the mark of the first slot, whatever the processor's byte order.
std::uint64_t markGroupAt(const std::uint8_t* marks) {
    std::uint64_t group;
    std::memcpy(&group, marks, sizeof group);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (std::size_t i = 0; i < kMarkGroup; ++i)
            swapped |= ((group >> (i * 8)) & 0xFF) << ((kMarkGroup - 1 - i) * 8);
        group = swapped;
    }
    return group;
}

// The high bit of every byte of `x` that is zero.
std::uint64_t zeroMarkBytes(std::uint64_t x) {
    return ~(((x & ~kEveryMarkHigh) + ~kEveryMarkHigh) | x) & kEveryMarkHigh;
}
}  // namespace

std::size_t DigestSet::freeSlotFrom(std::size_t at) const {
    const std::size_t mask = slotCount_ - 1;
    for (;; at = (at + kMarkGroup) & mask) {
        if (const std::uint64_t free = ~markGroupAt(&marks_[at]) & kEveryMarkHigh)
            return (at + static_cast<std::size_t>(std::countr_zero(free)) / 8) & mask;
    }
}

void DigestSet::setMark(std::size_t at, std::uint8_t mark) {
    marks_[at] = mark;
    if (at < kMarkGroup) marks_[slotCount_ + at] = mark;
}

std::size_t DigestSet::find(std::string_view digest, std::uint32_t hash, bool& found) const {
    const std::size_t mask = slotCount_ - 1;
    const std::uint64_t marks = kEveryMarkLow * digestMark(hash);
    for (std::size_t at = hash & mask;; at = (at + kMarkGroup) & mask) {
        const std::uint64_t group = markGroupAt(&marks_[at]);
        std::uint64_t hits = zeroMarkBytes(group ^ marks);
        const std::uint64_t free = ~group & kEveryMarkHigh;
        // A text's slot comes before the first free one after its place.
        if (free) hits &= free ^ (free - 1);
        for (; hits; hits &= hits - 1) {
            const std::size_t i = (at + static_cast<std::size_t>(std::countr_zero(hits)) / 8) & mask;
            const char* entry = text_.data() + slots_[i];
            if (digestEntryWord(entry) == hash && digestEntryWord(entry + 4) == digest.size() &&
                std::string_view(entry + 8, digest.size()) == digest) {
                found = true;
                return i;
            }
        }
        if (free) {
            found = false;
            return (at + static_cast<std::size_t>(std::countr_zero(free)) / 8) & mask;
        }
    }
}

bool DigestSet::contains(std::string_view digest) const {
    if (slotCount_ == 0) return false;
    bool found = false;
    find(digest, digestHash(digest), found);
    return found;
}

bool DigestSet::insert(std::string_view digest) {
    if ((count_ + 1) * 4 > slotCount_ * 3) rehash(slotCount_ == 0 ? kFirstSlots : slotCount_ * kSlotGrowth);
    const std::uint32_t hash = digestHash(digest);
    bool found = false;
    const std::size_t at = find(digest, hash, found);
    if (found) return false;
    slots_[at] = static_cast<std::uint32_t>(text_.size());
    setMark(at, digestMark(hash));
    const std::uint32_t head[2] = {hash, static_cast<std::uint32_t>(digest.size())};
    text_.append(reinterpret_cast<const char*>(head), sizeof head);
    text_.append(digest);
    ++count_;
    return true;
}

void DigestSet::reserve(std::size_t count) {
    std::size_t slots = slotCount_ == 0 ? kFirstSlots : slotCount_;
    while (count * 4 > slots * 3) slots *= kSlotGrowth;
    if (slots != slotCount_) rehash(slots);
    // The texts' room too, by the length of those held (a guess at first), growing by half at least so that
    // many calls cost few moves.
    const std::size_t entryBytes = count_ ? text_.size() / count_ : kGuessedEntryBytes;
    if (count > count_) {
        const std::size_t wanted = text_.size() + (count - count_) * entryBytes;
        if (wanted > text_.capacity())
            text_.reserve(std::max(wanted, text_.capacity() + text_.capacity() / 2));
    }
}

void DigestSet::rehash(std::size_t slots) {
    // The texts' entries in the order added, each placed by the hash it keeps: no text is hashed again.
    slots_ =
        std::make_unique_for_overwrite<std::uint32_t[]>(slots);  // a slot is read only where its mark is set
    marks_.assign(slots + kMarkGroup, 0);
    slotCount_ = slots;
    const std::size_t mask = slots - 1;
    for (std::size_t offset = 0; offset < text_.size();) {
        const std::uint32_t hash = digestEntryWord(text_.data() + offset);
        const std::size_t at = freeSlotFrom(hash & mask);
        slots_[at] = static_cast<std::uint32_t>(offset);
        setMark(at, digestMark(hash));
        offset += 8 + digestEntryWord(text_.data() + offset + 4);
    }
}

void DigestSet::clear() {
    text_.clear();
    slots_.reset();
    marks_.clear();
    slotCount_ = 0;
    count_ = 0;
}

}  // namespace murvel
