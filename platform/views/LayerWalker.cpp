/*
 * Turns a layer subtree into drawing operations in back-to-front order, with each layer's matrix
 * taking its points to device pixels. walk() places a layer and sends it either straight through
 * content() or, when opacity, shadow or mask must act on the whole subtree, through drawGroup(),
 * which runs content() into private lists and adds one image. storeOp() picks or makes the bitmap
 * behind an image; jobs it defers share one queue, and their operations stay unfinished until
 * flush() places them. So flush() has to come before sign(), and before the list a job points to
 * goes away.
 */
#include "views/LayerWalker.h"

#include "views/BandPool.h"
#include "views/RenderSupport.h"
#include "views/View.h"

namespace views::compositing {

using namespace render;

void LayerWalker::walk(const Layer& layer, const Matrix& parent, int clip, const Box& cull, bool asRoot,
                       bool moving, List& out) {
    if (layer.isHidden()) return;
    LayerState s = layer.presentation();
    // Such a layer takes its sublayers with it, since opacity applies to the whole subtree;
    // neither gets a bitmap or counts as visited.
    if (s.opacity <= 0.001) return;
    ++stats_.layersVisited;
    double w = s.bounds.width(), h = s.bounds.height();
    Matrix m = parent;
    if (!asRoot) {
        // Cairo applies the latest step to points first, so the code reads backwards: a point is
        // shifted by the anchor, transformed, moved to the position, then taken through the
        // parent. Bounds of 100 x 40 at position (200, 100) with anchor (0.5, 0.5) and no
        // transform put the layer's corner at (150, 80).
        cairo_matrix_translate(&m, s.position.x, s.position.y);
        if (!s.transform.isIdentity()) {
            auto t = s.transform.toAffine();
            // The determinant is the factor by which areas grow; a scale of 0 along one axis makes
            // it 0. Such a matrix has no inverse, which drawGroup() needs later.
            if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) return;  // squashed flat: nothing to see
            Matrix tm{t.a, t.b, t.c, t.d, t.tx, t.ty};
            cairo_matrix_multiply(&m, &tm, &m);
        }
        cairo_matrix_translate(&m, -s.anchorPoint.x * w, -s.anchorPoint.y * h);
    }
    // Handed down to the sublayers: what sits inside a moving layer moves on the target too, even
    // if nothing animates it directly.
    moving = moving || layer.isDrivenFrameByFrame() || layer.hasRunningAnimations(now_);
    gfx::Rect local{0, 0, w, h};

    // Goes into the caller's list ahead of the layer's own content, even for a group, because a
    // group's private list holds nothing of what lies behind the layer. The opacity is folded into
    // the amount, as this operation is given no alpha.
    if (auto backdrop = layer.backdrop(); backdrop && backdrop->amount > 0 && w > 0 && h > 0) {
        backdrop->amount *= s.opacity;
        Op op;
        op.kind = Op::Backdrop;
        op.layer = &layer;
        op.part = 1;
        op.m = m;
        op.rect = local;
        op.radius = s.cornerRadius;
        op.backdrop = *backdrop;
        op.clip = clip;
        op.box = deviceBox(m, local).intersect(cull);
        if (!op.box.empty()) {
            out.hasBackdrop = true;
            push(out, std::move(op));
        }
    }

    bool hasShadow = s.shadowOpacity > 0 && s.shadowColor.alpha > 0;
    bool hasBorder = s.borderWidth > 0 && s.borderColor.alpha > 0;
    // Fading operations one by one would let overlapping parts show through each other: two opaque
    // sublayers at 0.5 each would cover 75% where they overlap, not 50%. A faded layer without
    // sublayers or border yields a single fill or image, so alpha on that one operation is enough.
    bool group = hasShadow || layer.mask() || layer.shouldRasterize() ||
                 (s.opacity < 1 && (!layer.sublayers().empty() || hasBorder));
    if (!group) {
        content(layer, s, m, clip, cull, moving, s.opacity, out);
        return;
    }
    drawGroup(layer, s, m, clip, cull, moving, hasShadow, out);
}

void LayerWalker::push(List& out, Op op) {
    // Built from the layer's address, the part and the kind, not from the place in the list, so
    // the same piece of the same layer keeps its identity from frame to frame.
    op.identity = mix(mix(reinterpret_cast<uintptr_t>(op.layer), op.part), op.kind);
    out.ops.push_back(std::move(op));
}

