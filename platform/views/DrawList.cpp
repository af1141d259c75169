/*
 * Draws a list of operations into pixels, in list order, so later operations land on top. For each
 * one that reaches the asked area, rasterize either hands it to pixman as a plain pixel composite
 * or draws it through cairo under its chain of clips. When a Shown is given, its pieces can narrow
 * an operation to a few boxes of device pixels. rasterizeToImage runs the same code against a
 * fresh bitmap, and clipBox tells which pixels a context can reach.
 */
#include "views/DrawList.h"

#include <vector>

#include "views/RenderSupport.h"

namespace views::compositing {

using namespace render;

namespace {

// Composites a direct operation's boxes within `area` onto `target`, as cairo would.
void compositeDirect(const Op& op, const Shown::Piece& part, const std::vector<Box>& visible, const Box& area,
                     pixman_image_t* target) {
    cairo_surface_t* from = op.image->surface();
    int w = cairo_image_surface_get_width(from), h = cairo_image_surface_get_height(from);
    // A header over the bitmap's existing pixels, not a copy: op.image must stay alive until the
    // unref below, which frees the header alone.
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(from)),
        cairo_image_surface_get_stride(from));
    if (!source) return;
    int tx = clampToInt(op.m.x0), ty = clampToInt(op.m.y0);
    auto composite = [&](const Box& box) {
        Box b = box.intersect(area).intersect(op.clipBox);
        if (b.empty()) return;
        // The source offset is the box's place inside the bitmap: with the bitmap placed at tx =
        // 100, a box starting at x = 110 reads from column 10. No clip is set on the target here,
        // so the intersections above are what keep the drawing within bounds.
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, b.x0 - tx, b.y0 - ty, 0, 0, b.x0,
                                 b.y0, b.x1 - b.x0, b.y1 - b.y0);
    };
    if (part.visibleFrom < 0) {
        composite({tx, ty, tx + w, ty + h});
    } else {
        for (int i = 0; i < part.visibleCount; ++i)
            composite(visible[static_cast<size_t>(part.visibleFrom + i)]);
    }
    pixman_image_unref(source);
}

}  // namespace

