// Frosted-glass effects on images: a Gaussian blur (three box passes), a saturation change and a tint.
#pragma once

#include "gfx/Color.h"
#include "gfx/Image.h"

#include <memory>
#include <optional>

namespace gfx {

class ImageEffects {
public:
    // Blurs `image` by `radius` points (the Gaussian's standard deviation, as image filters take it), multiplies its saturation by
    // `saturation` (1 keeps it, 0 is grey, above 1 is more vivid), then lays `tint` over it with the tint's
    // alpha. The result is upright at the image's scale; nullptr only when the image cannot be copied.
    static std::shared_ptr<Image> applyBlur(const Image& image, double radius, std::optional<Color> tint = std::nullopt,
                                            double saturation = 1);


    // Changes the saturation of premultiplied ARGB32 pixels in place.
    static void saturate(std::uint8_t* pixels, int width, int height, int stride, double saturation);
};

}  // namespace gfx
