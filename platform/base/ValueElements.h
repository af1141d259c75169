// What the value containers (Array, Dictionary) share: the hashes they combine, their elements kept in one
// block that moves bit for bit, and the counted blocks themselves, on the heap or in a reader's arena.
// Private to the value files (ValueArray.cpp, ValueDictionary.cpp, Value.cpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>

#include "base/ReleaseBatch.h"
#include "base/Value.h"
#include "base/ValueArena.h"

namespace base::valuestore {

inline std::size_t mix(std::uint64_t x) {
    // splitmix64 finaliser: spreads every input bit over the result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

inline std::size_t combine(std::size_t seed, std::size_t h) {
    return mix(seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}

inline std::size_t hashKey(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// Whether destroying the value gives something back.
inline bool holdsSomething(const Value& v) noexcept {
    switch (v.type()) {
        case Value::Type::String:
            return !v.getString()->isBorrowed();
        case Value::Type::Data:
        case Value::Type::Array:
        case Value::Type::Dictionary:
            return true;
        default:
            return false;
    }
}

// Asks for the block of a container element early: destroying a tree reads the count of every container in
// it.
inline void prefetchBlock(const Value& v) noexcept {
    if (v.isArray() || v.isDictionary())
        __builtin_prefetch(*reinterpret_cast<void* const*>(&v));  // the handle
}
inline void prefetchBlock(const std::pair<Dictionary::Key, Value>& e) noexcept {
    prefetchBlock(e.second);
}

// The elements of a container. They move bit for bit: every handle a Value holds is one pointer to something
// that does not point back, so a Value (and a dictionary entry) can be moved with memcpy and not destroyed.
template <typename T>
struct Elements {
    static constexpr std::uint64_t kEverything = ~std::uint64_t(0);

    T* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity : 31 = 0;
    std::uint32_t onHeap : 1 = 0;  // data is ours to free; otherwise it lies in the container's own block
    // The positions of the elements that hold something to give back, when a reader has listed them (most
    // read elements hold nothing: numbers and borrowed texts); everything once the elements change.
    std::uint64_t held = kEverything;

    // Lists the elements that hold something, when there are few enough.
    template <typename Holds>
    void listHeld(Holds&& holds) noexcept {
        if (size > 64) return;
        held = 0;
        for (std::uint32_t i = 0; i < size; ++i)
            if (holds(data[i])) held |= std::uint64_t(1) << i;
    }

    // The same, as a reader that made the elements knows it.
    void setHeld(std::uint64_t positions) noexcept {
        if (size <= 64) held = positions;
    }

    static void relocate(T* to, T* from, std::size_t n) noexcept {
        if (n <= 4 && (to + n <= from || from + n <= to)) {  // small and apart: no call
            for (std::size_t i = 0; i < n; ++i)
                std::memcpy(static_cast<void*>(to + i), static_cast<void*>(from + i), sizeof(T));
        } else if (n > 0) {
            std::memmove(static_cast<void*>(to), static_cast<void*>(from), n * sizeof(T));
        }
    }

    void reserve(std::size_t wanted) {
        if (wanted <= capacity) return;
        if (wanted > (std::uint32_t(1) << 30)) throw std::length_error("container too large");
        std::size_t grown = std::max<std::size_t>({wanted, std::size_t(capacity) * 2, 4});
        grown = std::min<std::size_t>(grown, std::uint32_t(1) << 30);
        void* memory = onHeap ? std::realloc(static_cast<void*>(data), grown * sizeof(T))
                              : std::malloc(grown * sizeof(T));
        if (!memory) throw std::bad_alloc();
        if (!onHeap) relocate(static_cast<T*>(memory), data, size);
        data = static_cast<T*>(memory);
        capacity = static_cast<std::uint32_t>(grown);
        onHeap = 1;
    }

    T& push(T&& item) {
        held = kEverything;
        if (size == capacity) reserve(std::size_t(size) + 1);
        T* slot = new (data + size) T(std::move(item));
        ++size;
        return *slot;
    }

    void insert(std::size_t index, T&& item) {
        held = kEverything;
        if (size == capacity) reserve(std::size_t(size) + 1);
        relocate(data + index + 1, data + index, size - index);
        new (data + index) T(std::move(item));
        ++size;
    }

    void erase(std::size_t index) noexcept {
        held = kEverything;
        data[index].~T();
        relocate(data + index, data + index + 1, size - index - 1);
        --size;
    }

    T& change(std::size_t index) noexcept {
        held = kEverything;
        return data[index];
    }

    void destroyAll() noexcept {
        if (held == kEverything) {
            constexpr std::uint32_t kAhead = 4;
            for (std::uint32_t i = 0; i < size; ++i) {
                if (i + kAhead < size) prefetchBlock(data[i + kAhead]);
                data[i].~T();
            }
        } else {
            for (std::uint64_t rest = held; rest; rest &= rest - 1) data[std::countr_zero(rest)].~T();
        }
        size = 0;
        held = kEverything;
    }

    void free() noexcept {
        destroyAll();
        if (onHeap) std::free(static_cast<void*>(data));
        data = nullptr;
        capacity = 0;
        onHeap = 0;
    }

    T* begin() const noexcept { return data; }
    T* end() const noexcept { return data + size; }
};

// A container block on the heap, or (with its elements right after it) in memory of an arena.
template <typename Rep>
Rep* makeOnHeap() {
    return new Rep;
}

template <typename Rep, typename T>
Rep* makeInArena(ValueArena& arena, std::size_t count, std::uint32_t extraBytes = 0) {
    if (count > (std::size_t(1) << 30)) throw std::length_error("container too large");
    std::uint32_t chunk;
    void* memory = arena.allocate(sizeof(Rep) + count * sizeof(T) + extraBytes, chunk);
    Rep* rep = new (memory) Rep;
    rep->chunk = chunk;
    return rep;
}

template <typename Rep>
void retain(Rep* rep) noexcept {
    if (!rep) return;
    rep->references.fetch_add(1, std::memory_order_relaxed);
    if (rep->chunk) ValueArena::containerCopied(rep, rep->chunk);
}

// The block of a container about to change.
template <typename Rep>
Rep* changing(Rep* rep) noexcept {
    if (rep->chunk) ValueArena::containerChanging(rep, rep->chunk);
    return rep;
}

template <typename Rep>
void release(Rep* rep) noexcept {
    if (!rep) return;
    // A count of one is ours alone: nobody else can change it meanwhile.
    if (rep->references.load(std::memory_order_acquire) != 1 &&
        rep->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::uint32_t chunk = rep->chunk;
    if (chunk && ValueArena::releaseWhole(rep, chunk)) return;
    ReleaseBatch batch;  // the containers inside give their blocks back document by document
    rep->~Rep();
    if (chunk)
        ValueArena::release(rep, chunk, sizeof(Rep));
    else
        ::operator delete(rep);
}

// The assignments of a handle: `mine` ends up sharing what `theirs` holds.
template <typename Rep>
void share(Rep*& mine, Rep* theirs) noexcept {
    retain(theirs);
    release(mine);
    mine = theirs;
}

template <typename Rep>
void take(Rep*& mine, Rep*& theirs) noexcept {
    if (&mine == &theirs) return;
    release(mine);
    mine = theirs;
    theirs = nullptr;
}

inline Value deepCopyValue(const Value& v) {
    if (auto* a = v.getArray()) return a->deepCopy();
    if (auto* d = v.getDictionary()) return d->deepCopy();
    return v;
}

}  // namespace base::valuestore