void LayerWalker::sign(List& list) {
    uint64_t before = 0;
    for (Op& op : list.ops) {
        // The predecessor's identity is mixed in so that a change of order shows: when B leaves A,
        // B, C, the signature of C changes although C itself did not.
        uint64_t h = mix(op.identity, before);
        before = op.identity;
        h = mixMatrix(h, op.m);
        for (double d :
             {op.rect.x(), op.rect.y(), op.rect.width(), op.rect.height(), op.radius, op.width, op.alpha})
            h = mix(h, bitsOf(d));
        h = mixColor(h, op.color);
        // The serial stands in for the bitmap's pixels, which are not read here; whoever keeps a
        // picture unchanged has to keep its serial as well.
        h = mix(h, op.serial);
        h = mix(h, uint64_t(op.smooth) * 2 + uint64_t(op.bilinear));
        // The clip's hash is used and not its index, which may shift when other clips come or go.
        // The hash already covers the enclosing clips.
        h = mix(h, op.clip >= 0 ? list.clips[static_cast<size_t>(op.clip)].hash : 0);
        if (op.kind == Op::Backdrop) {
            for (double d : {op.backdrop.radius, op.backdrop.saturation, op.backdrop.amount})
                h = mix(h, bitsOf(d));
            if (op.backdrop.tint) h = mixColor(h, *op.backdrop.tint);
        }
        op.signature = h;
    }
}

void LayerWalker::flush() {
    if (pending_.empty()) return;
    std::vector<Pending> jobs;
    // The queue is emptied before any drawing. The picture map holds indices into it, so both have
    // to be reset together.
    jobs.swap(pending_);
    pendingPictures_.clear();
    std::vector<size_t> drawn;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].sameAs == kNone) drawn.push_back(i);
    }
    // Each worker writes just the store of its own job, and the list of jobs does not change size
    // meanwhile. Layers and operations are touched afterwards, back on the calling thread.
    BandPool::shared().run(static_cast<int>(drawn.size()), [&](int i) {
        auto& job = jobs[drawn[static_cast<size_t>(i)]];
        job.store = drawStore(*job.layer, job.state, job.aligned, job.scale, job.fx, job.fy, scale_);
    });
    stats_.storesDrawn += drawn.size();
    for (auto& job : jobs) {
        // `sameAs` names an earlier job that has no `sameAs` itself, so its store is already there
        // to borrow the image and serial from.
        if (job.sameAs != kNone) {
            job.store =
                storeShowing(*job.layer, job.state, job.aligned, job.scale, job.fx, job.fy,
                             SharedPicture{jobs[job.sameAs].store->image, jobs[job.sameAs].store->serial});
        } else if (job.picture && job.store->image) {
            SharedPictures::shared().add(*job.picture, job.store->image, job.store->serial);
        }
        job.store->placement = job.placement;
        holders.push_back(job.layer);
        const_cast<Layer&>(*job.layer).backingStore = job.store;
        const_cast<Layer&>(*job.layer).clearNeedsDisplay();
        // The operation is found by index because the list may have grown, and moved in memory,
        // since the job was queued.
        place(job.list->ops[job.index], *job.store, job.m, job.aligned, job.cull);
    }
    // Nothing was added while these were made: the memory goes back for the next walk.
    jobs.clear();
    pending_.swap(jobs);
}

