// Frosted-glass effects on images: a Gaussian blur (three box passes), a saturation change and a tint; and
// the block-average reduction that makes a picture small before it is blurred.
#pragma once

#include "gfx/Color.h"
#include "gfx/Image.h"

#include <memory>
#include <optional>

namespace gfx {

class ImageEffects {
public:
    // Blurs `image` by `radius` points (the Gaussian's standard deviation, as image filters take it),
    // multiplies its saturation by `saturation` (1 keeps it, 0 is grey, above 1 is more vivid), then lays
    // `tint` over it with the tint's alpha. The result is upright at the image's scale; nullptr only when the
    // image cannot be copied.
    static std::shared_ptr<Image> applyBlur(const Image& image, double radius,
                                            std::optional<Color> tint = std::nullopt, double saturation = 1);

    // `image` upright with each `factor` x `factor` block of its pixels averaged into one, at its scale over
    // `factor`; pixels past the last whole block are left out. The image itself when the factor is under 2;
    // nullptr when it has no whole block.
    static std::shared_ptr<Image> averagedDown(const Image& image, int factor);
    // The same of the pixels of `image` (taken as it is stored, not turned upright) from column `x` and row
    // `y`, `width` x `height` of them; nullptr when that area does not lie within the image or holds no
    // whole block.
    static std::shared_ptr<Image> averagedDown(const Image& image, int factor, int x, int y, int width,
                                               int height);

    // Changes the saturation of premultiplied ARGB32 pixels in place.
    static void saturate(std::uint8_t* pixels, int width, int height, int stride, double saturation);
};

}  // namespace gfx
