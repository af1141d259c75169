/*
 * Turns a picture into grey samples and uses them to thin out another picture. `fromImage`
 * flattens each stored pixel onto white; `apply` picks the nearest sample for each pixel of the
 * upright target and scales its four channels by what the sample lets through. Both share the
 * convention that 255 blocks, which is also the value for missing samples and for positions
 * outside the mask.
 */
#include "gfx/ImageMask.h"

#include "gfx/ImageCodec.h"

#include <algorithm>
#include <cstring>

namespace gfx {

ImageMask::ImageMask(int width, int height, std::vector<std::uint8_t> samples)
    : width_(std::max(0, width)), height_(std::max(0, height)), samples_(std::move(samples)) {
    // Cuts surplus samples and fills missing ones with 255, so the vector holds exactly width
    // times height entries; the indexing in `sampleAt` relies on that.
    samples_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 255);
}

std::shared_ptr<ImageMask> ImageMask::fromImage(const Image& image) {
    cairo_surface_t* surface = image.surface();
    if (!surface) return nullptr;
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0) return nullptr;
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data) return nullptr;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];  // premultiplied ARGB
            unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Over white: c + (255 - a) for each premultiplied channel.
            unsigned grey = (r + g + b + 3 * (255 - a)) / 3;
            // Opaque black gives 0, a fully transparent pixel 765 / 3 = 255, and black at alpha
            // 128 gives 127. The cap matters for pixels whose channels exceed their alpha, where
            // the sum can pass 255.
            samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::min(255u, grey));
        }
    }
    return std::make_shared<ImageMask>(width, height, std::move(samples));
}

std::uint8_t ImageMask::sampleAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 255;
    return samples_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x)];
}

std::shared_ptr<Image> ImageMask::apply(const Image& image) const {
    auto upright = image.normalized();
    // An empty mask has no nearest sample to take: the index `height_ - 1` below would be -1.
    if (!upright || width_ == 0 || height_ == 0) return nullptr;
    int width = upright->pixelWidth(), height = upright->pixelHeight();
    cairo_surface_t* out = ImageCodec::createSurface(width, height);
    if (!out) return nullptr;
    cairo_surface_t* in = upright->surface();
    cairo_surface_flush(in);
    int inStride = cairo_image_surface_get_stride(in), outStride = cairo_image_surface_get_stride(out);
    const unsigned char* src = cairo_image_surface_get_data(in);
    unsigned char* dst = cairo_image_surface_get_data(out);
    for (int y = 0; y < height; ++y) {
        // Scales the row into the mask, rounding down: with 2 mask rows over 5 image rows, rows 0
        // to 2 take sample row 0 and rows 3 and 4 take row 1. The product is formed in 64 bits so
        // that large sizes do not overflow it.
        int my = std::min(height_ - 1, static_cast<int>(static_cast<std::int64_t>(y) * height_ / height));
        const auto* srow =
            reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * inStride);
        auto* drow = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * outStride);
        for (int x = 0; x < width; ++x) {
            int mx = std::min(width_ - 1, static_cast<int>(static_cast<std::int64_t>(x) * width_ / width));
            unsigned keep = 255u - sampleAt(mx, my);
            std::uint32_t p = srow[x];
            std::uint32_t q = 0;
            // Premultiplied: every channel, alpha included, scales by the coverage.
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned c = (p >> shift) & 0xff;
                // Adding 127 rounds to nearest: channel 200 with `keep` 128 gives 25727 / 255 =
                // 100. The result is at most `c`, so it stays within its byte.
                q |= static_cast<std::uint32_t>((c * keep + 127) / 255) << shift;
            }
            drow[x] = q;
        }
    }
    cairo_surface_mark_dirty(out);
    auto result = std::make_shared<Image>(out, upright->scale());
    // `createSurface` gives the caller a reference, which is released here once the Image has been
    // made.
    cairo_surface_destroy(out);
    return result;
}

}  // namespace gfx
