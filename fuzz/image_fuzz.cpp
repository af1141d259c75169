// Image bytes from outside (record pictures, downloaded images): any bytes through the decoder, which picks
// JPEG, PNG, GIF, WebP or HEIF by their signature. A decoded image must have a size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gfx/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto image = gfx::Image::decode(std::span<const std::uint8_t>(data, size))) {
        if (!(image->size().width > 0 && image->size().height > 0)) std::abort();
    }
    return 0;
}
