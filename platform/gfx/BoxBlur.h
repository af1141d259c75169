// Gaussian blur approximated by three box-blur passes, in place on 8-bit pixel rows (premultiplied ARGB32 or
// A8).
#pragma once

#include <cstdint>

namespace gfx {

class BoxBlur {
public:
    // `channels` bytes per pixel (4 for ARGB32, 1 for A8); `stride` bytes per row. A sigma below 0.5 does
    // nothing.
    static void blur(std::uint8_t* pixels, int width, int height, int stride, int channels, double sigma);
};

}  // namespace gfx
