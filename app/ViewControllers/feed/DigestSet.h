// The digests of the records a feed shows: a set of short texts kept in one buffer, with a table of
// open addressing over their places, so that adding one costs no allocation of its own. A byte a slot, apart
// from the slots, tells free slots and seven more bits of the hash: a search reads those bytes, which stay in
// the processor's nearest cache, and a slot only where the bits agree.
#pragma once

#include <cstdint>
#include <string>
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
    struct Slot {
        std::uint32_t hash = 0;    // the low bits of the text's hash
        std::uint32_t offset = 0;  // where the text starts in text_, plus one; 0: a free slot
        std::uint32_t size = 0;
    };
    const Slot* find(std::string_view digest, std::size_t hash, std::size_t& at) const;
    void rehash(std::size_t slots);

    std::string text_;
    std::vector<Slot> slots_;          // a power of two, at most three quarters full
    std::vector<std::uint8_t> marks_;  // per slot: 0 free, else 0x80 and the hash's top seven bits
    std::size_t count_ = 0;
};

}  // namespace murvel
