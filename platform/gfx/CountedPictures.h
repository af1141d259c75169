// Pictures a view draws for itself and holds while it shows them, outside any cache (the topics' discs). They
// count in the process's budget of pictures (ImageBudget), so that the caches make room for them while they
// are shown, but the budget never lets them go: the view that holds them does, when it is left.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "gfx/Image.h"
#include "gfx/ImageBudget.h"

namespace gfx {

class CountedPictures : private ImageBudget::Member {
public:
    // `name`: what the pictures are, for measurements.
    explicit CountedPictures(std::string name);
    ~CountedPictures() override;
    CountedPictures(const CountedPictures&) = delete;
    CountedPictures& operator=(const CountedPictures&) = delete;

    // The same picture, counted for as long as it (this pointer or any copy of it) is alive. nullptr stays
    // nullptr.
    std::shared_ptr<Image> count(std::shared_ptr<Image> image);
    // Bytes of the pictures counted and alive now (on any thread).
    std::size_t bytes() const { return bytes_->load(std::memory_order_relaxed); }

private:
    std::size_t heldBytes() override { return bytes(); }
    std::optional<std::uint64_t> oldestUse() override { return std::nullopt; }
    void dropOldest() override {}

    // Shared with the pictures, which may outlive this.
    std::shared_ptr<std::atomic<std::size_t>> bytes_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace gfx