// Fill or bitmap first, then sublayers, then the border on top. `alpha` is not passed on to
// sublayers: walk() comes here with a value below 1 only for a layer without any, and
// groupContent() passes 1.
void LayerWalker::content(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull,
                          bool moving, double alpha, List& out) {
    double w = s.bounds.width(), h = s.bounds.height();
    gfx::Rect local{0, 0, w, h};
    Box own = deviceBox(m, local).intersect(cull);
    bool sized = w > 0 && h > 0;
    // The view's drawing is run once into a throwaway one-point bitmap for its effect on the view,
    // before drawsContent() is asked below. Views without size or out of sight are left for later.
    if (auto* v = layer.view(); v && !v->drawsContentKnown() && sized && !own.empty()) {
        gfx::BitmapContext probe({1, 1}, 1);
        const_cast<View*>(v)->drawLayerContent(probe);
    }
    bool hasBackground = s.backgroundColor.alpha > 0;
    bool drawn = layer.drawsContent() && sized;
    // A rounded background needs a bitmap because the plain fill below carries no corner radius.
    // With a bitmap the background is part of it, so the two are not both added.
    bool hasStore = layer.contents() || drawn || (hasBackground && s.cornerRadius > 0);
    if (hasBackground && !hasStore && !own.empty()) {
        Op op;
        op.kind = Op::Fill;
        op.layer = &layer;
        op.m = m;
        op.rect = local;
        op.color = s.backgroundColor;
        op.alpha = alpha;
        op.clip = clip;
        op.box = own;
        push(out, std::move(op));
    }
    if (hasStore && !own.empty()) storeOp(layer, s, m, clip, cull, moving, alpha, out);

    // Sublayers, within the bounds when they clip.
    const auto& sublayers = layer.sublayers();
    if (!sublayers.empty()) {
        int subClip = clip;
        Box subCull = cull;
        // A clipping layer narrows the cull box to its own visible part. Without clipping the
        // caller's box stays, since sublayers may reach outside the bounds.
        if (layer.masksToBounds()) {
            subCull = own;
            Clip c;
            c.parent = clip;
            c.m = m;
            c.rect = local;
            c.radius = s.cornerRadius;
            // Starts from the enclosing clip's hash, or 1 at the outermost, so moving or reshaping
            // an outer clip also changes the signatures of what is drawn inside inner ones.
            c.hash = mixMatrix(mix(clip >= 0 ? out.clips[clip].hash : 1, bitsOf(s.cornerRadius)), m);
            for (double d : {w, h}) c.hash = mix(c.hash, bitsOf(d));
            out.clips.push_back(c);
            subClip = static_cast<int>(out.clips.size()) - 1;
        }
        if (!subCull.empty()) {
            Matrix sm = m;
            // The bounds origin scrolls the sublayers: an origin of (0, 300) moves them up by 300
            // points while the layer's own background and border stay put.
            cairo_matrix_translate(&sm, -s.bounds.origin.x, -s.bounds.origin.y);
            if (!s.sublayerTransform.isIdentity()) {
                auto t = s.sublayerTransform.toAffine();
                Matrix tm{t.a, t.b, t.c, t.d, t.tx, t.ty};
                // Applies the sublayer transform around the centre of the bounds, whatever the
                // anchor point is. With origin (0, 300) and size 100 x 200 the fixed point is (50,
                // 400) in the sublayers' coordinates.
                cairo_matrix_translate(&sm, s.bounds.origin.x + w / 2, s.bounds.origin.y + h / 2);
                cairo_matrix_multiply(&sm, &tm, &sm);
                cairo_matrix_translate(&sm, -s.bounds.origin.x - w / 2, -s.bounds.origin.y - h / 2);
            }
            if (sublayers.size() == 1) {
                walk(*sublayers.front(), sm, subClip, subCull, false, moving, out);
            } else {
                for (auto& sub : layer.sublayersInDrawingOrder())
                    walk(*sub, sm, subClip, subCull, false, moving, out);
            }
        }
    }

    if (s.borderWidth > 0 && s.borderColor.alpha > 0 && !own.empty()) {
        // A line centred on the inset rectangle covers just the band inside the bounds: width 4 on
        // 100 x 50 gives a rectangle of 96 x 46, and a corner radius of 10 becomes 8. The radius
        // stops at 0 when the border is more than twice as wide as it.
        double inset = s.borderWidth / 2;
        Op op;
        op.kind = Op::Border;
        op.part = 2;
        op.layer = &layer;
        op.m = m;
        op.rect = local.insetBy(inset, inset);
        op.radius = std::max(0.0, s.cornerRadius - inset);
        op.width = s.borderWidth;
        op.color = s.borderColor;
        op.alpha = alpha;
        op.clip = clip;
        op.box = own;
        push(out, std::move(op));
    }
}

