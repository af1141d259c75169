// Memory for a tree of values that is built in one go (a JSON document being read).
//
// The arena hands out pieces of large chunks, so that building a tree of thousands of containers and texts
// costs a few large allocations instead of one or two small ones each. All the chunks of one arena form a
// document whose memory is freed at once, when its last piece is given back; a piece finds its document from
// the distance back to its chunk, which its owner keeps (see String and the container blocks of
// ValueElements.h), so whoever gives it back needs no arena, on whatever thread that happens.
//
// While the tree is being built the arena holds the document open. finish() hands it over to the pieces made
// so far (each counts once; a text that its container holds without counting costs nothing) and to any
// retain()s made meanwhile. An arena that is not finished (the reading failed) frees everything it made: none
// of it may have escaped.
//
// The last counted piece is the tree's root (a reader makes the inner containers first). As long as nothing
// of the document has been held from outside the tree (no inner container or text copied out, no container
// changed), the root is the only way to any of it, so the root's end frees the whole document at once
// (releaseWhole) instead of walking the tree to give every piece back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/String.h"

namespace base {

class ValueArena {
public:
    struct Chunk;
    struct Document;

    // `expectedBytes`: about how much the tree will take, to size the first chunk.
    explicit ValueArena(std::size_t expectedBytes = 0) noexcept;
    ~ValueArena();
    ValueArena(const ValueArena&) = delete;
    ValueArena& operator=(const ValueArena&) = delete;

    // `bytes` of memory aligned to 8, and the distance from its chunk's start, which the piece's owner keeps
    // to give it back. `counted`: whether the piece holds the document open (it is given back with
    // release()); pieces that are not counted live as long as the document.
    void* allocate(std::size_t bytes, std::uint32_t& chunkOffset, bool counted = true) {
        bytes = bytes == 0 ? 8 : (bytes + 7) & ~std::size_t(7);
        char* piece;
        if (static_cast<std::size_t>(end_ - next_) < bytes) [[unlikely]] {
            piece = open(bytes, chunkOffset);
        } else {
            piece = next_;
            next_ += bytes;
            chunkOffset = static_cast<std::uint32_t>(piece - reinterpret_cast<char*>(current_));
        }
        if (counted) {
            ++pieces_;
            last_ = piece;
        }
        return piece;
    }

    // Hands the document over to its pieces (see above).
    void finish() noexcept;

    // One more holder of the document of the piece at `piece` (distance `chunkOffset` from its chunk).
    static void retain(const void* piece, std::uint32_t chunkOffset) noexcept;
    // Gives one hold back; the document is freed with the last one. `size`: the bytes of a piece that is no
    // longer used (AddressSanitizer reports later uses of them), or 0.
    static void release(const void* piece, std::uint32_t chunkOffset, std::size_t size = 0) noexcept;

    // A container piece gets one more holder: unless it is the root, the document can no longer go at once.
    static void containerCopied(const void* piece, std::uint32_t chunkOffset) noexcept;
    // A container piece is about to change: the document can no longer go at once.
    static void containerChanging(const void* piece, std::uint32_t chunkOffset) noexcept;
    // Frees the whole document when `piece` is its root and nothing of it is held from outside the tree; the
    // root's last holder calls it instead of destroying the tree. Answers whether it did.
    static bool releaseWhole(const void* piece, std::uint32_t chunkOffset) noexcept;

private:
    char* open(std::size_t atLeast, std::uint32_t& chunkOffset);

    Document* document_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    Chunk* current_ = nullptr;
    void* last_ = nullptr;         // the last counted piece
    std::size_t pieces_ = 0;       // counted pieces handed out
    std::size_t nextSize_ = 4096;  // size of the next chunk; grows up to a ceiling
};

// Copies `n` bytes and answers whether all of them are below 0x80 (and so valid UTF-8), eight at a time. Both
// `from` and `to` have at least 8 bytes that may be read or written, whatever `n` is.
inline bool copyCheckingAscii(char* to, const char* from, std::size_t n) noexcept {
    std::uint64_t bits = 0;
    if (n < 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
        bits = n == 0 ? 0 : word & (~std::uint64_t(0) >> (64 - 8 * n));
    } else {
#if defined(__SSE2__)
        if (n >= 16) {  // sixteen at a time
            __m128i high = _mm_setzero_si128();
            std::size_t i = 0;
            for (; i + 16 <= n; i += 16) {
                __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), block);
                high = _mm_or_si128(high, block);
            }
            if (i < n) {  // the last sixteen bytes, overlapping some already copied
                __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), block);
                high = _mm_or_si128(high, block);
            }
            return _mm_movemask_epi8(high) == 0;
        }
#endif
        std::size_t i = 0;
        for (std::uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, from + i, 8);
            std::memcpy(to + i, &word, 8);
            bits |= word;
        }
        if (i < n) {  // the last eight bytes, overlapping some already copied
            std::uint64_t word;
            std::memcpy(&word, from + n - 8, 8);
            std::memcpy(to + n - 8, &word, 8);
            bits |= word;
        }
    }
    return (bits & 0x8080808080808080ULL) == 0;
}

// Here rather than with the rest of String: readers make one of these per text they read. With `ascii`, at
// least 8 bytes from the start of `text` are readable however short it is (the JSON reader's padded buffer).
inline String String::borrowedInArena(ValueArena& arena, std::string_view text, std::size_t prefix,
                                      bool* ascii) {
    String result;
    if (text.empty()) {
        if (ascii) *ascii = true;
        return result;
    }
    if (text.size() >= 0xffffffffu) throw std::length_error("text too long");
    auto size = static_cast<std::uint32_t>(text.size());
    std::uint32_t offset;
    char* piece = static_cast<char*>(arena.allocate(prefix + sizeof(Header) + size + 1, offset, false));
    char* bytes = piece + prefix + sizeof(Header);
    new (bytes - sizeof(Header)) Header{size, static_cast<std::uint32_t>(offset + prefix + sizeof(Header))};
    if (ascii)
        *ascii = copyCheckingAscii(bytes, text.data(), size);
    else
        std::memcpy(bytes, text.data(), size);
    bytes[size] = '\0';
    result.bits_ = reinterpret_cast<std::uintptr_t>(bytes) | kBorrowed;
    return result;
}

}  // namespace base
