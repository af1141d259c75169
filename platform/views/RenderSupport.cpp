/*
 * Provides the cairo steps for drawing a layer: rounded paths, background fill, placement of the
 * contents image and the blurred backdrop. Most of it works in the layer's own coordinates, but
 * the backdrop is copied and blurred in surface pixels and then painted back through a clip in
 * layer coordinates. The pixel scale is read from the current matrix, so the transforms must be
 * set before these steps are called.
 */
#include "views/RenderSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageEffects.h"

namespace views::render {

void roundedRectPath(cairo_t* cr, const gfx::Rect& r, double radius) {
    cairo_new_path(cr);
    // A 100 by 20 rectangle with radius 30 gets radius 10, which makes its short ends half
    // circles.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_new_sub_path(cr);
    // The arcs run clockwise from the top right corner. Cairo joins each one to the end of the
    // last with a line, which draws the straight sides.
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setSource(cairo_t* cr, const gfx::Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

gfx::Rect placeContents(const std::string& gravity, gfx::Size image, gfx::Size box) {
    // An image without area also takes the whole box, which keeps the divisions below from
    // dividing by zero.
    if (gravity == "resize" || image.width <= 0 || image.height <= 0) return {0, 0, box.width, box.height};
    if (gravity == "resizeAspect" || gravity == "resizeAspectFill") {
        double sx = box.width / image.width, sy = box.height / image.height;
        // For a 200 by 100 image in a 100 by 100 box the ratios are 0.5 and 1. resizeAspect gives
        // 100 by 50 at y = 25; resizeAspectFill gives 200 by 100 at x = -50.
        double s = gravity == "resizeAspect" ? std::min(sx, sy) : std::max(sx, sy);
        gfx::Size size{image.width * s, image.height * s};
        return {(box.width - size.width) / 2, (box.height - size.height) / 2, size.width, size.height};
    }
    // The remaining gravities keep the image's size and start centred, which is also where an
    // unknown name ends up. Left and right are searched for anywhere, so that they match alone or
    // after a top or bottom prefix.
    double x = (box.width - image.width) / 2, y = (box.height - image.height) / 2;
    if (gravity.find("left") != std::string::npos || gravity.find("Left") != std::string::npos) x = 0;
    if (gravity.find("right") != std::string::npos || gravity.find("Right") != std::string::npos)
        x = box.width - image.width;
    if (gravity.rfind("top", 0) == 0) y = 0;
    if (gravity.rfind("bottom", 0) == 0) y = box.height - image.height;
    return {x, y, image.width, image.height};
}

double deviceScaleOf(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The determinant is the change in area: doubling both axes gives 4, so the scale is 2, and
    // rotation does not alter it. A flat matrix reports 1.
    double s = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    return s > 0 ? s : 1;
}

void drawBackdrop(cairo_t* cr, const gfx::Rect& local, double cornerRadius, const Layer::Backdrop& backdrop) {
    // Inside a group this is the group's surface. The row copy below counts on four bytes per
    // pixel, so other kinds of surface get no backdrop.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return;
    }
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // All four corners are mapped because under rotation any of them can be the outermost. The
    // device offset turns the results into pixel positions on the surface.
    for (gfx::Point corner :
         {local.origin, gfx::Point{local.maxX(), local.minY()}, gfx::Point{local.minX(), local.maxY()},
          gfx::Point{local.maxX(), local.maxY()}}) {
        double x = corner.x, y = corner.y;
        cairo_user_to_device(cr, &x, &y);
        minX = std::min(minX, x + ox);
        minY = std::min(minY, y + oy);
        maxX = std::max(maxX, x + ox);
        maxY = std::max(maxY, y + oy);
    }
    double scale = deviceScaleOf(cr);
    // Pixels around the bounds take part in the blur so that its edges do not fade to nothing.
    double margin = backdropMargin(backdrop, scale);
    minX -= margin, minY -= margin, maxX += margin, maxY += margin;
    int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    int x0 = std::max(0, static_cast<int>(std::floor(minX))),
        y0 = std::max(0, static_cast<int>(std::floor(minY)));
    int x1 = std::min(width, static_cast<int>(std::ceil(maxX))),
        y1 = std::min(height, static_cast<int>(std::ceil(maxY)));
    if (x1 <= x0 || y1 <= y0) return;
    auto copy = gfx::Image::create(x1 - x0, y1 - y0);
    if (!copy) return;
    // Cairo must finish pending drawing before its pixels are read directly, and must be told
    // afterwards that the copy's pixels were changed.
    cairo_surface_flush(target);
    cairo_surface_t* out = copy->surface();
    cairo_surface_flush(out);
    const unsigned char* from = cairo_image_surface_get_data(target);
    unsigned char* to = cairo_image_surface_get_data(out);
    int fromStride = cairo_image_surface_get_stride(target), toStride = cairo_image_surface_get_stride(out);
    for (int y = y0; y < y1; ++y) {
        std::memcpy(to + static_cast<size_t>(y - y0) * toStride,
                    from + static_cast<size_t>(y) * fromStride + x0 * 4, static_cast<size_t>(x1 - x0) * 4);
    }
    cairo_surface_mark_dirty(out);
    auto blurred =
        gfx::ImageEffects::applyBlur(*copy, backdrop.radius * scale, backdrop.tint, backdrop.saturation);
    if (!blurred) return;
    cairo_save(cr);
    // The clip is set while the layer's matrix still holds. Only then does the identity matrix let
    // the image land pixel for pixel, with the device offset taken off again.
    roundedRectPath(cr, local, cornerRadius);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, blurred->surface(), x0 - ox, y0 - oy);
    cairo_paint_with_alpha(cr, std::clamp(backdrop.amount, 0.0, 1.0));
    cairo_restore(cr);
}

// A radius of 10 at scale 2 reads 60 pixels beyond each edge.
double backdropMargin(const Layer::Backdrop& backdrop, double scale) {
    return std::ceil(backdrop.radius * scale * 3);
}

void fillBackground(cairo_t* cr, const gfx::Rect& local, const gfx::Color& color, double cornerRadius) {
    if (color.alpha <= 0) return;
    roundedRectPath(cr, local, cornerRadius);
    setSource(cr, color);
    cairo_fill(cr);
}

void drawContentsImage(gfx::Context& context, const Layer& layer, const gfx::Rect& local) {
    auto image = layer.contents();
    if (!image) return;
    cairo_t* cr = context.cairo();
    gfx::Rect place = placeContents(layer.contentsGravity(), image->size(), local.size);
    cairo_save(cr);
    // These two gravities never reach outside the bounds; the others can, so they need the clip.
    if (layer.contentsGravity() != "resize" && layer.contentsGravity() != "resizeAspect") {
        cairo_rectangle(cr, 0, 0, local.width(), local.height());
        cairo_clip(cr);
    }
    context.drawImage(*image, place);
    cairo_restore(cr);
}

}  // namespace views::render