// Tries the cheapest source first: the kept bitmap, a stretched one while in motion, a level of
// the layer's image, contents shown unstored, a picture shared with another layer, and last a new
// drawing, deferred or made at once. A step that succeeds sets `store` and `keep`, which turns off
// those after it.
void LayerWalker::storeOp(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull,
                          bool moving, double alpha, List& out) {
    // True for an upright, unmirrored layer with one scale for both axes. Only then are the
    // bitmap's scale and pixel fraction compared with the pixel grid; a turned or skewed layer
    // uses fractions of 0.
    bool aligned = std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 && m.xx > 0 && nearly(m.xx, m.yy);
    double scale = aligned ? m.xx : linearScale(m);
    // The fraction of a pixel the layer stands off the pixel grid; a hair below a whole pixel (an offset of
    // thirds at scale 3, say) is on it, not a whole pixel less a fraction: its bitmap is not drawn again.
    auto fraction = [](double v) {
        // An offset of 100.25 gives 0.25, while 99.9999999 gives 0 instead of 0.9999999.
        double f = v - std::floor(v);
        return f > 1 - 1e-6 ? 0.0 : f;
    };
    double fx = aligned ? fraction(m.x0) : 0, fy = aligned ? fraction(m.y0) : 0;
    auto store = std::static_pointer_cast<Store>(layer.backingStore);
    // Tells whether the bitmap still shows the right content, leaving aside scale and place, which
    // are judged below.
    bool same = store && layer.cachesContent() && store->contentVersion == layer.contentVersion() &&
                store->size == s.bounds.size && store->background == s.backgroundColor &&
                store->cornerRadius == s.cornerRadius && store->contentsRect == s.contentsRect;
    bool inMotion = moving || (followsMotion_ && store && store->placement.keepsMoving(m));
    // While in motion the pixel fraction is ignored, so a layer sliding from 10.0 to 10.4 keeps
    // its bitmap. Once it rests the fraction counts again and the bitmap is drawn anew for the
    // final place.
    bool exact = same && nearly(store->scale, scale) && store->aligned == aligned &&
                 (!aligned || inMotion || (nearly(store->fractionX, fx) && nearly(store->fractionY, fy)));
    bool keep =
        exact || (same && followsMotion_ && inMotion && store->image && stretchable(store->scale, scale));
    // Copied and updated only after keepsMoving() has compared the new matrix with the earlier
    // placement. The copy outlives a change of `store` below and is put on whichever store is used
    // in the end.
    Placement placement = store ? store->placement : Placement{};
    placement.update(m);
    // Only a layer that scales or turns: one that just slides gets its exact bitmap once and keeps it. A
    // layer its owner scales frame by frame has none to start from: it too is shown from its image.
    bool scaling = !aligned || (store ? !nearly(store->scale, scale) : layer.isDrivenFrameByFrame());
    if (!keep && followsMotion_ && inMotion && scaling) {
        if (auto level = imageLevelStore(layer, s, scale)) {
            store = level;
            // The walk sees layers as const, but their bitmaps are cached on them, hence the cast
            // here and below.
            const_cast<Layer&>(layer).backingStore = store;
            const_cast<Layer&>(layer).clearNeedsDisplay();
            keep = true;
        }
    }
    bool padded = false;
    if (!keep && layer.showsContentsUnstored()) {
        if (auto unstored = unstoredContents(layer, s, store, same, scale)) {
            store = unstored;
            const_cast<Layer&>(layer).backingStore = store;
            const_cast<Layer&>(layer).clearNeedsDisplay();
            keep = true;
            padded = true;
        }
    }
    // The kept bitmap has been stretched as far as allowed. Its replacement is drawn at the scale
    // times kGrowAhead, so that a layer still growing need not be redrawn on each frame; at rest
    // the scale no longer matches and an exact one is made.
    bool growing =
        !keep && same && followsMotion_ && inMotion && store->image && scale > store->scale * kMaxStretch;
    if (growing) scale *= kGrowAhead;
    Op op;
    op.kind = Op::Image;
    op.layer = &layer;
    op.alpha = alpha;
    op.clip = clip;
    op.padded = padded;
    std::optional<PictureKey> picture;
    // Taken after the scale may have been raised, so the key describes the bitmap that would
    // really be drawn.
    if (!keep) picture = pictureKey(layer, s, aligned, scale, fx, fy);
    if (picture) {
        if (auto shown = SharedPictures::shared().find(*picture)) {
            // The image is held weakly: once no one else keeps it the lock fails, and the picture
            // is drawn again.
            if (auto image = shown->image.lock()) {
                store = storeShowing(layer, s, aligned, scale, fx, fy, SharedPicture{image, shown->serial});
                const_cast<Layer&>(layer).backingStore = store;
                const_cast<Layer&>(layer).clearNeedsDisplay();
                keep = true;
            }
        }
    }
    if (!keep && layer.cachesContent() && layer.drawsConcurrently()) {
        // Made with the others after the walk, on the worker threads.
        Pending job{&layer, s,    aligned,        scale,   fx,      fy,    m,
                    cull,   &out, out.ops.size(), nullptr, picture, kNone, placement};
        if (picture) {
            // The first job with a picture draws it and later ones refer to it: if jobs 4, 7 and 9
            // share a key, 7 and 9 get `sameAs` 4 and one drawing serves all three.
            auto [it, inserted] = pendingPictures_.try_emplace(*picture, pending_.size());
            if (!inserted) job.sameAs = it->second;
        }
        // The job recorded the list's size as its operation's index, so the operation must be
        // pushed right here, before anything else is added. It holds the place in the drawing
        // order until flush() fills it in.
        pending_.push_back(std::move(job));
        push(out, std::move(op));
        return;
    }
    if (!keep) {
        ++stats_.storesDrawn;
        auto fresh = drawStore(layer, s, aligned, scale, fx, fy, scale_);
        // Layers drawn anew every frame keep their picture (and cause no repaint) while it stays the same.
        if (fresh && store && store->image && fresh->image && !layer.cachesContent() &&
            fresh->originX == store->originX && fresh->originY == store->originY &&
            store->aligned == aligned && nearly(store->scale, scale) && nearly(store->fractionX, fx) &&
            nearly(store->fractionY, fy) && samePixels(*fresh->image, *store->image)) {
            // Taking over the old serial along with the image keeps the signature from sign()
            // unchanged.
            fresh->image = store->image;
            fresh->serial = store->serial;
        }
        const_cast<Layer&>(layer).backingStore = fresh;
        const_cast<Layer&>(layer).clearNeedsDisplay();
        store = fresh;
    }
    if (!store) return;
    store->placement = placement;
    holders.push_back(&layer);
    place(op, *store, m, aligned, cull);
    if (!op.box.empty()) push(out, std::move(op));
}

