// Generated sample pictures as JPEG: smooth gradients, portraits and photo-like landscapes, drawn pixel by
// pixel and compressed with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace backend {

class JpegWriter {
public:
    struct Rgb {
        std::uint8_t r, g, b;
    };
    // A picture of width x height whose pixel (x, y) has the colour `pixel` gives.
    static std::string encode(int width, int height, const std::function<Rgb(int, int)>& pixel,
                              int quality = 85);
    // `rgb` holds width * height pixels, three bytes each, row by row.
    static std::string encodeRgb(int width, int height, const std::vector<std::uint8_t>& rgb, int quality);
    // A diagonal blend between two colours chosen by the seed; variant != 0 changes one corner a little,
    // which gives a near-duplicate of the same picture.
    static std::string gradient(int width, int height, unsigned seed, int variant = 0);
    // A square portrait: head and shoulders in a light tone over a soft background, colours chosen by the
    // seed.
    static std::string portrait(int side, unsigned seed);
    // An outdoor scene as a camera would take it (mountains by a lake, a shore, a town at dusk, a meadow by a
    // forest, snowy peaks), chosen and varied by the seed; variant != 0 gives the same scene taken a moment
    // later (the light and the framing a little changed). The same arguments give the same bytes.
    static std::string photo(int width, int height, unsigned seed, int variant = 0);
};

}  // namespace backend
