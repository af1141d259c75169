#include "views/Renderer.h"

#include <cmath>

#include "views/Animation.h"
#include "views/Layer.h"
#include "views/View.h"

namespace views {

namespace {

void roundedRectPath(cairo_t* cr, const gfx::Rect& r, double radius) {
    cairo_new_path(cr);
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setSource(cairo_t* cr, const gfx::Color& c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// Where a contents image goes in the layer's bounds for a gravity name.
gfx::Rect placeContents(const std::string& gravity, gfx::Size image, gfx::Size box) {
    if (gravity == "resize" || image.width <= 0 || image.height <= 0) return {0, 0, box.width, box.height};
    if (gravity == "resizeAspect" || gravity == "resizeAspectFill") {
        double sx = box.width / image.width, sy = box.height / image.height;
        double s = gravity == "resizeAspect" ? std::min(sx, sy) : std::max(sx, sy);
        gfx::Size size{image.width * s, image.height * s};
        return {(box.width - size.width) / 2, (box.height - size.height) / 2, size.width, size.height};
    }
    double x = (box.width - image.width) / 2, y = (box.height - image.height) / 2;
    if (gravity.find("left") != std::string::npos || gravity.find("Left") != std::string::npos) x = 0;
    if (gravity.find("right") != std::string::npos || gravity.find("Right") != std::string::npos) x = box.width - image.width;
    if (gravity.rfind("top", 0) == 0) y = 0;
    if (gravity.rfind("bottom", 0) == 0) y = box.height - image.height;
    return {x, y, image.width, image.height};
}

struct ContentCache {
    gfx::Size size;
    double scale = 0;
    std::shared_ptr<gfx::Image> image;
};

double deviceScaleOf(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double s = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    return s > 0 ? s : 1;
}

}  // namespace

void Renderer::render(const Layer& root, gfx::Context& context) {
    drawLayer(root, context.cairo(), context, currentMediaTime(), true);
}

void Renderer::drawLayer(const Layer& layer, cairo_t* cr, gfx::Context& context, double now, bool asRoot) {
    LayerState s = layer.presentation();
    if (layer.isHidden() || s.opacity <= 0.001) return;
    double w = s.bounds.width(), h = s.bounds.height();
    gfx::Rect local{0, 0, w, h};

    cairo_save(cr);
    if (!asRoot) {
        cairo_translate(cr, s.position.x, s.position.y);
        if (!s.transform.isIdentity()) {
            auto t = s.transform.toAffine();
            cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
            if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) {
                cairo_restore(cr);
                return;  // squashed flat: nothing to see
            }
            cairo_transform(cr, &m);
        }
        cairo_translate(cr, -s.anchorPoint.x * w, -s.anchorPoint.y * h);
    }

    bool hasShadow = s.shadowOpacity > 0 && s.shadowColor.alpha > 0;
    bool group = s.opacity < 1 || hasShadow || layer.mask();
    if (group) cairo_push_group(cr);

    // Background.
    if (s.backgroundColor.alpha > 0) {
        roundedRectPath(cr, local, s.cornerRadius);
        setSource(cr, s.backgroundColor);
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRectPath(cr, local, s.cornerRadius);
        cairo_clip(cr);
    }
    // Contents image.
    if (auto image = layer.contents()) {
        gfx::Rect place = placeContents(layer.contentsGravity(), image->size(), local.size);
        cairo_save(cr);
        if (layer.contentsGravity() != "resize" && layer.contentsGravity() != "resizeAspect") {
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_clip(cr);
        }
        context.drawImage(*image, place);
        cairo_restore(cr);
    }
    // Own drawing, kept between frames unless the layer asks for a new one. A view is first tried on a
    // one-pixel context to learn whether it draws at all.
    if (auto* v = layer.view(); v && !v->drawsContentKnown() && w > 0 && h > 0) {
        gfx::BitmapContext probe({1, 1}, 1);
        const_cast<View*>(v)->drawLayerContent(probe);
    }
    if (layer.drawsContent() && w > 0 && h > 0) {
        auto& mutableLayer = const_cast<Layer&>(layer);
        if (!layer.cachesContent()) {
            cairo_save(cr);
            context.save();
            mutableLayer.drawInContext(context);
            context.restore();
            cairo_restore(cr);
        } else {
            double scale = deviceScaleOf(cr);
            auto cache = std::static_pointer_cast<ContentCache>(mutableLayer.contentCache);
            if (!cache || cache->size != local.size || cache->scale != scale || layer.needsDisplay()) {
                gfx::BitmapContext bitmap(local.size, scale);
                if (bitmap.isValid()) {
                    mutableLayer.drawInContext(bitmap);
                    cache = std::make_shared<ContentCache>(ContentCache{local.size, scale, bitmap.makeImage()});
                    mutableLayer.contentCache = cache;
                }
                mutableLayer.clearNeedsDisplay();
            }
            if (cache && cache->image && layer.drawsContent()) context.drawImage(*cache->image, local);
        }
    }
    // Sublayers.
    cairo_save(cr);
    cairo_translate(cr, -s.bounds.origin.x, -s.bounds.origin.y);
    if (!s.sublayerTransform.isIdentity()) {
        auto t = s.sublayerTransform.toAffine();
        cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
        cairo_translate(cr, w / 2, h / 2);
        cairo_transform(cr, &m);
        cairo_translate(cr, -w / 2, -h / 2);
    }
    for (auto& sub : layer.sublayersInDrawingOrder()) drawLayer(*sub, cr, context, now, false);
    cairo_restore(cr);
    cairo_restore(cr);  // clip

    // Border, above the sublayers.
    if (s.borderWidth > 0 && s.borderColor.alpha > 0) {
        double inset = s.borderWidth / 2;
        roundedRectPath(cr, local.insetBy(inset, inset), std::max(0.0, s.cornerRadius - inset));
        setSource(cr, s.borderColor);
        cairo_set_line_width(cr, s.borderWidth);
        cairo_stroke(cr);
    }

    if (group) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (auto mask = layer.mask()) {
            // The mask layer's alpha, drawn in this layer's coordinates, weights the content.
            cairo_push_group(cr);
            drawLayer(*mask, cr, context, now, false);
            cairo_pattern_t* maskPattern = cairo_pop_group(cr);
            cairo_push_group(cr);
            cairo_set_source(cr, content);
            cairo_mask(cr, maskPattern);
            cairo_pattern_destroy(maskPattern);
            cairo_pattern_destroy(content);
            content = cairo_pop_group(cr);
        }
        context.save();
        context.setAlpha(s.opacity);
        if (hasShadow) {
            context.setShadow(s.shadowOffset, s.shadowRadius * 2,
                              s.shadowColor.withAlpha(s.shadowColor.alpha * s.shadowOpacity));
        }
        context.paint([content](cairo_t* target) {
            cairo_set_source(target, content);
            cairo_paint(target);
        });
        context.restore();
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

std::shared_ptr<gfx::Image> Renderer::snapshot(const View& view, double scale, bool opaque) {
    gfx::Size size = view.bounds().size;
    if (size.isEmpty()) return nullptr;
    gfx::BitmapContext bitmap(size, scale, opaque);
    if (!bitmap.isValid()) return nullptr;
    if (opaque) {
        bitmap.setFillColor(gfx::Color::white());
        bitmap.fillRect({0, 0, size.width, size.height});
    }
    const_cast<View&>(view).layoutIfNeeded();
    render(*view.layer(), bitmap);
    return bitmap.makeImage();
}

bool Renderer::renderToPNG(const View& view, const std::filesystem::path& path, double scale) {
    auto image = snapshot(view, scale);
    return image && image->writePng(path);
}

gfx::ImageComparison::Result Renderer::compareWithReference(const View& view, const std::filesystem::path& reference,
                                                            double scale, int tolerance) {
    auto actual = snapshot(view, scale);
    auto expected = gfx::Image::fromFile(reference);
    if (!actual || !expected) return {};
    return gfx::ImageComparison::compare(*actual, *expected, tolerance);
}

}  // namespace views
