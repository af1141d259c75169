// Compares two images pixel by pixel with a tolerance, for reference pictures in tests (text rendering
// differs slightly between machines, so exact matches are too brittle).
#pragma once

#include "gfx/Image.h"

#include <string>

namespace gfx {

class ImageComparison {
public:
    struct Result {
        bool sameSize = false;
        int largestDifference = 0;     // over all pixels and channels, 0..255 (premultiplied)
        long differingPixels = 0;      // pixels with a channel differing by more than the tolerance
        double differingFraction = 0;  // of all pixels
        std::string description() const;
    };

    // Upright pixels are compared; a channel may differ by `tolerance` (0..255) before the pixel counts.
    static Result compare(const Image& actual, const Image& expected, int tolerance);
    // Same size and at most `maxFraction` of the pixels beyond the tolerance.
    static bool matches(const Image& actual, const Image& expected, int tolerance, double maxFraction);
};

}  // namespace gfx
