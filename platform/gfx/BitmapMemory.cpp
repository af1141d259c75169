#include "gfx/BitmapMemory.h"

#include "base/KeptMemory.h"
#include "gfx/Image.h"
#include "gfx/ImageBudget.h"

#include <sanitizer/asan_interface.h>  // the poisoning macros, which do nothing without AddressSanitizer
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace gfx {

namespace {

struct KeptPixels {
    void* data = nullptr;
    std::size_t capacity = 0;
};

// Fresh memory for `bytes` of pixels, zero when `cleared` (pages from the system are zero already).
KeptPixels allocatePixels(std::size_t bytes, bool cleared) {
    KeptPixels pixels;
    pixels.capacity = bytes;
    if (bytes >= BitmapMemory::kMappedFrom) {
        // The pages are made present at the mapping, in one pass, rather than one fault at a time as the
        // drawing first touches them: a bitmap is painted over nearly whole, and a picture that stays (a
        // mail's rendering held by its card) cannot take kept memory. A fault per page added about a sixth to
        // the time of a mail card's first rendering (1020 x 600 pixels).
        void* data =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (data == MAP_FAILED) return {};
        // Fresh pages are addressable whatever AddressSanitizer last knew of their addresses: its shadow is
        // not cleared when pages are unmapped. In a forked child the stacks of the parent's other threads
        // (which the child does not have) are let go of, and their frames' redzones stay marked: a bitmap
        // mapped there was taken for a stack overflow, and the sanitizer, still listing those threads, failed
        // on its report.
        ASAN_UNPOISON_MEMORY_REGION(data, bytes);
        pixels.data = data;
    } else {
        pixels.data = cleared ? std::calloc(bytes, 1) : std::malloc(bytes);
    }
    return pixels;
}

// Pixel memory of kMappedFrom bytes and more has pages of its own; less is from the allocator.
void releasePixels(void* data, std::size_t capacity) {
    if (!data) return;
    if (capacity >= BitmapMemory::kMappedFrom)
        ::munmap(data, capacity);
    else
        std::free(data);
}

// The kept memory's share of the budget of pictures. It goes before any picture when the budget is over: a
// picture let go of must be decoded or drawn again, kept memory is only spared fresh pages.
class KeptPixelsInBudget final : public ImageBudget::Member {
public:
    explicit KeptPixelsInBudget(base::KeptMemory& keeper) : keeper_(keeper) {}
    std::size_t heldBytes() override { return keeper_.bytes(); }
    std::optional<std::uint64_t> oldestUse() override {
        if (keeper_.bytes() == 0) return std::nullopt;
        return 0;
    }
    void dropOldest() override { keeper_.releaseOldest(); }

private:
    base::KeptMemory& keeper_;
};

base::KeptMemory& pixelKeeper() {
    // Lives for the process: surfaces may be let go at exit.
    static auto* keeper = [] {
        auto* kept = new base::KeptMemory(BitmapMemory::kKeptBudget, BitmapMemory::kKeptFor, releasePixels);
        ImageBudget::shared().join(*new KeptPixelsInBudget(*kept), "kept bitmap memory");
        return kept;
    }();
    return *keeper;
}

const cairo_user_data_key_t pixelOwnerKey{};

std::atomic<std::size_t> liveBitmapBytes{0};

void givePixelsBack(void* owner) {
    auto* pixels = static_cast<KeptPixels*>(owner);
    liveBitmapBytes.fetch_sub(pixels->capacity, std::memory_order_relaxed);
    pixelKeeper().give(pixels->data, pixels->capacity);
    delete pixels;
}

}  // namespace

cairo_surface_t* BitmapMemory::createSurface(int width, int height, bool cleared) {
    if (width <= 0 || height <= 0 || width > Image::kMaxSide || height > Image::kMaxSide ||
        std::int64_t(width) * height > Image::kMaxPixels) {
        return nullptr;
    }
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0) return nullptr;
    std::size_t bytes = std::size_t(stride) * std::size_t(height);
    KeptPixels pixels;
    pixels.data = pixelKeeper().take(bytes, pixels.capacity);
    if (pixels.data) {
        if (cleared) std::memset(pixels.data, 0, bytes);
    } else {
        pixels = allocatePixels(bytes, cleared);
        if (!pixels.data) return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels.data), CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* owner = new KeptPixels(pixels);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &pixelOwnerKey, owner, givePixelsBack) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        releasePixels(pixels.data, pixels.capacity);
        delete owner;
        return nullptr;
    }
    liveBitmapBytes.fetch_add(pixels.capacity, std::memory_order_relaxed);
    return surface;
}

std::size_t BitmapMemory::keptBytes() {
    return pixelKeeper().bytes();
}

std::size_t BitmapMemory::liveBytes() {
    return liveBitmapBytes.load(std::memory_order_relaxed);
}

void BitmapMemory::releaseKeptUnused() {
    pixelKeeper().dropStale();
}

void BitmapMemory::releaseKept() {
    pixelKeeper().releaseAll();
}

}  // namespace gfx
