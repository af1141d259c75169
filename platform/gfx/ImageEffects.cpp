/*
 * Works directly on the bytes of premultiplied ARGB32 surfaces to blur, recolour and shrink
 * pictures. `applyBlur` copies the upright picture into a new surface, blurs and then saturates
 * that copy in place, and lays the tint on last through cairo. `averagedDown` writes block means
 * into a new image. Raw access sits between a flush before it and a mark-dirty after it, so that
 * cairo and the direct writes see the same pixels.
 */
#include "gfx/ImageEffects.h"

#include "gfx/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx {

void ImageEffects::saturate(std::uint8_t* pixels, int width, int height, int stride, double s) {
    // NaN and infinite factors leave the pixels alone, since a NaN would pass through the clamp
    // and its conversion to an integer is undefined.
    if (!pixels || s == 1 || !std::isfinite(s)) return;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            double a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Move each channel away from (or towards) the pixel's luminance; premultiplied values stay
            // within 0..alpha.
            double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            // For an opaque pixel 200, 100, 50 the luminance is about 117.65: `s` 0.5 moves red to
            // 159, and `s` 2 would give 282, clamped to 255. The upper bound `a` also keeps a
            // channel from spilling into its neighbour's bits when packed.
            auto channel = [&](double c) {
                return static_cast<std::uint32_t>(std::clamp(luminance + s * (c - luminance), 0.0, a) + 0.5);
            };
            row[x] = (p & 0xFF000000u) | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
}

std::shared_ptr<Image> ImageEffects::averagedDown(const Image& image, int factor) {
    auto upright = image.normalized();
    if (!upright || factor < 2) return upright;
    return averagedDown(*upright, factor, 0, 0, upright->pixelWidth(), upright->pixelHeight());
}

std::shared_ptr<Image> ImageEffects::averagedDown(const Image& image, int factor, int x, int y, int width,
                                                  int height) {
    factor = std::max(1, factor);
    // With `factor` at least 1, the size tests also refuse zero and negative sizes. Subtracting
    // `x` and `y` from the image's size, once they are known not to be negative, avoids the
    // overflow that `x + width` could have.
    if (x < 0 || y < 0 || width < factor || height < factor || width > image.pixelWidth() - x ||
        height > image.pixelHeight() - y) {
        return nullptr;
    }
    int outWidth = width / factor, outHeight = height / factor;
    // Dividing the scale keeps the size in points: 200 pixels at scale 2, reduced by 2, become 100
    // pixels at scale 1, still 100 points.
    auto reduced = Image::create(outWidth, outHeight, image.scale() / factor);
    if (!reduced) return nullptr;
    cairo_surface_t* from = image.surface();
    cairo_surface_t* to = reduced->surface();
    cairo_surface_flush(from);
    cairo_surface_flush(to);
    const std::uint8_t* source = cairo_image_surface_get_data(from);
    std::uint8_t* target = cairo_image_surface_get_data(to);
    const size_t sourceStride = static_cast<size_t>(cairo_image_surface_get_stride(from));
    const size_t targetStride = static_cast<size_t>(cairo_image_surface_get_stride(to));
    const size_t rowBytes = static_cast<size_t>(outWidth) * 4;
    const std::uint32_t count = static_cast<std::uint32_t>(factor * factor);
    // Four sums for each output pixel, cleared for each output row, so the source can be read line
    // by line in memory order.
    std::vector<std::uint32_t> sums(rowBytes);
    for (int row = 0; row < outHeight; ++row) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int line = 0; line < factor; ++line) {
            // The start is worked out afresh for each line, which skips the columns past the last
            // whole block.
            const std::uint8_t* in = source + static_cast<size_t>(y + row * factor + line) * sourceStride +
                                     static_cast<size_t>(x) * 4;
            for (size_t block = 0; block < static_cast<size_t>(outWidth); ++block) {
                std::uint32_t* sum = &sums[block * 4];
                for (int column = 0; column < factor; ++column, in += 4) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                    sum[3] += in[3];
                }
            }
        }
        std::uint8_t* out = target + static_cast<size_t>(row) * targetStride;
        // Adding half the count rounds to nearest: at factor 2, a sum of 10 gives (10 + 2) / 4 = 3
        // for a mean of 2.5.
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>((sums[i] + count / 2) / count);
    }
    cairo_surface_mark_dirty(to);
    return reduced;
}

std::shared_ptr<Image> ImageEffects::applyBlur(const Image& image, double radius, std::optional<Color> tint,
                                               double saturation) {
    std::shared_ptr<Image> upright = image.normalized();
    if (!upright) return nullptr;
    int width = upright->pixelWidth(), height = upright->pixelHeight();
    std::shared_ptr<Image> out = Image::create(width, height, upright->scale());
    if (!out) return nullptr;
    cairo_surface_t* surface = out->surface();
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, upright->surface(), 0, 0);
        // SOURCE replaces the target's pixels, alpha included. The steps below change this copy
        // and leave `upright` as it was.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The radius is in points and the blur works in pixels: 10 points at scale 2 are 20 pixels.
    if (radius > 0) BoxBlur::blur(data, width, height, stride, 4, radius * upright->scale());
    saturate(data, width, height, stride, saturation);
    cairo_surface_mark_dirty(surface);
    if (tint && tint->alpha > 0) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha);
        // Over the picture only: transparent parts of the image stay transparent.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    return out;
}

}  // namespace gfx
