/*
 * Paints a layer tree into a context by walking it from the root, or hands the tree to the
 * compositor when that path is chosen. Each layer paints its backdrop, background, contents image,
 * own drawing, sublayers and border in that order, using its presentation state. Opacity, shadow
 * and mask apply to the finished result, so such a layer is first collected in a group. Snapshots
 * render a view into a bitmap, and the PNG and comparison functions build on them.
 */
#include "views/Renderer.h"

#include <cmath>
#include <cstring>

#include "views/Animation.h"
#include "views/Compositor.h"
#include "views/Layer.h"
#include "views/RenderSupport.h"
#include "views/View.h"

namespace views {

namespace {

using namespace render;

// A layer's own drawing together with the size and scale it was made for; when either differs, it
// is drawn again.
struct ContentCache {
    gfx::Size size;
    double scale = 0;
    std::shared_ptr<gfx::Image> image;
};

}  // namespace

void Renderer::render(const Layer& root, gfx::Context& context, Path path) {
    if (path == Path::Compositing) {
        Compositor::draw(root, context);
        return;
    }
    drawLayer(root, context.cairo(), context, currentMediaTime(), true);
}

// The root ignores its own position, transform and anchor point, so it lands at the context's
// origin. A hidden or almost transparent layer is skipped with its whole subtree.
void Renderer::drawLayer(const Layer& layer, cairo_t* cr, gfx::Context& context, double now, bool asRoot) {
    LayerState s = layer.presentation();
    if (layer.isHidden() || s.opacity <= 0.001) return;
    double w = s.bounds.width(), h = s.bounds.height();
    gfx::Rect local{0, 0, w, h};

    cairo_save(cr);
    if (!asRoot) {
        // Cairo applies the last call to a point first: move by the anchor, transform, then move
        // to the position. A 40 by 20 layer at (50, 50) with anchor (0.5, 0.5) has its corner at
        // (30, 40).
        cairo_translate(cr, s.position.x, s.position.y);
        if (!s.transform.isIdentity()) {
            auto t = s.transform.toAffine();
            cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
            // Cairo puts the context in an error state when given a matrix it cannot invert, and
            // later drawing would be lost too.
            if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) {
                cairo_restore(cr);
                return;  // squashed flat: nothing to see
            }
            cairo_transform(cr, &m);
        }
        cairo_translate(cr, -s.anchorPoint.x * w, -s.anchorPoint.y * h);
    }

