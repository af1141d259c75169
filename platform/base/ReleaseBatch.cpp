#include "base/ReleaseBatch.h"

namespace base {

namespace {

struct Pending {
    void* chunk = nullptr;
    std::size_t count = 0;
    std::size_t depth = 0;  // open batches

    void flush() noexcept {
        if (chunk) releaseChunkPieces(chunk, count);
        chunk = nullptr;
        count = 0;
    }
};

thread_local Pending pending;

}  // namespace

ReleaseBatch::ReleaseBatch() noexcept { ++pending.depth; }

ReleaseBatch::~ReleaseBatch() {
    Pending& p = pending;
    if (--p.depth == 0) p.flush();
}

bool ReleaseBatch::defer(void* chunk) noexcept {
    Pending& p = pending;
    if (p.depth == 0) return false;
    if (p.chunk != chunk) {
        p.flush();
        p.chunk = chunk;
    }
    ++p.count;
    return true;
}

}  // namespace base
