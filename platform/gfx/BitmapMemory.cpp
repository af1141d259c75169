#include "gfx/BitmapMemory.h"

#include "base/Clock.h"
#include "gfx/Image.h"

#include <sanitizer/asan_interface.h>  // the poisoning macros, which do nothing without AddressSanitizer
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace gfx {

namespace {

struct KeptPixels {
    void* data = nullptr;
    std::size_t capacity = 0;
    bool mapped = false;  // pages of its own (capacity bytes), else from the allocator
    double letGo = 0;     // when it was let go of (monotonic seconds)
    std::size_t bytes() const { return capacity; }
};

// Fresh memory for `bytes` of pixels, zero when `cleared` (pages from the system are zero already).
KeptPixels allocatePixels(std::size_t bytes, bool cleared) {
    KeptPixels pixels;
    pixels.capacity = bytes;
    if (bytes >= BitmapMemory::kMappedFrom) {
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return {};
        // Fresh pages are addressable whatever AddressSanitizer last knew of their addresses: its shadow is
        // not cleared when pages are unmapped. In a forked child the stacks of the parent's other threads
        // (which the child does not have) are let go of, and their frames' redzones stay marked: a bitmap
        // mapped there was taken for a stack overflow, and the sanitizer, still listing those threads, failed
        // on its report.
        ASAN_UNPOISON_MEMORY_REGION(data, bytes);
        pixels.data = data;
        pixels.mapped = true;
    } else {
        pixels.data = cleared ? std::calloc(bytes, 1) : std::malloc(bytes);
    }
    return pixels;
}

void releasePixels(const KeptPixels& pixels) {
    if (!pixels.data) return;
    if (pixels.mapped)
        ::munmap(pixels.data, pixels.capacity);
    else
        std::free(pixels.data);
}

// Pixel memory let go of, the most recently let go last.
class PixelKeeper {
public:
    // Memory of at least `bytes` and not much more (a bitmap a little smaller than one let go of takes its
    // memory too); the closest fit.
    KeptPixels take(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->capacity < bytes || it->capacity > bytes + bytes / 2) continue;
            if (best == kept_.end() || it->capacity <= best->capacity) best = it;
        }
        if (best == kept_.end()) return {};
        KeptPixels found = *best;
        bytes_ -= found.bytes();
        kept_.erase(best);
        return found;
    }

    void give(const KeptPixels& pixels) {
        if (pixels.bytes() > BitmapMemory::kKeptBudget / 2) {
            releasePixels(pixels);
            return;
        }
        std::vector<KeptPixels> dropped;
        double now = base::Clock::current().monotonic();
        {
            std::lock_guard lock(mutex_);
            kept_.push_back(pixels);
            kept_.back().letGo = now;
            bytes_ += pixels.bytes();
            std::size_t drop = 0;
            while (bytes_ > BitmapMemory::kKeptBudget && drop < kept_.size()) {
                bytes_ -= kept_[drop].bytes();
                dropped.push_back(kept_[drop]);
                ++drop;
            }
            kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
        }
        for (const auto& gone : dropped) releasePixels(gone);
    }

    std::size_t bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

    void releaseLetGoBefore(double time) {
        std::vector<KeptPixels> dropped;
        {
            std::lock_guard lock(mutex_);
            std::size_t drop = 0;
            while (drop < kept_.size() && kept_[drop].letGo < time) {
                bytes_ -= kept_[drop].bytes();
                dropped.push_back(kept_[drop]);
                ++drop;
            }
            kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
        }
        for (const auto& gone : dropped) releasePixels(gone);
    }

    void releaseAll() {
        std::vector<KeptPixels> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(kept_);
            bytes_ = 0;
        }
        for (const auto& pixels : all) releasePixels(pixels);
    }

private:
    std::mutex mutex_;
    std::vector<KeptPixels> kept_;
    std::size_t bytes_ = 0;
};

PixelKeeper& pixelKeeper() {
    static auto* keeper = new PixelKeeper();  // lives for the process: surfaces may be let go at exit
    return *keeper;
}

const cairo_user_data_key_t pixelOwnerKey{};

std::atomic<std::size_t> liveBitmapBytes{0};

void givePixelsBack(void* owner) {
    auto* pixels = static_cast<KeptPixels*>(owner);
    liveBitmapBytes.fetch_sub(pixels->capacity, std::memory_order_relaxed);
    pixelKeeper().give(*pixels);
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
    KeptPixels pixels = pixelKeeper().take(bytes);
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
        releasePixels(pixels);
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
    pixelKeeper().releaseLetGoBefore(base::Clock::current().monotonic() - kKeptFor);
}

void BitmapMemory::releaseKept() {
    pixelKeeper().releaseAll();
}

}  // namespace gfx
