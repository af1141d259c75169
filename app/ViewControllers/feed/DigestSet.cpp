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
constexpr std::size_t kSlotGrowth = 4;  // few moves: each costs a pass over the texts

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

// The 128-bit product of two words folded to one, which mixes every bit of both into the result, and the
// two words again: where one of them is zero the product would otherwise forget the other.
std::uint64_t digestMultiply(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64) ^ a ^ b;
}

// Digests are short: sixteen bytes at a time in two words that are multiplied together, the last sixteen (or
// eight, or four) read where they end, overlapping the bytes before them, with the length mixed in first so
// that such overlaps tell texts apart. One product per sixteen bytes keeps the steps that wait for each other
// few.
std::uint32_t digestHash(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t a = 0x243F6A8885A308D3ULL ^ n;
    std::uint64_t b = 0x13198A2E03707344ULL;
    if (n > 16) {
        for (; n > 16; p += 16, n -= 16)
            a = digestMultiply(digestWord(p) ^ a, digestWord(p + 8) ^ 0xA4093822299F31D0ULL);
        a ^= digestWord(p + n - 16);
        b ^= digestWord(p + n - 8);
    } else if (n >= 8) {
        a ^= digestWord(p);
        b ^= digestWord(p + n - 8);
    } else if (n >= 4) {
        a ^= digestHalfWord(p) << 32 | digestHalfWord(p + n - 4);
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
        };
        a ^= byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
    }
    const std::uint64_t hash = digestMultiply(a ^ 0x082EFA98EC4E6C89ULL, b ^ 0x452821E638D01377ULL);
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
            const char* entry = entryAt(slots_[i]);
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
    char* entry = appendEntry(8 + digest.size(), slots_[at]);
    if (!entry) return true;  // more texts than places can name (gigabytes): new, but not kept
    setMark(at, digestMark(hash));
    const std::uint32_t head[2] = {hash, static_cast<std::uint32_t>(digest.size())};
    std::memcpy(entry, head, sizeof head);
    std::memcpy(entry + 8, digest.data(), digest.size());
    ++count_;
    return true;
}

void DigestSet::reserve(std::size_t count) {
    std::size_t slots = slotCount_ == 0 ? kFirstSlots : slotCount_;
    while (count * 4 > slots * 3) slots *= kSlotGrowth;
    if (slots != slotCount_) rehash(slots);
}

char* DigestSet::appendEntry(std::size_t bytes, std::uint32_t& place) {
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
        if (blocks_.size() == kMostBlocks) return nullptr;
        // Small at first, for the feeds that show a few records: each block twice the one before.
        const std::size_t doubled = blocks_.empty() ? kFirstBlockBytes : 2 * blocks_.back().size;
        const std::size_t size = std::max(std::min(doubled, kBlockBytes), bytes);
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), 0, size});
    }
    TextBlock& block = blocks_.back();
    place = placeOf(blocks_.size() - 1, block.used);
    char* entry = block.bytes.get() + block.used;
    block.used += bytes;
    return entry;
}

void DigestSet::rehash(std::size_t slots) {
    // The texts' entries in the order added, each placed by the hash it keeps: no text is hashed again.
    slots_ =
        std::make_unique_for_overwrite<std::uint32_t[]>(slots);  // a slot is read only where its mark is set
    marks_.assign(slots + kMarkGroup, 0);
    slotCount_ = slots;
    const std::size_t mask = slots - 1;
    for (std::size_t number = 0; number < blocks_.size(); ++number) {
        const TextBlock& block = blocks_[number];
        for (std::size_t offset = 0; offset < block.used;) {
            const char* entry = block.bytes.get() + offset;
            const std::uint32_t hash = digestEntryWord(entry);
            const std::size_t at = freeSlotFrom(hash & mask);
            slots_[at] = placeOf(number, offset);
            setMark(at, digestMark(hash));
            offset += 8 + digestEntryWord(entry + 4);
        }
    }
}

void DigestSet::clear() {
    blocks_.clear();
    slots_.reset();
    marks_.clear();
    slotCount_ = 0;
    count_ = 0;
}

}  // namespace murvel
