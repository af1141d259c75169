// Memory for the containers of a tree of values that is built in one go (a JSON document being read).
//
// The arena hands out pieces of large chunks, so that building a tree of thousands of arrays and dictionaries
// costs a few large allocations instead of two small ones per container. Every piece carries a small header
// that names its chunk (or says that it came from the heap), so whoever frees it needs no arena: a chunk counts
// its live pieces and is freed with the last of them, on whatever thread that happens. The arena itself only
// lives while the tree is being built.
#pragma once

#include <atomic>
#include <cstddef>

namespace base {

class ValueArena {
public:
    struct Chunk;

    ValueArena() = default;
    ~ValueArena();
    ValueArena(const ValueArena&) = delete;
    ValueArena& operator=(const ValueArena&) = delete;

    // `bytes` of memory aligned for any value type, from the current chunk (or a chunk of its own when large).
    void* allocate(std::size_t bytes);

    // `bytes` of memory aligned to 8, with no header: it shares the count of its chunk (returned in `chunk`),
    // which its owner keeps in step with retainChunk() and releaseChunk().
    void* allocateShared(std::size_t bytes, void*& chunk);
    static void retainChunk(void* chunk) noexcept;
    static void releaseChunk(void* chunk) noexcept;

    // The same kind of piece, from the heap.
    static void* allocateOnHeap(std::size_t bytes);
    // Frees a piece from either source.
    static void deallocate(void* piece) noexcept;

private:
    void retire() noexcept;
    void open(std::size_t atLeast);
    char* carve(std::size_t size, std::size_t alignment, void*& chunk);

    Chunk* current_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t pieces_ = 0;         // pieces handed out from current_
    std::size_t nextSize_ = 4096;    // size of the next chunk; grows up to a ceiling
};

}  // namespace base
