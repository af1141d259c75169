/*
 * Hands out image pointers that add their picture's bytes to a shared atomic total and take them
 * off when the last copy goes, while the object is a member of ImageBudget from constructor to
 * destructor.
 */
#include "gfx/CountedPictures.h"

#include <utility>

#include "gfx/ImageCache.h"

namespace gfx {

namespace {

// Holds the picture; its bytes leave the count with it.
struct Counted {
    Counted(std::shared_ptr<Image> picture, std::shared_ptr<std::atomic<std::size_t>> count)
        : image(std::move(picture)), bytes(ImageCache::bytesOf(*image)), total(std::move(count)) {
        total->fetch_add(bytes, std::memory_order_relaxed);
    }
    ~Counted() { total->fetch_sub(bytes, std::memory_order_relaxed); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    // Must stay declared before bytes, which is computed from *image during initialisation.
    std::shared_ptr<Image> image;
    std::size_t bytes;
    std::shared_ptr<std::atomic<std::size_t>> total;
};

}  // namespace

CountedPictures::CountedPictures(std::string name) {
    ImageBudget::shared().join(*this, std::move(name));
}

CountedPictures::~CountedPictures() {
    ImageBudget::shared().leave(*this);
}

std::shared_ptr<Image> CountedPictures::count(std::shared_ptr<Image> image) {
    if (!image) return nullptr;
    auto holder = std::make_shared<Counted>(std::move(image), bytes_);
    Image* picture = holder->image.get();
    // Shares ownership of the holder but points at the picture inside it.
    return std::shared_ptr<Image>(std::move(holder), picture);
}

}  // namespace gfx
