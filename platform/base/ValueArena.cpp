#include "base/ValueArena.h"

#include <new>

#include "base/KeptMemory.h"
#include "base/ReleaseBatch.h"

#include "base/Sanitizers.h"

#if defined(MURVEL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
// A piece given back while its document lives on is poisoned, so that AddressSanitizer still reports its
// later use.
#define MURVEL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#else
#define MURVEL_POISON(address, size) ((void)(address), (void)(size))
#endif

namespace base {

namespace {

constexpr std::size_t kMinChunk = 1024;
constexpr std::size_t kMaxChunk = 1024 * 1024;
// An open document counts as held this many times over, so that pieces given back while it is still being
// built never bring its count to zero; the surplus is given back by finish().
constexpr std::size_t kOpenBias = std::size_t(1) << 60;
// Chunks this large are kept a moment once their document is gone, for the next large document
// (base::KeptMemory::forDocuments).
constexpr std::size_t kKeptFrom = std::size_t(256) << 10;

}  // namespace

// Every chunk starts with this header; pieces follow it.
struct ValueArena::Chunk {
    Document* document;
    Chunk* next;
    std::size_t bytes;  // the chunk's memory, header included
};
constexpr std::size_t kChunkHeader = 24;
static_assert(sizeof(ValueArena::Chunk) == kChunkHeader);

struct ValueArena::Document {
    std::atomic<std::size_t> references{kOpenBias};
    Chunk* chunks = nullptr;
    const void* root = nullptr;        // the tree's root container, once finished
    std::atomic<bool> escaped{false};  // something of it is held from outside the tree, or has changed

    void escape() noexcept {
        if (!escaped.load(std::memory_order_relaxed)) escaped.store(true, std::memory_order_relaxed);
    }

    void free() noexcept {
        auto& kept = KeptMemory::forDocuments();
        for (Chunk* chunk = chunks; chunk;) {
            Chunk* next = chunk->next;
            if (chunk->bytes >= kKeptFrom)
                kept.give(chunk, chunk->bytes);
            else
                ::operator delete(chunk);
            chunk = next;
        }
        delete this;
    }

    void release(std::size_t count) noexcept {
        if (references.fetch_sub(count, std::memory_order_acq_rel) == count) free();
    }
};

void releaseDocumentPieces(void* document, std::size_t count) noexcept {
    static_cast<ValueArena::Document*>(document)->release(count);
}

namespace {

ValueArena::Document* documentOf(const void* piece, std::uint32_t chunkOffset) noexcept {
    return reinterpret_cast<const ValueArena::Chunk*>(static_cast<const char*>(piece) - chunkOffset)
        ->document;
}

}  // namespace

ValueArena::ValueArena(std::size_t expectedBytes) noexcept {
    std::size_t size = kMinChunk;
    while (size < expectedBytes && size < kMaxChunk) size *= 2;
    nextSize_ = size;
}

ValueArena::~ValueArena() {
    if (!document_) return;
    // Never finished: nothing made here is in use.
    ReleaseBatch::forget(document_);
    document_->free();
}

char* ValueArena::open(std::size_t atLeast, std::uint32_t& chunkOffset) {
    if (!document_) document_ = new Document;
    bool own =
        atLeast > nextSize_ / 4;  // a large piece gets a chunk of its own and wastes nothing of the others
    std::size_t size = own ? atLeast : nextSize_;
    std::size_t bytes = kChunkHeader + size;
    void* memory = bytes >= kKeptFrom ? KeptMemory::forDocuments().take(bytes, bytes) : nullptr;
    if (!memory) memory = ::operator new(bytes);
    auto* chunk = new (memory) Chunk{document_, document_->chunks, bytes};
    document_->chunks = chunk;
    char* start = reinterpret_cast<char*>(chunk) + kChunkHeader;
    chunkOffset = static_cast<std::uint32_t>(kChunkHeader);
    if (own) return start;
    if (nextSize_ < kMaxChunk) nextSize_ *= 2;
    current_ = chunk;
    next_ = start + atLeast;
    end_ = start + size;
    return start;
}

void ValueArena::finish() noexcept {
    Document* document = document_;
    document_ = nullptr;
    current_ = nullptr;
    next_ = end_ = nullptr;
    if (document) {
        document->root = last_;
        document->release(kOpenBias - pieces_);
    }
    last_ = nullptr;
    pieces_ = 0;
}

void ValueArena::retain(const void* piece, std::uint32_t chunkOffset) noexcept {
    Document* document = documentOf(piece, chunkOffset);
    document->escape();
    document->references.fetch_add(1, std::memory_order_relaxed);
}

void ValueArena::containerCopied(const void* piece, std::uint32_t chunkOffset) noexcept {
    Document* document = documentOf(piece, chunkOffset);
    if (document->root != piece) document->escape();
}

void ValueArena::containerChanging(const void* piece, std::uint32_t chunkOffset) noexcept {
    documentOf(piece, chunkOffset)->escape();
}

bool ValueArena::releaseWhole(const void* piece, std::uint32_t chunkOffset) noexcept {
    Document* document = documentOf(piece, chunkOffset);
    // The holders' counts were given back with acquire-release order, so every escape made before is seen.
    if (document->root != piece || document->escaped.load(std::memory_order_acquire)) return false;
    ReleaseBatch::forget(document);
    document->free();
    return true;
}

void ValueArena::release(const void* piece, std::uint32_t chunkOffset, std::size_t size) noexcept {
    Document* document = documentOf(piece, chunkOffset);
    MURVEL_POISON(piece, size);
    if (!ReleaseBatch::defer(document)) document->release(1);
}

}  // namespace base
