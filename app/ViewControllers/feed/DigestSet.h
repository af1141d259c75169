// The digests of the records a feed shows: a set of short texts kept in blocks of memory, with a table of
// open addressing over their places, so that adding one costs no allocation of its own. A byte a slot, apart
// from the slots, tells free slots and seven bits of the hash: a search reads those bytes eight at a time,
// which stay in the processor's nearest cache, and a text only where the bits agree.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace murvel {

class DigestSet {
public:
    // False when the set held `digest` already.
    bool insert(std::string_view digest);
    bool contains(std::string_view digest) const;
    std::size_t size() const { return count_; }
    // Makes room for `count` digests in all, so that adding up to them moves nothing.
    void reserve(std::size_t count);
    void clear();

private:
    // The slot holding `digest`, or free slot where it belongs; `found` tells which.
    std::size_t find(std::string_view digest, std::uint32_t hash, bool& found) const;
    std::size_t freeSlotFrom(std::size_t at) const;
    void setMark(std::size_t at, std::uint8_t mark);
    void rehash(std::size_t slots);
    // Room at the end of the texts for an entry of `bytes`; `place` is where it lies (see slots_). Null when
    // every block a place can name is taken.
    char* appendEntry(std::size_t bytes, std::uint32_t& place);
    static std::uint32_t placeOf(std::size_t block, std::size_t offset) {
        return static_cast<std::uint32_t>(block << kPlaceBits | offset);
    }
    const char* entryAt(std::uint32_t place) const {
        return blocks_[place >> kPlaceBits].bytes.get() + (place & ((std::uint32_t(1) << kPlaceBits) - 1));
    }

    // Each text as its hash and its length (four bytes each) and then its bytes, in the order added, in
    // blocks that never move, so that growing copies nothing; a text longer than a block has one of its own.
    static constexpr unsigned kPlaceBits = 16;
    static constexpr std::size_t kBlockBytes = std::size_t(1) << kPlaceBits;  // at most
    static constexpr std::size_t kFirstBlockBytes = 2048;
    static constexpr std::size_t kMostBlocks = std::size_t(1) << (32 - kPlaceBits);
    struct TextBlock {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
        std::size_t size = 0;
    };
    std::vector<TextBlock> blocks_;
    // Per slot, where its text's entry lies: its block's number times 2^kPlaceBits and its offset there;
    // slotCount_ of them, a power of two, at most three quarters used.
    std::unique_ptr<std::uint32_t[]> slots_;
    std::size_t slotCount_ = 0;
    // Per slot: 0 free, else 0x80 and the hash's top seven bits; then the first eight again, so that eight
    // marks from any slot on read as one word.
    std::vector<std::uint8_t> marks_;
    std::size_t count_ = 0;
};

}  // namespace murvel
