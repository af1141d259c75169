// The allocator of the element storage of `Array` and `Dictionary`.
//
// By default it allocates from the heap. One made with an arena takes its first allocation from that arena
// (a reader sizes a container once, exactly, and must do so at once: the arena does not outlive the reading);
// any later one (the container grows) comes from the heap again.
// Every allocation says where it came from (see ValueArena), so any copy of the allocator can free it.
#pragma once

#include <cstddef>
#include <type_traits>

#include "base/ValueArena.h"

namespace base {

template <typename T>
class ValueAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::true_type;  // any instance frees what any other allocated

    ValueAllocator() noexcept = default;
    explicit ValueAllocator(ValueArena* arena) noexcept : arena_(arena) {}
    // A container given this allocator copies it (carrying the arena) and allocates once right away; a container
    // copied from another starts on the heap.
    ValueAllocator(const ValueAllocator&) noexcept = default;
    template <typename U>
    ValueAllocator(const ValueAllocator<U>&) noexcept {}
    ValueAllocator(ValueAllocator&& other) noexcept : arena_(other.arena_) { other.arena_ = nullptr; }
    ValueAllocator& operator=(const ValueAllocator&) noexcept {
        arena_ = nullptr;
        return *this;
    }
    ValueAllocator& operator=(ValueAllocator&& other) noexcept {
        arena_ = other.arena_;
        other.arena_ = nullptr;
        return *this;
    }

    ValueAllocator select_on_container_copy_construction() const noexcept { return ValueAllocator(); }

    T* allocate(std::size_t n) {
        void* memory;
        if (arena_) {
            memory = arena_->allocate(n * sizeof(T));
            arena_ = nullptr;
        } else {
            memory = ValueArena::allocateOnHeap(n * sizeof(T));
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t) noexcept { ValueArena::deallocate(p); }

    friend bool operator==(const ValueAllocator&, const ValueAllocator&) noexcept { return true; }

private:
    ValueArena* arena_ = nullptr;
};

}  // namespace base
