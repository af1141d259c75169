#include "views/Compositor.h"

#include <algorithm>

#include <pixman.h>

#include "views/Animation.h"
#include "views/BandPool.h"
#include "views/DrawList.h"
#include "views/KeptStores.h"
#include "views/Layer.h"
#include "views/LayerWalker.h"
#include "views/Occlusion.h"
#include "views/RenderSupport.h"

namespace views {

struct Compositor::Frame {
    struct Entry {
        uint64_t identity;
        uint64_t signature;
        compositing::Box box;
    };
    // By identity: two frames' lists are compared side by side.
    std::vector<Entry> entries;
    int width = 0, height = 0;
    // What every frame hands on to the next, even one that repaints everything.
    struct Carried {
        compositing::SpanCache spans;
        // The memory of the last frame's drawing list and walk, emptied: lists of hundreds of entries made
        // anew each frame would fault in fresh pages every time.
        compositing::List spare;
        compositing::LayerWalker::Scratch walk;
        std::vector<Entry> entries;
        // What is covered, found for the frame and for each band (their memory kept as the list's).
        compositing::Covering covering;
        std::vector<compositing::Shown> shown;
    } carried;
};

Compositor::Compositor() : kept_(std::make_unique<compositing::KeptStores>()) {}
Compositor::~Compositor() = default;

void Compositor::invalidate() {
    // An empty frame matches no target: the next one repaints everything (the kept bitmaps stay known).
    auto empty = std::make_unique<Frame>();
    if (previous_) empty->carried = std::move(previous_->carried);
    previous_ = std::move(empty);
}

Compositor::KeptBytes Compositor::keptBytes() const {
    auto bytes = kept_->bytes();
    return {bytes.shown, bytes.unshown};
}

void Compositor::draw(const Layer& root, gfx::Context& context) {
    using namespace compositing;
    cairo_t* cr = context.cairo();
    Stats stats;
    LayerWalker walker(currentMediaTime(), context.deviceScale(), stats);
    Matrix m;
    cairo_get_matrix(cr, &m);
    Box area = clipBox(cr);
    List list;
    walker.walk(root, m, -1, area, LayerWalker::AsRoot, LayerWalker::NotMoving, list);
    walker.flush();
    LayerWalker::sign(list);
    cairo_save(cr);
    rasterize(list, cr, area);
    cairo_restore(cr);
}

std::vector<Compositor::PixelRect> Compositor::renderFrame(const Layer& root, gfx::BitmapContext& target,
                                                           gfx::Color background) {
    using namespace compositing;
    using namespace render;
    stats_ = {};
    cairo_t* targetCr = target.cairo();
    cairo_surface_t* surface = cairo_get_target(targetCr);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    Frame::Carried carried;
    if (previous_) carried = std::move(previous_->carried);
    List list = std::move(carried.spare);
    if (surface != target_ || !previous_ || previous_->width != width || previous_->height != height) {
        previous_.reset();
        target_ = surface;
    }
    Box full{0, 0, width, height};
    LayerWalker walker(currentMediaTime(), target.scale(), stats_, true, &carried.walk);
    Matrix m;
    cairo_matrix_init_scale(&m, target.scale(), target.scale());
    {
        struct Walking {
            KeptStores& kept;
            explicit Walking(KeptStores& k) : kept(k) { kept.setWalking(true); }
            ~Walking() { kept.setWalking(false); }
        } walking(*kept_);
        walker.walk(root, m, -1, full, LayerWalker::AsRoot, LayerWalker::NotMoving, list);
        walker.flush();
    }
    LayerWalker::sign(list);
    stats_.operations = list.ops.size();

    // What changed: operations that are new, gone, or drawn differently, where they were and where they are.
    auto frame = std::make_unique<Frame>();
    frame->width = width;
    frame->height = height;
    frame->carried = std::move(carried);
    kept_->frameDrawn(root, walker.holders);
    frame->entries = std::move(frame->carried.entries);
    frame->entries.clear();
    frame->entries.reserve(list.ops.size());
    // Damaged boxes are gathered first and made one region at once (adding them one by one costs the square
    // of their number when every cell changed).
    std::vector<cairo_rectangle_int_t> damaged;
    cairo_region_t* damage = nullptr;
    auto add = [&](const Box& b) {
        Box c = b.intersect(full);
        if (c.empty()) return;
        cairo_rectangle_int_t r{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
        if (damage) {
            cairo_region_union_rectangle(damage, &r);
        } else {
            damaged.push_back(r);
        }
    };
    if (!previous_) add(full);
    auto& entries = frame->entries;
    for (const Op& op : list.ops) entries.push_back({op.identity, op.signature, op.box});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Frame::Entry& a, const Frame::Entry& b) { return a.identity < b.identity; });
    // The same layer part twice in one frame (a layer shown as its own mask): keep both boxes, the signatures
    // mixed in the list's order.
    size_t distinct = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (distinct > 0 && entries[distinct - 1].identity == entries[i].identity) {
            auto& first = entries[distinct - 1];
            first.signature = mix(first.signature, entries[i].signature);
            first.box = first.box.unite(entries[i].box);
        } else {
            entries[distinct++] = entries[i];
        }
    }
    entries.resize(distinct);
    if (previous_) {
        const auto& old = previous_->entries;
        size_t i = 0, j = 0;
        while (i < entries.size() || j < old.size()) {
            if (j == old.size() || (i < entries.size() && entries[i].identity < old[j].identity)) {
                add(entries[i++].box);  // new
            } else if (i == entries.size() || old[j].identity < entries[i].identity) {
                add(old[j++].box);  // gone
            } else {
                if (old[j].signature != entries[i].signature) {
                    add(entries[i].box);
                    add(old[j].box);
                }
                ++i, ++j;
            }
        }
    }
    // A frosted layer blurs what lies around it: any change it can see repaints all of it. Without one, the
    // damaged boxes' rows are all that is needed of them.
    bool backdrop = false;
    if (list.hasBackdrop) {
        damage = cairo_region_create_rectangles(damaged.data(), static_cast<int>(damaged.size()));
        for (const Op& op : list.ops) {
            if (op.kind != Op::Backdrop) continue;
            Box reach = op.box.outset(int(backdropMargin(op.backdrop, target.scale())));
            cairo_rectangle_int_t r{reach.x0, reach.y0, reach.x1 - reach.x0, reach.y1 - reach.y0};
            if (cairo_region_contains_rectangle(damage, &r) != CAIRO_REGION_OVERLAP_OUT) {
                add(reach);
                backdrop = true;
            }
        }
        // Frosted layers that no change reaches keep their pixels: they are not drawn again.
        for (Op& op : list.ops) {
            if (op.kind != Op::Backdrop) continue;
            cairo_rectangle_int_t r{op.box.x0, op.box.y0, op.box.x1 - op.box.x0, op.box.y1 - op.box.y0};
            if (cairo_region_contains_rectangle(damage, &r) == CAIRO_REGION_OVERLAP_OUT) op.box = {};
        }
    }
    if (previous_) frame->carried.entries = std::move(previous_->entries);
    previous_ = std::move(frame);

    // Repainted in whole rows: cairo's edges come out the same however the rows are grouped, not so when a
    // shape is cut at a column.
    std::vector<std::pair<int, int>> spans;
    if (damage) {
        for (int i = 0, n = cairo_region_num_rectangles(damage); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(damage, i, &r);
            spans.emplace_back(r.y, r.y + r.height);
        }
        cairo_region_destroy(damage);
    } else {
        for (const auto& r : damaged) spans.emplace_back(r.y, r.y + r.height);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<PixelRect> rects;
    for (auto [y0, y1] : spans) {
        if (!rects.empty() && y0 <= rects.back().y + rects.back().height) {
            rects.back().height = std::max(rects.back().height, y1 - rects.back().y);
        } else {
            rects.push_back({0, y0, width, y1 - y0});
        }
    }
    for (auto& r : rects) stats_.damagedPixels += int64_t(r.width) * r.height;
    auto keepSpare = [&] {
        list.clear();
        previous_->carried.spare = std::move(list);
    };
    if (rects.empty()) {
        keepSpare();
        return rects;
    }
    // Pixels under opaque ones are not drawn, unless a frosted layer may see them: what they are is found by
    // each band for its own rows, as it is drawn.
    Box repainted;
    for (auto& r : rects) repainted = repainted.unite({r.x, r.y, r.x + r.width, r.y + r.height});
    Frame::Carried& kept = previous_->carried;
    const bool covering = !list.hasBackdrop;
    if (covering) prepareCovering(list, full, repainted, kept.spans, kept.covering);
    // Tiles: each damaged rectangle in bands of rows, drawn in parallel. Each thread draws through a cairo
    // surface of its own over all of the target's pixels, clipped to its rows: pixel positions (and so the
    // sampling of transformed bitmaps) stay the same however the damage is cut up.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    cairo_format_t format = cairo_image_surface_get_format(surface);
    int wanted =
        parallel_ && !backdrop && stats_.damagedPixels >= 65536 ? BandPool::shared().threads() * 2 : 1;
    std::vector<Box> tiles;
    for (auto& r : rects) {
        int64_t share = std::max<int64_t>(
            1, wanted * int64_t(r.width) * r.height / std::max<int64_t>(1, stats_.damagedPixels));
        int bands = static_cast<int>(std::clamp<int64_t>(share, 1, std::max(1, r.height / 16)));
        // Bands part at whole cells of the covered cells (a cell row cut by a band counts as not covered).
        auto cut = [&](int i) {
            return i == 0 || i == bands
                       ? r.y + r.height * i / bands
                       : std::max(r.y, (r.y + r.height * i / bands) / kCoverCell * kCoverCell);
        };
        for (int i = 0; i < bands; ++i) tiles.push_back({r.x, cut(i), r.x + r.width, cut(i + 1)});
    }
    stats_.bands = tiles.size();
    if (covering && kept.shown.size() < tiles.size()) kept.shown.resize(tiles.size());
    auto drawTile = [&](int index) {
        const Box& tile = tiles[static_cast<size_t>(index)];
        if (tile.empty()) return;
        cairo_surface_t* part = cairo_image_surface_create_for_data(data, format, width, height, stride);
        pixman_image_t* direct = format == CAIRO_FORMAT_ARGB32
                                     ? pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                                reinterpret_cast<uint32_t*>(data), stride)
                                     : nullptr;
        Shown* shown = covering ? &kept.shown[static_cast<size_t>(index)] : nullptr;
        bool grounded = shown && hideCovered(list, kept.covering, full, tile, *shown);
        cairo_t* cr = cairo_create(part);
        cairo_rectangle(cr, tile.x0, tile.y0, tile.x1 - tile.x0, tile.y1 - tile.y0);
        cairo_clip(cr);
        if (!grounded) {  // else opaque pixels are drawn all over it
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            setSource(cr, background);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        rasterize(list, cr, tile, direct, shown);
        if (direct) pixman_image_unref(direct);
        cairo_destroy(cr);
        cairo_surface_finish(part);
        cairo_surface_destroy(part);
    };
    BandPool::shared().run(static_cast<int>(tiles.size()), drawTile);
    cairo_surface_mark_dirty(surface);
    if (covering) {
        // Operations that reach the repainted rows and that no band draws any of.
        for (size_t i = 0; i < list.ops.size(); ++i) {
            if (list.ops[i].box.intersect(repainted).empty()) continue;
            bool hidden = true;
            for (size_t t = 0; t < tiles.size() && hidden; ++t)
                hidden = tiles[t].empty() || kept.shown[t].ops[i].box.empty();
            stats_.operationsHidden += hidden;
        }
        for (size_t t = 0; t < tiles.size(); ++t)
            if (!tiles[t].empty()) stats_.pixelsPlaced += kept.shown[t].pixelsPlaced;
    }
    keepSpare();
    return rects;
}

}  // namespace views