void rasterize(const List& list, cairo_t* cr, const Box& area, pixman_image_t* direct, const Shown* shown) {
    static const std::vector<Box> none;
    // The empty list is never indexed: without `shown` each piece has visibleFrom at -1, which
    // means the whole operation.
    const std::vector<Box>& visible = shown ? shown->visible : none;
    // The clip now set on `cr`, kept across operations so that a run of them sharing one clip
    // builds its paths once. `clipped` tells whether a cairo_save is outstanding for it.
    int applied = -1;
    bool clipped = false;
    for (size_t index = 0; index < list.ops.size(); ++index) {
        const Op& op = list.ops[index];
        // Pieces are matched to operations by index, so `shown` must have been built from this
        // same list.
        const Shown::Piece part = shown ? shown->ops[index] : Shown::Piece{op.box};
        if (part.box.intersect(area).empty()) continue;
        if (direct && op.direct) {
            compositeDirect(op, part, visible, area, direct);
            // The cairo clip state is left as it was: direct operations carry their own clipBox,
            // and `applied` stays true for the next cairo operation.
            continue;
        }
        if (op.clip != applied || (op.clip < 0 && clipped)) {
            // Cairo can only shrink a clip, so changing to another one means going back to the
            // state the caller set and building the new chain from there.
            if (clipped) cairo_restore(cr);
            clipped = false;
            applied = op.clip;
            if (op.clip >= 0) {
                cairo_save(cr);
                clipped = true;
                std::vector<int> chain;
                // Walks from the innermost clip to the root, then applies them in reverse. For
                // clip 5 with parent 2, whose parent is -1, the chain is {5, 2} and clip 2 is set
                // first. Each rectangle is read in its own matrix.
                for (int c = op.clip; c >= 0; c = list.clips[c].parent) chain.push_back(c);
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    const Clip& clip = list.clips[*it];
                    cairo_set_matrix(cr, &clip.m);
                    roundedRectPath(cr, clip.rect, clip.radius);
                    cairo_clip(cr);
                }
            }
        }
        // Nested inside the clip's save, so the matrix, source and any extra clip of this
        // operation go away at the restore below while the shared clip stays.
        cairo_save(cr);
        cairo_set_matrix(cr, &op.m);
        switch (op.kind) {
            case Op::Fill:
                if (part.visibleFrom < 0) {
                    cairo_rectangle(cr, op.rect.x(), op.rect.y(), op.rect.width(), op.rect.height());
                } else {
                    // Of whole pixels: the device boxes that show.
                    cairo_identity_matrix(cr);
                    for (int i = 0; i < part.visibleCount; ++i) {
                        Box b = visible[static_cast<size_t>(part.visibleFrom + i)].intersect(area);
                        if (!b.empty()) cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
                    }
                }
                setSource(cr, op.color, op.alpha);
                cairo_fill(cr);
                break;
            case Op::Border:
                roundedRectPath(cr, op.rect, op.radius);
                setSource(cr, op.color, op.alpha);
                // The width is in the operation's own units, as op.m is in force, and cairo
                // centres the stroke on the path, half to each side.
                cairo_set_line_width(cr, op.width);
                cairo_stroke(cr);
                break;
            case Op::Image: {
                // A surface of this thread's own over the store's pixels: cairo objects are not shared
                // between the threads drawing bands.
                cairo_surface_t* from = op.image->surface();
                cairo_surface_t* own = cairo_image_surface_create_for_data(
                    cairo_image_surface_get_data(from), CAIRO_FORMAT_ARGB32,
                    cairo_image_surface_get_width(from), cairo_image_surface_get_height(from),
                    cairo_image_surface_get_stride(from));
                // The pattern is fixed to the matrix in force now, op.m, so bitmap pixel (0, 0)
                // lands where op.m puts the origin.
                cairo_set_source_surface(cr, own, 0, 0);
                if (!op.smooth) {
                    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                } else if (op.bilinear) {
                    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                }
                if (op.padded) {
                    // Stretched over the layer's bounds, sharp at their edges as a bitmap of its own would
                    // be.
                    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(from),
                                    cairo_image_surface_get_height(from));
                    cairo_clip(cr);
                }
                if (op.smooth) {
                    // Transformed: painted as far as the filter reaches from the bitmap (see smoothBox), in
                    // one pass; a shape of its outline would be drawn span by span, or through a mask when
                    // faded.
                    cairo_paint_with_alpha(cr, std::min(op.alpha, 1.0));
                } else {
                    // The visible boxes are used in this branch alone; a smoothed bitmap above is
                    // painted whole, limited by the clip.
                    if (part.visibleFrom < 0) {
                        cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(from),
                                        cairo_image_surface_get_height(from));
                    } else {
                        // Placed by whole pixels: device boxes less the placement are the bitmap's pixels.
                        for (int i = 0; i < part.visibleCount; ++i) {
                            Box b = visible[static_cast<size_t>(part.visibleFrom + i)].intersect(area);
                            if (b.empty()) continue;
                            cairo_rectangle(cr, b.x0 - op.m.x0, b.y0 - op.m.y0, b.x1 - b.x0, b.y1 - b.y0);
                        }
                    }
                    if (op.alpha >= 1) {
                        cairo_fill(cr);
                    } else {
                        // A fill takes no opacity, so the shape becomes a clip and the paint is
                        // faded instead. If no box was left, the path is empty, the clip lets
                        // nothing through and nothing is painted.
                        cairo_clip(cr);
                        cairo_paint_with_alpha(cr, op.alpha);
                    }
                }
                // Drops this function's reference; the context may hold its own until the restore.
                // The pixels belong to op.image and are not freed.
                cairo_surface_destroy(own);
                break;
            }
            case Op::Backdrop:
                drawBackdrop(cr, op.rect, op.radius, op.backdrop);
                break;
        }
        cairo_restore(cr);
    }
    if (clipped) cairo_restore(cr);
}

std::shared_ptr<gfx::Image> rasterizeToImage(const List& list, const Box& box) {
    // Assumes `box` is not empty; its size becomes the bitmap's size.
    auto image = gfx::Image::create(box.x1 - box.x0, box.y1 - box.y0);
    if (!image) return nullptr;
    // Shifts device pixels so that the box's corner lands on the bitmap's first pixel: for a box
    // starting at (100, 40), pixel (100, 40) is stored at (0, 0). A translation in the context's
    // matrix would not do, as rasterize replaces that matrix for each operation.
    cairo_surface_set_device_offset(image->surface(), -box.x0, -box.y0);
    cairo_t* cr = cairo_create(image->surface());
    rasterize(list, cr, box);
    cairo_destroy(cr);
    // Taken off again, or later uses of the bitmap as a source would find it shifted.
    cairo_surface_set_device_offset(image->surface(), 0, 0);
    cairo_surface_flush(image->surface());
    return image;
}

Box clipBox(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_save(cr);
    // Cairo gives clip extents in user space; under the identity matrix those are device pixels.
    // The save and restore keep the caller's matrix.
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    // Rounded outwards, so a pixel the clip touches only in part is counted.
    return {clampToInt(std::floor(x1)), clampToInt(std::floor(y1)), clampToInt(std::ceil(x2)),
            clampToInt(std::ceil(y2))};
}

}  // namespace views::compositing