// Collects the group's content in the bitmap's space, with no outer clip (clip indices belong to
// one list) and alpha 1, as the group's opacity is applied to the finished bitmap. The hash then
// decides whether a kept bitmap still fits.
LayerWalker::GroupContent LayerWalker::groupContent(const Layer& layer, const LayerState& s,
                                                    const Matrix& raster, const Box& limit, bool moving,
                                                    int reach, const gfx::Color& shadowColor,
                                                    bool hasShadow) {
    GroupContent g;
    content(layer, s, raster, -1, limit, moving, 1, g.inner);
    // Deferred jobs point into `g.inner`, a local here, and their operations lack box and serial
    // until placed. They must be finished before signing, measuring and returning.
    flush();
    sign(g.inner);
    for (auto& op : g.inner.ops) g.box = g.box.unite(op.box);
    if (auto& mask = layer.mask()) {
        walk(*mask, raster, -1, limit, false, moving, g.mask);
        flush();
        sign(g.mask);
        Box maskBox;
        for (auto& op : g.mask.ops) maskBox = maskBox.unite(op.box);
        // Nothing shows outside the mask, so the bitmap need not reach past it.
        g.box = g.box.intersect(maskBox);
    }
    g.box = g.box.outset(reach).intersect(limit);
    // The opacity is deliberately absent, so a fade does not cause a new bitmap. Box and raster
    // are included: hashes can match only for bitmaps made in the same space.
    uint64_t hash = mixMatrix(mix(mix(mix(g.box.x0, g.box.y0), g.box.x1), g.box.y1), raster);
    for (auto& op : g.inner.ops) hash = mix(hash, op.signature);
    // Marks where the content ends and the mask begins; otherwise content a, b without a mask
    // would hash like content a with mask b.
    hash = mix(hash, 0x5eed);
    for (auto& op : g.mask.ops) hash = mix(hash, op.signature);
    if (hasShadow) {
        hash = mixColor(hash, shadowColor);
        for (double d : {s.shadowRadius, s.shadowOffset.width, s.shadowOffset.height, scale_})
            hash = mix(hash, bitsOf(d));
    }
    g.hash = hash;
    return g;
}

