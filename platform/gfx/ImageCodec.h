// Decoders and encoders between file formats and premultiplied ARGB32 cairo surfaces. Every decoder checks
// the declared size against Image::kMaxSide / kMaxPixels before allocating, and returns nullptr on any error.
// WebP (libwebp) and HEIF (libheif) decode when the build has those libraries; `canDecode` tells.
#pragma once

#include "gfx/Image.h"

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace gfx {

class ImageCodec {
public:
    enum class Format { unknown, jpeg, png, gif, webp, heif };
    static Format sniff(std::span<const std::uint8_t> bytes);

    // Width and height from the header alone; nothing for an unknown format, a bad header or a size beyond
    // the bounds.
    static std::optional<std::pair<int, int>> pixelSize(std::span<const std::uint8_t> bytes);
    // Whether the bytes decode without error or warning (a JPEG is checked at an eighth of its size).
    static bool decodesWhole(std::span<const std::uint8_t> bytes);

    // New surfaces owned by the caller, or nullptr.
    static cairo_surface_t* decodeJpeg(std::span<const std::uint8_t> bytes);
    // The same decoded at the smallest of the decoder's scaling factors (1/8 up to 1) whose larger side is
    // still at least `minLargerSide` pixels: a picture wanted small is never decoded at full size.
    static cairo_surface_t* decodeJpegScaled(std::span<const std::uint8_t> bytes, int minLargerSide);
    // Decoded for a picture wanted at most `maxLargerSide` pixels on its larger side: at the largest scaling
    // factor whose result fits and keeps at least three quarters of that size (the picture needs no
    // resampling after), else as decodeJpegScaled (to be resampled down).
    static cairo_surface_t* decodeJpegFitting(std::span<const std::uint8_t> bytes, int maxLargerSide);
    static cairo_surface_t* decodePng(std::span<const std::uint8_t> bytes);
    static cairo_surface_t* decodeGif(std::span<const std::uint8_t> bytes);   // first frame
    static cairo_surface_t* decodeWebp(std::span<const std::uint8_t> bytes);  // still pictures only
    static cairo_surface_t* decodeHeif(
        std::span<const std::uint8_t> bytes);  // the primary image, turned upright
    // Whether this build has a decoder for the format.
    static bool canDecode(Format format);

    // The EXIF block (TIFF header and IFDs, without the "Exif\0\0" prefix) of WebP or HEIF bytes; nothing
    // when there is none, it is malformed, or the format has no decoder on this build.
    static std::optional<std::vector<std::uint8_t>> exifBlock(std::span<const std::uint8_t> bytes);
    // The orientation of an EXIF block; up when it has none or it is unreadable.
    static ImageOrientation exifOrientation(std::span<const std::uint8_t> tiff);
    // A JPEG with the EXIF block put in as its first segment, the orientation set to up (the pixels are
    // already upright); the JPEG unchanged when the block does not fit a segment.
    static std::vector<std::uint8_t> withExif(std::vector<std::uint8_t> jpeg,
                                              std::span<const std::uint8_t> tiff);

    // The orientation in a JPEG's EXIF block; up when there is none or it is unreadable.
    static ImageOrientation jpegOrientation(std::span<const std::uint8_t> bytes);

    static std::optional<std::vector<std::uint8_t>> encodeJpeg(cairo_surface_t* surface, double quality);
    static std::optional<std::vector<std::uint8_t>> encodePng(cairo_surface_t* surface);

    // An ARGB32 surface of that size, or nullptr when the size is empty or beyond the bounds.
    static cairo_surface_t* createSurface(int width, int height);
};

}  // namespace gfx