    bool hasShadow = s.shadowOpacity > 0 && s.shadowColor.alpha > 0;
    // The backdrop comes before the group is pushed, as a new group is empty and would leave
    // nothing to blur. The group's opacity does not reach it, so it is multiplied in here.
    if (auto backdrop = layer.backdrop(); backdrop && backdrop->amount > 0 && w > 0 && h > 0) {
        backdrop->amount *= s.opacity;
        drawBackdrop(cr, local, s.cornerRadius, *backdrop);
    }
    bool group = s.opacity < 1 || hasShadow || layer.mask();
    if (group && (layer.masksToBounds() || layer.sublayers().empty())) {
        // Everything the group holds lies within the bounds (and the shadow's reach): keep its surface
        // that small instead of the whole target.
        double reach = hasShadow
                           ? s.shadowRadius * 2 +
                                 std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height)) + 1
                           : 1;
        // A shadow of radius 4 and offset (0, 3) reaches 8 + 3 + 1 = 12 units past each side.
        // Unclipped sublayers could extend further, which is why the condition excludes them.
        cairo_rectangle(cr, -reach, -reach, w + 2 * reach, h + 2 * reach);
        cairo_clip(cr);
    }
    if (group) cairo_push_group(cr);

    fillBackground(cr, local, s.backgroundColor, s.cornerRadius);
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRectPath(cr, local, s.cornerRadius);
        cairo_clip(cr);
    }
    drawContentsImage(context, layer, local);
    // Own drawing, kept between frames unless the layer asks for a new one. A view is first tried on a
    // one-pixel context to learn whether it draws at all.
    if (auto* v = layer.view(); v && !v->drawsContentKnown() && w > 0 && h > 0) {
        gfx::BitmapContext probe({1, 1}, 1);
        const_cast<View*>(v)->drawLayerContent(probe);
    }
    if (layer.drawsContent() && w > 0 && h > 0) {
        auto& mutableLayer = const_cast<Layer&>(layer);
        // Uncached content draws straight into the target, so both the cairo state and the
        // context's own are saved around it.
        if (!layer.cachesContent()) {
            cairo_save(cr);
            context.save();
            mutableLayer.drawInContext(context);
            context.restore();
            cairo_restore(cr);
        } else {
            double scale = deviceScaleOf(cr);
            auto cache = std::static_pointer_cast<ContentCache>(mutableLayer.contentCache);
            // The scale is part of the test so that a layer enlarged from 1 to 2 is redrawn with
            // more pixels, not stretched.
            if (!cache || cache->size != local.size || cache->scale != scale || layer.needsDisplay()) {
                gfx::BitmapContext bitmap(local.size, scale);
                if (bitmap.isValid()) {
                    mutableLayer.drawInContext(bitmap);
                    cache =
                        std::make_shared<ContentCache>(ContentCache{local.size, scale, bitmap.makeImage()});
                    mutableLayer.contentCache = cache;
                }
                mutableLayer.clearNeedsDisplay();
            }
            if (cache && cache->image && layer.drawsContent()) context.drawImage(*cache->image, local);
        }
    }
    // Sublayers.
    cairo_save(cr);
    // Bounds with origin (0, 100) shift the sublayers up by 100, while the layer's own content
    // stays in place.
    cairo_translate(cr, -s.bounds.origin.x, -s.bounds.origin.y);
    if (!s.sublayerTransform.isIdentity()) {
        auto t = s.sublayerTransform.toAffine();
        cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
        // About the centre of the bounds (the visible centre of a scrolled layer), as the anchor point lies.
        cairo_translate(cr, s.bounds.origin.x + w / 2, s.bounds.origin.y + h / 2);
        cairo_transform(cr, &m);
        cairo_translate(cr, -s.bounds.origin.x - w / 2, -s.bounds.origin.y - h / 2);
    }
    for (auto& sub : layer.sublayersInDrawingOrder()) drawLayer(*sub, cr, context, now, false);
    cairo_restore(cr);
    cairo_restore(cr);  // clip

    // Border, above the sublayers.
    if (s.borderWidth > 0 && s.borderColor.alpha > 0) {
        // A stroke is centred on its path, so moving the path in by half the width keeps the
        // border inside the bounds. Width 4 on a corner radius of 10 gives an inset of 2 and a
        // path radius of 8.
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
            // Masking happens in another group, so the result is again one pattern for the shadow
            // and opacity below. The patterns it was made from are released before content is
            // replaced.
            cairo_mask(cr, maskPattern);
            cairo_pattern_destroy(maskPattern);
            cairo_pattern_destroy(content);
            content = cairo_pop_group(cr);
        }
        context.save();
        context.setAlpha(s.opacity);
        if (hasShadow) {
            // The blur is the same twice the radius that the clip above allows for. A colour alpha
            // of 0.5 with shadow opacity 0.4 gives 0.2.
            context.setShadow(s.shadowOffset, s.shadowRadius * 2,
                              s.shadowColor.withAlpha(s.shadowColor.alpha * s.shadowOpacity));
        }
        context.paint([content](cairo_t* target) {
            cairo_set_source(target, content);
            cairo_paint(target);
        });
        context.restore();
        // The popped pattern belongs to this function and is released only after painting has used
        // it.
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

// Returns null for a view without area or a bitmap that could not be made. Pending layout is
// carried out before rendering, so the picture shows the current arrangement.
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

// If either the snapshot or the reference image is missing, a default Result comes back and
// nothing is compared.
gfx::ImageComparison::Result Renderer::compareWithReference(const View& view,
                                                            const std::filesystem::path& reference,
                                                            double scale, int tolerance) {
    auto actual = snapshot(view, scale);
    auto expected = gfx::Image::fromFile(reference);
    if (!actual || !expected) return {};
    return gfx::ImageComparison::compare(*actual, *expected, tolerance);
}

}  // namespace views