// A layer whose opacity, shadow or mask applies to its subtree: drawn as one bitmap. The bitmap is made
// in the layer's own space (its device transform less whole pixels) and kept while only the layer's
// place changes; while the layer keeps moving (or scaling), it is shown transformed, and made again
// exactly once it rests.
void LayerWalker::drawGroup(const Layer& layer, const LayerState& s, const Matrix& m, int clip,
                            const Box& cull, bool moving, bool hasShadow, List& out) {
    int reach = 0;
    gfx::Color shadowColor;
    if (hasShadow) {
        // The doubled radius is the blur that rasterizeGroup() sets, and half of it, in pixels, is
        // the spread. Radius 3, offset (0, -3) and scale 2 give a sigma of 6 and a reach of 18 + 2
        // + 6 = 26 pixels.
        double sigma = s.shadowRadius * 2 * scale_ / 2;
        reach = int(std::ceil(3 * sigma)) + 2 +
                int(std::ceil(std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height)) *
                              scale_));
        shadowColor = s.shadowColor.withAlpha(s.shadowColor.alpha * s.shadowOpacity);
    }
    // Large enough for a layer to be kept whole; larger ones keep only what the target shows.
    constexpr int64_t kWholeLimit = int64_t(1) << 22;
    constexpr int kUnbounded = 1 << 26;
    const Box everywhere{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
    auto old = std::static_pointer_cast<GroupStore>(layer.groupStore);
    Placement placement = old ? old->placement : Placement{};
    bool inMotion = followsMotion_ && old && (moving || old->placement.keepsMoving(m));
    placement.update(m);

    std::shared_ptr<GroupStore> store;
    // First attempt: the content is collected in the old bitmap's space, since only there can its
    // hash equal the old one. If it has become empty or too large, `store` stays unset and the
    // second attempt below decides.
    if (inMotion && old->image && old->whole && stretchable(linearScale(old->raster), linearScale(m))) {
        // Still moving: made again (when its look changed) in the space it was made in before.
        GroupContent g =
            groupContent(layer, s, old->raster, everywhere, moving, reach, shadowColor, hasShadow);
        if (g.hash == old->hash) {
            store = old;
        } else if (!g.box.empty() && g.box.area() <= kWholeLimit) {
            store = rasterizeGroup(s, g, hasShadow, shadowColor);
            store->raster = old->raster;
            store->whole = true;
        }
    }
    if (!store) {
        Matrix raster = m;
        // Whole pixels are taken out of the offset so that they do not enter the hash: 120.25 and
        // 121.25 both leave 0.25 and share a bitmap. Rounding down keeps the rest from 0 to 1 for
        // negative offsets too: -3.25 leaves 0.75.
        double wholeX = std::floor(m.x0), wholeY = std::floor(m.y0);
        raster.x0 -= wholeX;
        raster.y0 -= wholeY;
        bool whole = true;
        if (inMotion && old->image && linearScale(m) > linearScale(old->raster) * kMaxStretch) {
            for (double* d : {&raster.xx, &raster.yx, &raster.xy, &raster.yy}) *d *= kGrowAhead;
        }
        GroupContent g = groupContent(layer, s, raster, everywhere, moving, reach, shadowColor, hasShadow);
        if (g.box.area() > kWholeLimit) {
            whole = false;
            // The cull box is in target pixels and has to be shifted into the bitmap's space: with
            // 120 whole pixels taken out, 100 to 900 becomes -20 to 780. The outset by `reach`
            // keeps content just out of sight whose shadow still falls into view.
            Box shown = cull;
            shown.x0 -= int(wholeX), shown.x1 -= int(wholeX), shown.y0 -= int(wholeY),
                shown.y1 -= int(wholeY);
            g = groupContent(layer, s, raster, shown.outset(reach), moving, reach, shadowColor, hasShadow);
        }
        if (g.box.empty()) {
            const_cast<Layer&>(layer).groupStore.reset();
            return;
        }
        if (old && old->hash == g.hash && old->whole == whole) {
            store = old;
        } else {
            store = rasterizeGroup(s, g, hasShadow, shadowColor);
            store->raster = raster;
            store->whole = whole;
        }
    }
    store->placement = placement;
    holders.push_back(&layer);
    // Stored even when no image could be made: the matching hash then keeps the next frame from
    // trying again.
    const_cast<Layer&>(layer).groupStore = store;
    if (!store->image) return;
    Op op;
    op.kind = Op::Image;
    op.layer = &layer;
    op.part = 3;
    op.image = store->image;
    op.serial = store->serial;
    op.alpha = s.opacity;
    op.clip = clip;
    // Bitmap pixels to the bitmap's space, back to the layer's points, then to the target.
    Matrix back = store->raster;
    Matrix onTarget;
    if (cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) return;
    // With an offset of 120.25, a raster offset of 0.25 and a box starting at -5, the bitmap lands
    // at -5 - 0.25 + 120.25 = 115, a whole pixel.
    cairo_matrix_init_translate(&onTarget, store->box.x0, store->box.y0);
    cairo_matrix_multiply(&onTarget, &onTarget, &back);
    cairo_matrix_multiply(&onTarget, &onTarget, &m);
    int w = store->box.x1 - store->box.x0, h = store->box.y1 - store->box.y0;
    bool shifted = std::abs(onTarget.xx - 1) < 1e-9 && std::abs(onTarget.yy - 1) < 1e-9 &&
                   std::abs(onTarget.xy) < 1e-9 && std::abs(onTarget.yx) < 1e-9 &&
                   std::abs(onTarget.x0 - std::round(onTarget.x0)) < 1e-6 &&
                   std::abs(onTarget.y0 - std::round(onTarget.y0)) < 1e-6;
    // An unscaled bitmap on whole pixels is placed by an exact integer shift and stays sharp; any
    // other placement is resampled with smooth edges.
    if (shifted) {
        int x = clampToInt(std::round(onTarget.x0)), y = clampToInt(std::round(onTarget.y0));
        cairo_matrix_init_translate(&op.m, x, y);
        op.box = Box{x, y, x + w, y + h}.intersect(cull);
    } else {
        op.m = onTarget;
        op.smooth = true;
        op.bilinear = true;
        op.box = smoothBox(op.m, w, h).intersect(cull);
    }
    if (!op.box.empty()) push(out, std::move(op));
}

