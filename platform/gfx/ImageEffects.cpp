#include "gfx/ImageEffects.h"

#include "gfx/BoxBlur.h"

#include <algorithm>
#include <cmath>

namespace gfx {

void ImageEffects::saturate(std::uint8_t* pixels, int width, int height, int stride, double s) {
    if (!pixels || s == 1 || !std::isfinite(s)) return;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            double a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Move each channel away from (or towards) the pixel's luminance; premultiplied values stay
            // within 0..alpha.
            double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            auto channel = [&](double c) {
                return static_cast<std::uint32_t>(std::clamp(luminance + s * (c - luminance), 0.0, a) + 0.5);
            };
            row[x] = (p & 0xFF000000u) | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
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
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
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
