#include "gfx/ScaledImageCache.h"

#include "gfx/BitmapMemory.h"

#include <cstring>

namespace gfx {

void paintImage(cairo_t* cr, const Image& image, const Rect& rect, cairo_filter_t filter) {
    Size size = image.size();
    AffineTransform orientation = image.orientationTransform();
    cairo_matrix_t m{orientation.a, orientation.b,  orientation.c,
                     orientation.d, orientation.tx, orientation.ty};
    cairo_save(cr);
    cairo_translate(cr, rect.x(), rect.y());
    cairo_scale(cr, rect.width() / size.width, rect.height() / size.height);
    cairo_transform(cr, &m);
    cairo_scale(cr, 1 / image.scale(), 1 / image.scale());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_fill(cr);
    cairo_restore(cr);
}

namespace {

// Sets the outermost pixels of a bitmap to the ones just inside them: the rows above and below, then the
// columns left and right, corners included.
void repeatEdges(cairo_surface_t* surface) {
    unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    if (!data || width < 3 || height < 3) return;
    auto row = [&](int y) { return data + static_cast<std::size_t>(y) * stride; };
    std::memcpy(row(0), row(1), static_cast<std::size_t>(width) * 4);
    std::memcpy(row(height - 1), row(height - 2), static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(row(y));
        pixels[0] = pixels[1];
        pixels[width - 1] = pixels[width - 2];
    }
    cairo_surface_mark_dirty(surface);
}

// The caches alive, for the copies of an image that goes.
std::mutex& cachesMutex() {
    static auto* mutex = new std::mutex();  // lives for the process: images may go at exit
    return *mutex;
}
std::vector<ScaledImageCache*>& caches() {
    static auto* list = new std::vector<ScaledImageCache*>();
    return *list;
}

}  // namespace

ScaledImageCache::ScaledImageCache(std::size_t budgetBytes) : copies_(budgetBytes) {
    std::lock_guard lock(cachesMutex());
    caches().push_back(this);
}

ScaledImageCache::~ScaledImageCache() {
    std::lock_guard lock(cachesMutex());
    std::erase(caches(), this);
}

void ScaledImageCache::imageGone(std::uint64_t image) {
    std::vector<std::shared_ptr<Image>> gone;  // let go of outside the locks
    std::lock_guard all(cachesMutex());
    for (auto* cache : caches()) {
        std::lock_guard lock(cache->mutex_);
        auto found = cache->sizes_.find(image);
        if (found == cache->sizes_.end()) continue;
        for (const Key& key : found->second) {
            if (auto* copy = cache->copies_.find(key)) gone.push_back(std::move(*copy));
            cache->copies_.erase(key);
        }
        cache->sizes_.erase(found);
    }
}

void ScaledImageCache::unindex(const Key& key) {
    auto found = sizes_.find(key.image);
    if (found == sizes_.end()) return;
    std::erase(found->second, key);
    if (found->second.empty()) sizes_.erase(found);
}

ScaledImageCache& ScaledImageCache::shared() {
    static ScaledImageCache* cache = [] {
        auto* made = new ScaledImageCache(kSharedBudget);  // lives for the process
        ImageBudget::shared().join(*made, "scaled copies");
        return made;
    }();
    return *cache;
}

std::optional<std::uint64_t> ScaledImageCache::oldestUse() {
    std::lock_guard lock(mutex_);
    return copies_.oldestUse();
}

void ScaledImageCache::dropOldest() {
    std::shared_ptr<Image> gone;  // let go of outside the lock
    std::lock_guard lock(mutex_);
    copies_.dropOldest([&](const Key& key, std::shared_ptr<Image>& copy) {
        unindex(key);
        gone = std::move(copy);
    });
}

std::size_t ScaledImageCache::usedBytes() {
    std::lock_guard lock(mutex_);
    return copies_.used();
}

std::shared_ptr<Image> ScaledImageCache::scaled(const Image& image, int width, int height, bool padded) {
    if (width <= 0 || height <= 0 || image.size().isEmpty()) return nullptr;
    int border = padded ? 1 : 0;
    int fullWidth = width + 2 * border, fullHeight = height + 2 * border;
    std::size_t bytes = std::size_t(fullWidth) * std::size_t(fullHeight) * 4;
    if (bytes > copies_.budget() / 8) return nullptr;
    Key key{image.identity(), width, height, padded};
    {
        std::lock_guard lock(mutex_);
        if (auto* found = copies_.find(key)) return *found;
    }
    // Made outside the lock: two threads asking at once both draw it, and the first to finish is kept.
    // Every pixel of the copy is painted over (the source's edges padded, the border copied from the edges):
    // it need not be cleared first.
    cairo_surface_t* surface = BitmapMemory::createSurface(fullWidth, fullHeight, false);
    if (!surface) return nullptr;
    auto copy = std::make_shared<Image>(surface);
    cairo_surface_destroy(surface);
    cairo_t* cr = cairo_create(copy->surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    paintImage(cr, image, Rect{double(border), double(border), double(width), double(height)},
               CAIRO_FILTER_GOOD);
    cairo_destroy(cr);
    cairo_surface_flush(copy->surface());
    if (padded) repeatEdges(copy->surface());

    std::vector<std::shared_ptr<Image>> gone;  // let go of outside the lock
    std::lock_guard lock(mutex_);
    if (auto* found = copies_.find(key)) return *found;
    sizes_[key.image].push_back(key);
    copies_.put(key, copy, bytes, [&](const Key& old, std::shared_ptr<Image>& dropped) {
        unindex(old);
        gone.push_back(std::move(dropped));
    });
    image.scaledCopies_.store(true, std::memory_order_relaxed);
    return copy;
}

}  // namespace gfx