// Works in a fixed order, content, mask, shadow, so that the shadow follows the masked outline and
// is not itself cut by the mask.
std::shared_ptr<GroupStore> LayerWalker::rasterizeGroup(const LayerState& s, const GroupContent& g,
                                                        bool hasShadow, const gfx::Color& shadowColor) {
    ++stats_.storesDrawn;
    auto store = std::make_shared<GroupStore>();
    store->hash = g.hash;
    store->box = g.box;
    store->serial = nextStoreSerial();
    store->image = rasterizeToImage(g.inner, g.box);
    if (store->image && !g.mask.ops.empty()) {
        auto maskImage = rasterizeToImage(g.mask, g.box);
        cairo_t* cr = cairo_create(store->image->surface());
        if (maskImage) {
            // Multiplies the content by the mask's alpha: 0.8 under 0.5 becomes 0.4, and content
            // where the mask is empty disappears. Both bitmaps cover the same box, so they line up
            // at (0, 0).
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_surface(cr, maskImage->surface(), 0, 0);
            cairo_paint(cr);
        } else {
            // Without a mask bitmap the content is cleared, so that it does not appear unmasked.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
    }
    if (store->image && hasShadow) {
        auto shadowed = gfx::Image::create(g.box.x1 - g.box.x0, g.box.y1 - g.box.y0);
        if (shadowed) {
            cairo_t* cr = cairo_create(shadowed->surface());
            {
                gfx::Context context(cr, scale_);
                cairo_scale(cr, scale_, scale_);
                context.setShadow(s.shadowOffset, s.shadowRadius * 2, shadowColor);
                context.paint([&](cairo_t* target) {
                    cairo_save(target);
                    // The shadow is given in points, but the bitmap is already in device pixels;
                    // without the reset it would be drawn `scale_` times too large.
                    cairo_identity_matrix(target);
                    cairo_set_source_surface(target, store->image->surface(), 0, 0);
                    cairo_paint(target);
                    cairo_restore(target);
                });
            }
            cairo_destroy(cr);
            store->image = shadowed;
        }
    }
    // Completes cairo's pending drawing, so that the pixels may be read directly afterwards.
    if (store->image) cairo_surface_flush(store->image->surface());
    return store;
}

}  // namespace views::compositing
