// SVG path texts: any bytes through the decoder, upright and turned, and the decoded path read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/SVGPathDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    murvel::SVGPathDecoder decoder(40, size % 2 ? 1.5707963267948966 : 0);
    gfx::Path path = decoder.pathFromString(text, 3072);
    (void)path.elements();
    (void)path.bounds();
    return 0;
}
