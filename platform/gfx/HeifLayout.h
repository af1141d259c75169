// The sizes a HEIF file asks a decoder to build, read from its boxes before any decoding: the image
// spatial extents ("ispe") of its items and the output size of its grid and overlay items ("grid", "iovl"),
// whose canvas the decoder allocates whole, whatever the extents say.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gfx {

struct HeifLayout {
    struct Size {
        std::int64_t width = 0, height = 0;
    };
    std::vector<Size> sizes;  // every extent and every grid or overlay canvas

    // Nothing when the boxes are malformed or a grid or overlay's description cannot be found.
    static std::optional<HeifLayout> read(std::span<const std::uint8_t> file);
};

}  // namespace gfx
