#include "base/ValueArena.h"

#include <cstdint>
#include <new>

#include "base/ReleaseBatch.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A piece freed while its chunk lives on is poisoned, so that AddressSanitizer still reports its later use.
#define MURVEL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#else
#define MURVEL_POISON(address, size) ((void)(address), (void)(size))
#endif

namespace base {

namespace {

// Every piece starts with a header: its chunk (null for the heap) and its size. It keeps pieces 16-byte aligned.
struct PieceHeader {
    void* chunk;
    std::size_t size;
};
constexpr std::size_t kHeader = 16;
static_assert(sizeof(PieceHeader) == kHeader);
constexpr std::size_t kMaxChunk = 64 * 1024;
// An open chunk counts as referenced this many times over, so that pieces freed while it is still being
// filled never bring its count to zero; the surplus is given back when the arena moves on.
constexpr std::size_t kOpenBias = std::size_t(1) << 60;

std::size_t roundUp(std::size_t bytes) { return (bytes + kHeader - 1) & ~(kHeader - 1); }

}  // namespace

struct ValueArena::Chunk {
    std::atomic<std::size_t> references;

    void release(std::size_t count) noexcept {
        if (references.fetch_sub(count, std::memory_order_acq_rel) == count) {
            this->~Chunk();
            ::operator delete(this);
        }
    }
};

static_assert(sizeof(ValueArena::Chunk) <= kHeader);

ValueArena::~ValueArena() { retire(); }

void ValueArena::retire() noexcept {
    if (!current_) return;
    current_->release(kOpenBias - pieces_);
    current_ = nullptr;
    next_ = end_ = nullptr;
    pieces_ = 0;
}

void ValueArena::open(std::size_t atLeast) {
    retire();
    std::size_t size = nextSize_ < atLeast ? atLeast : nextSize_;
    if (nextSize_ < kMaxChunk) nextSize_ *= 2;
    void* memory = ::operator new(kHeader + size);
    current_ = new (memory) Chunk{{kOpenBias}};
    next_ = static_cast<char*>(memory) + kHeader;
    end_ = next_ + size;
}

char* ValueArena::carve(std::size_t size, std::size_t alignment, void*& chunk) {
    if (size > kMaxChunk / 4) {
        // A large piece gets a chunk of its own, so that it wastes nothing of the shared ones.
        void* memory = ::operator new(kHeader + size);
        chunk = new (memory) Chunk{{1}};
        return static_cast<char*>(memory) + kHeader;
    }
    auto at = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(next_) + alignment - 1) & ~(alignment - 1));
    if (at > end_ || static_cast<std::size_t>(end_ - at) < size) {
        open(size);
        at = next_;
    }
    next_ = at + size;
    ++pieces_;
    chunk = current_;
    return at;
}

void* ValueArena::allocate(std::size_t bytes) {
    std::size_t size = kHeader + roundUp(bytes);
    void* chunk;
    char* piece = carve(size, kHeader, chunk);
    new (piece) PieceHeader{chunk, size - kHeader};
    return piece + kHeader;
}

void* ValueArena::allocateShared(std::size_t bytes, void*& chunk) {
    return carve((bytes + 7) & ~std::size_t(7), 8, chunk);
}

void ValueArena::retainChunk(void* chunk) noexcept {
    static_cast<Chunk*>(chunk)->references.fetch_add(1, std::memory_order_relaxed);
}

void ValueArena::releaseChunk(void* chunk) noexcept {
    if (!ReleaseBatch::defer(chunk)) static_cast<Chunk*>(chunk)->release(1);
}

void releaseChunkPieces(void* chunk, std::size_t count) noexcept { static_cast<ValueArena::Chunk*>(chunk)->release(count); }

void* ValueArena::allocateOnHeap(std::size_t bytes) {
    char* piece = static_cast<char*>(::operator new(kHeader + bytes));
    new (piece) PieceHeader{nullptr, bytes};
    return piece + kHeader;
}

void ValueArena::deallocate(void* memory) noexcept {
    if (!memory) return;
    auto* header = reinterpret_cast<PieceHeader*>(static_cast<char*>(memory) - kHeader);
    if (!header->chunk) {
        ::operator delete(header);
        return;
    }
    MURVEL_POISON(memory, header->size);
    releaseChunk(header->chunk);
}

}  // namespace base
