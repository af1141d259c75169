// An image mask: one grey sample per pixel that says how much of a masked image shows through, read the way
// image masks are: a sample of 0 (black) lets the image through, 1 (white) blocks it, values between blend.
// The mask is stretched over the image it masks, each image pixel taking the nearest sample (no
// interpolation).
#pragma once

#include "gfx/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

class ImageMask {
public:
    // The samples of `image`: each pixel's grey level (the mean of its colour channels) over a white ground,
    // so that a transparent pixel blocks. Same width and height as the stored pixels; nullptr for an image
    // without pixels.
    static std::shared_ptr<ImageMask> fromImage(const Image& image);
    ImageMask(int width, int height, std::vector<std::uint8_t> samples);

    int width() const { return width_; }
    int height() const { return height_; }
    // The sample at a pixel, 0 to 255; 255 (blocking) outside the mask.
    std::uint8_t sampleAt(int x, int y) const;

    // `image` (upright) with every pixel's coverage multiplied by 1 - sample; same size and scale.
    std::shared_ptr<Image> apply(const Image& image) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> samples_;
};

}  // namespace gfx
