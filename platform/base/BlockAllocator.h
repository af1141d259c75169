// Memory for many small objects made one after another and mostly let go of together (a feed's cards, a
// page's records): they are carved from blocks of 16 KB, one allocation a block instead of one an object,
// and lie next to each other. For std::allocate_shared, which asks for one object at a time.
//
// A BlockPool hands out memory on one thread; the objects may end on any thread. A block goes back when its
// last object has ended and the pool has moved on to another block (or ended itself), so one object kept
// keeps its block. The objects need not end before the pool: the allocators they keep never use it again.
// Under AddressSanitizer a block's free space and each ended object are poisoned, so a use after the end is
// reported as in any other heap block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sanitizer/asan_interface.h>  // the poisoning macros, which do nothing without AddressSanitizer

#include "base/Assert.h"

namespace base {

class BlockPool {
public:
    static constexpr std::size_t BlockBytes = 16384;
    // The largest object a block serves; larger ones are refused at compile time by BlockAllocator.
    static constexpr std::size_t LargestObject = 1024;

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() {
        if (current_) leave();
    }

    void* allocate(std::size_t bytes, std::size_t alignment) {
        auto offset = current_ ? alignUp(current_->used, alignment) : BlockBytes;
        if (offset + bytes > BlockBytes) {
            if (current_) leave();
            current_ = newBlock();
            offset = alignUp(current_->used, alignment);
        }
        current_->used = offset + bytes;
        ++handedOut_;
        void* memory = reinterpret_cast<std::byte*>(current_) + offset;
        ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
        return memory;
    }

    // `memory` (`bytes` long) from allocate, of any pool: its block is found from its address.
    static void deallocate(void* memory, [[maybe_unused]] std::size_t bytes) noexcept {
        ASAN_POISON_MEMORY_REGION(memory, bytes);
        auto address = reinterpret_cast<std::uintptr_t>(memory) & ~(std::uintptr_t(BlockBytes) - 1);
        letGo(reinterpret_cast<Block*>(address), 1);
    }

private:
    // While a block is the pool's current one its count stands this much above the objects ended, and the
    // objects handed out are counted apart: an atomic step for each new object would wait for the writes
    // before it, into memory not yet cached.
    static constexpr std::size_t Unsettled = std::size_t(1) << 40;

    struct Block {
        // Objects handed out less objects ended (plus Unsettled less those handed out, while current).
        std::atomic<std::size_t> live{Unsettled};
        std::size_t used = sizeof(Block);
    };

    // The pool moves on: the block's count becomes its objects still there.
    void leave() noexcept {
        letGo(current_, Unsettled - handedOut_);
        current_ = nullptr;
        handedOut_ = 0;
    }

    static std::size_t alignUp(std::size_t offset, std::size_t alignment) {
        return (offset + alignment - 1) & ~(alignment - 1);
    }

    static Block* newBlock() {
        void* memory = std::aligned_alloc(BlockBytes, BlockBytes);
        if (!memory) throw std::bad_alloc();
        auto* block = new (memory) Block;
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<std::byte*>(block) + sizeof(Block),
                                  BlockBytes - sizeof(Block));
        return block;
    }

    static void letGo(Block* block, std::size_t count) noexcept {
        if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
            block->~Block();
            ASAN_UNPOISON_MEMORY_REGION(block, BlockBytes);
            std::free(block);
        }
    }

    Block* current_ = nullptr;
    std::size_t handedOut_ = 0;  // from the current block
};

template <class T>
class BlockAllocator {
public:
    using value_type = T;

    explicit BlockAllocator(BlockPool& pool) noexcept : pool_(&pool) {}
    template <class U>
    BlockAllocator(const BlockAllocator<U>& other) noexcept : pool_(other.pool_) {}

    T* allocate(std::size_t n) {
        static_assert(sizeof(T) <= BlockPool::LargestObject && alignof(T) <= 64, "too large for a block");
        MURVEL_ASSERT(n == 1, "a block allocator makes one object at a time");
        return static_cast<T*>(pool_->allocate(sizeof(T), alignof(T)));
    }
    void deallocate(T* memory, std::size_t) noexcept { BlockPool::deallocate(memory, sizeof(T)); }

    template <class U>
    bool operator==(const BlockAllocator<U>&) const noexcept {
        return true;  // any of them gives back what any other handed out
    }

private:
    template <class U>
    friend class BlockAllocator;
    BlockPool* pool_;
};

}  // namespace base
