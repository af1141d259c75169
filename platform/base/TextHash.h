// A fast hash of short texts for the look-up tables of values (dictionary indexes, a reader's keys), seeded
// once per process so that crafted keys cannot be made to collide on purpose. Not stable across processes:
// never store it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

namespace detail {

// The bytes of a short text, up to 8, without reading past its end.
inline std::uint64_t tailWord(const char* p, std::size_t n) noexcept {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return word;
}

// The same for a text followed by at least 8 readable bytes: one read, the bytes past the end masked off.
inline std::uint64_t paddedTailWord(const char* p, std::size_t n) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return n == 0 ? 0 : word & (~std::uint64_t(0) >> (64 - 8 * n));
    } else {
        return tailWord(p, n);
    }
}

template <bool Padded>
inline std::uint64_t lastWord(const char* p, std::size_t n) noexcept {
    if constexpr (Padded)
        return paddedTailWord(p, n);
    else
        return tailWord(p, n);
}

// Made on first use, so that tables built while the program starts hash like all later ones.
std::uint64_t makeTextHashSeed() noexcept;
inline std::uint64_t textHashSeed() noexcept {
    static const std::uint64_t seed = makeTextHashSeed();
    return seed;
}

}  // namespace detail

// `Padded`: the text is followed by at least 8 readable bytes (a reader's own buffer), so that its last bytes
// are read in one go; the hash is the same either way.
template <bool Padded = false>
inline std::uint64_t hashText(const char* p, std::size_t n) noexcept {
    std::uint64_t h = detail::textHashSeed() ^ (n * 0x9e3779b97f4a7c15ULL);
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    }
    h = (h ^ detail::lastWord<Padded>(p, n)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 29);
}

inline std::uint64_t hashText(std::string_view text) noexcept {
    return hashText(text.data(), text.size());
}

// Whether `n` bytes at `a` and `b` are the same, eight at a time (`Padded`: as for hashText, for both).
template <bool Padded = false>
inline bool sameBytes(const char* a, const char* b, std::size_t n) noexcept {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    return detail::lastWord<Padded>(a, n) == detail::lastWord<Padded>(b, n);
}

}  // namespace base
