/*
 * Measures how far two pictures are apart by walking their premultiplied bytes in step. `compare`
 * brings both upright and gathers the worst channel gap and the count of pixels beyond the
 * tolerance; `matches` turns that result into a verdict and `description` into a sentence.
 */
#include "gfx/ImageComparison.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace gfx {

ImageComparison::Result ImageComparison::compare(const Image& actual, const Image& expected, int tolerance) {
    Result result;
    auto a = actual.normalized(), e = expected.normalized();
    // Leaves `sameSize` false and the fraction at 0, which is why `matches` has to test the size
    // too: the fraction alone would pass.
    if (!a || !e || a->pixelWidth() != e->pixelWidth() || a->pixelHeight() != e->pixelHeight()) return result;
    result.sameSize = true;
    cairo_surface_flush(a->surface());
    cairo_surface_flush(e->surface());
    int width = a->pixelWidth(), height = a->pixelHeight();
    int strideA = cairo_image_surface_get_stride(a->surface()),
        strideE = cairo_image_surface_get_stride(e->surface());
    const std::uint8_t* da = cairo_image_surface_get_data(a->surface());
    const std::uint8_t* de = cairo_image_surface_get_data(e->surface());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* ra = da + static_cast<size_t>(y) * strideA;
        const std::uint8_t* re = de + static_cast<size_t>(y) * strideE;
        for (int x = 0; x < width; ++x) {
            int worst = 0;
            // A pixel counts once, by its worst channel: gaps of 2, 0, 5 and 1 give 5, which
            // counts at tolerance 4 but not at 5.
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(ra[x * 4 + c] - re[x * 4 + c]));
            result.largestDifference = std::max(result.largestDifference, worst);
            if (worst > tolerance) ++result.differingPixels;
        }
    }
    result.differingFraction =
        static_cast<double>(result.differingPixels) / (static_cast<double>(width) * height);
    return result;
}

bool ImageComparison::matches(const Image& actual, const Image& expected, int tolerance, double maxFraction) {
    Result r = compare(actual, expected, tolerance);
    return r.sameSize && r.differingFraction <= maxFraction;
}

std::string ImageComparison::Result::description() const {
    if (!sameSize) return "the images differ in size";
    std::ostringstream out;
    out << differingPixels << " pixels differ (" << differingFraction * 100
        << "%), largest channel difference " << largestDifference;
    return out.str();
}

}  // namespace gfx
