// A very small baseline JPEG writer for generated sample pictures: every 8x8 block is one flat colour,
// so only DC coefficients are coded. Enough for real, decodable photos without an image library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace backend {

class JpegWriter {
public:
    struct Rgb {
        std::uint8_t r, g, b;
    };
    // width and height are rounded up to whole blocks; blockColour gets block column and row.
    static std::string encode(int width, int height, const std::function<Rgb(int, int)>& blockColour);
    // A diagonal blend between two colours chosen by the seed; variant != 0 changes one block a little,
    // which gives a near-duplicate of the same picture.
    static std::string gradient(int width, int height, unsigned seed, int variant = 0);
    // A square portrait: head and shoulders in a light tone over a soft background, colours chosen by the seed.
    static std::string portrait(int side, unsigned seed);
};

}  // namespace backend
