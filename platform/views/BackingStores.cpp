#include "views/BackingStores.h"

#include "gfx/ScaledImageCache.h"
#include "views/Animation.h"
#include "views/RenderSupport.h"

namespace views::compositing {

using namespace render;

namespace {
std::atomic<uint64_t> storeSerials{1};
}  // namespace

uint64_t nextStoreSerial() {
    return storeSerials++;
}

std::optional<SharedPicture> SharedPictures::find(const PictureKey& key) {
    std::lock_guard lock(mutex_);
    auto found = pictures_.find(key);
    if (found == pictures_.end()) return std::nullopt;
    if (found->second.image.expired()) {
        pictures_.erase(found);
        return std::nullopt;
    }
    return found->second;
}
void SharedPictures::add(const PictureKey& key, const std::shared_ptr<gfx::Image>& image, uint64_t serial) {
    std::lock_guard lock(mutex_);
    if (pictures_.size() >= prunedSize_ * 2 + 64) {
        std::erase_if(pictures_, [](const auto& entry) {
            return entry.second.image.expired() || entry.first.contents.expired();
        });
        prunedSize_ = pictures_.size();
    }
    pictures_.insert_or_assign(key, SharedPicture{image, serial});
}

// The key of a layer's picture when it shows nothing but its contents image and background.
std::optional<PictureKey> pictureKey(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                     double fx, double fy) {
    // A layer asked to display again (its image may have been drawn into) draws for itself.
    if (layer.drawsContent() || !layer.cachesContent() || !layer.contents() || layer.needsDisplay())
        return std::nullopt;
    PictureKey key;
    key.contents = layer.contents();
    key.contentsPointer = layer.contents().get();
    key.gravity = layer.contentsGravity();
    key.contentsRect = s.contentsRect;
    key.size = s.bounds.size;
    key.background = s.backgroundColor;
    key.cornerRadius = s.cornerRadius;
    key.masksToBounds = layer.masksToBounds();
    key.scale = scale;
    key.aligned = aligned;
    key.fractionX = fx;
    key.fractionY = fy;
    return key;
}

// A store of the layer's own that shows a picture drawn for another layer.
std::shared_ptr<Store> storeShowing(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                    double fx, double fy, const SharedPicture& picture) {
    auto store = emptyStore(layer, s, aligned, scale, fx, fy);
    store->image = picture.image.lock();
    store->serial = picture.serial;
    return store;
}

// A store without pixels yet, described by what its pixels will depend on.
std::shared_ptr<Store> emptyStore(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                  double fx, double fy) {
    auto store = std::make_shared<Store>();
    store->serial = nextStoreSerial();
    store->contentVersion = layer.contentVersion();
    store->size = s.bounds.size;
    store->background = s.backgroundColor;
    store->cornerRadius = s.cornerRadius;
    store->contentsRect = s.contentsRect;
    store->scale = scale;
    store->aligned = aligned;
    store->fractionX = fx;
    store->fractionY = fy;
    return store;
}

// The layer's own look: background (when the store holds it), contents image and drawing.
void drawOwn(const Layer& layer, const LayerState& s, gfx::Context& context) {
    cairo_t* cr = context.cairo();
    gfx::Rect local{0, 0, s.bounds.width(), s.bounds.height()};
    fillBackground(cr, local, s.backgroundColor, s.cornerRadius);
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRectPath(cr, local, s.cornerRadius);
        cairo_clip(cr);
    }
    drawContentsImage(context, layer, local);
    if (layer.drawsContent()) {
        cairo_save(cr);
        context.save();
        const_cast<Layer&>(layer).drawInContext(context);
        context.restore();
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

// A layer that shows nothing but its contents image, stretched over its bounds, needs no bitmap of its own
// while it moves or scales: it shows the image itself, or a copy of it halved as often as it can be while
// keeping at least the pixels it is shown at (made once for each image and size, and shared), drawn
// transformed. Nothing for other layers, or when no such copy can be had.
std::shared_ptr<Store> imageLevelStore(const Layer& layer, const LayerState& s, double shownScale) {
    const auto& image = layer.contents();
    if (!image || layer.drawsContent() || !layer.cachesContent() || layer.contentsGravity() != "resize" ||
        s.backgroundColor.alpha > 0 || (layer.masksToBounds() && s.cornerRadius > 0)) {
        return nullptr;
    }
    double w = s.bounds.width(), h = s.bounds.height();
    gfx::Size shown = image->size();
    double pw = shown.width * image->scale(), ph = shown.height * image->scale();
    if (!(w > 0 && h > 0 && pw >= 1 && ph >= 1 && shownScale > 0)) return nullptr;
    int halvings = 0;
    while (halvings < 16 && pw / std::exp2(halvings + 1) >= w * shownScale &&
           ph / std::exp2(halvings + 1) >= h * shownScale) {
        ++halvings;
    }
    int lw = std::max(1, int(std::lround(pw / std::exp2(halvings))));
    int lh = std::max(1, int(std::lround(ph / std::exp2(halvings))));
    // One scale serves both axes: the image must keep the bounds' proportions.
    double scale = lw / w;
    if (std::abs(lh / h - scale) > scale * 0.01) return nullptr;
    std::shared_ptr<gfx::Image> level;
    if (halvings == 0 && image->orientation() == gfx::ImageOrientation::up && image->pixelWidth() == lw &&
        image->pixelHeight() == lh) {
        level = image;
    } else {
        level = gfx::ScaledImageCache::shared().scaled(*image, lw, lh);
    }
    if (!level) return nullptr;
    auto store = emptyStore(layer, s, false, scale, 0, 0);
    store->image = std::move(level);
    return store;
}

// The store of a layer shown from its contents image itself: the one it has while its look stays the
// same, else one holding the image (or its nearest halved copy). Nothing when the layer is no such layer.
std::shared_ptr<Store> unstoredContents(const Layer& layer, const LayerState& s,
                                        const std::shared_ptr<Store>& kept, bool same, double shownScale) {
    if (same && kept->image && !kept->aligned) return kept;
    return imageLevelStore(layer, s, shownScale);
}

// Where a store goes on the target.
void place(Op& op, const Store& store, const Matrix& m, bool aligned, const Box& cull) {
    if (!store.image) {
        op.box = {};
        return;
    }
    op.image = store.image;
    op.serial = store.serial;
    int pw = store.image->pixelWidth(), ph = store.image->pixelHeight();
    if (aligned && store.aligned && nearly(store.scale, m.xx)) {
        // Whole pixels: drawn as they are, even while the layer moves by fractions of one.
        double tx = std::round(m.x0 - store.fractionX) + store.originX;
        double ty = std::round(m.y0 - store.fractionY) + store.originY;
        cairo_matrix_init_translate(&op.m, tx, ty);
        op.box = Box{int(tx), int(ty), int(tx) + pw, int(ty) + ph}.intersect(cull);
    } else {
        // Store pixels to the layer's points (undoing the fraction it was drawn shifted by), then to the
        // target.
        Matrix placement;
        cairo_matrix_init_scale(&placement, 1 / store.scale, 1 / store.scale);
        cairo_matrix_translate(&placement, store.originX - store.fractionX, store.originY - store.fractionY);
        cairo_matrix_multiply(&op.m, &placement, &m);
        op.smooth = true;
        // Shown at another scale than it was made for (while it moves): the quick filter.
        op.bilinear = !nearly(store.scale, aligned ? m.xx : linearScale(m));
        op.box = smoothBox(op.m, pw, ph).intersect(cull);
    }
}

std::shared_ptr<Store> drawStore(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                 double fx, double fy, double deviceScale) {
    auto store = emptyStore(layer, s, aligned, scale, fx, fy);
    auto setUp = [&](cairo_t* cr, int ox, int oy) {
        cairo_translate(cr, fx - ox, fy - oy);
        cairo_scale(cr, scale, scale);
    };
    double w = s.bounds.width(), h = s.bounds.height();
    if (layer.cachesContent()) {
        double pw = std::ceil(fx + w * scale - 1e-9), ph = std::ceil(fy + h * scale - 1e-9);
        if (pw < 1 || ph < 1 || pw > gfx::Image::kMaxSide || ph > gfx::Image::kMaxSide ||
            pw * ph > double(gfx::Image::kMaxPixels)) {
            return store;
        }
        store->image = gfx::Image::create(int(pw), int(ph));
        if (!store->image) return store;
        cairo_t* cr = cairo_create(store->image->surface());
        setUp(cr, 0, 0);
        {
            gfx::Context context(cr, deviceScale);
            drawOwn(layer, s, context);
        }
        cairo_destroy(cr);
    } else {
        // Drawing that may reach past the bounds (a shape's path): recorded first to learn where it lands.
        cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* rcr = cairo_create(recording);
        setUp(rcr, 0, 0);
        {
            gfx::Context context(rcr, deviceScale);
            drawOwn(layer, s, context);
        }
        cairo_destroy(rcr);
        double x, y, iw, ih;
        cairo_recording_surface_ink_extents(recording, &x, &y, &iw, &ih);
        if (iw > 0 && ih > 0 && iw * ih <= double(gfx::Image::kMaxPixels) && iw <= gfx::Image::kMaxSide &&
            ih <= gfx::Image::kMaxSide) {
            int ox = clampToInt(std::floor(x)), oy = clampToInt(std::floor(y));
            int pw = clampToInt(std::ceil(x + iw)) - ox, ph = clampToInt(std::ceil(y + ih)) - oy;
            store->image = gfx::Image::create(pw, ph);
            if (store->image) {
                store->originX = ox;
                store->originY = oy;
                cairo_t* cr = cairo_create(store->image->surface());
                cairo_set_source_surface(cr, recording, -ox, -oy);
                cairo_paint(cr);
                cairo_destroy(cr);
            }
        }
        cairo_surface_destroy(recording);
    }
    if (store->image) cairo_surface_flush(store->image->surface());
    return store;
}

bool samePixels(const gfx::Image& a, const gfx::Image& b) {
    cairo_surface_t *sa = a.surface(), *sb = b.surface();
    int h = cairo_image_surface_get_height(sa);
    if (cairo_image_surface_get_width(sa) != cairo_image_surface_get_width(sb) ||
        h != cairo_image_surface_get_height(sb) ||
        cairo_image_surface_get_stride(sa) != cairo_image_surface_get_stride(sb)) {
        return false;
    }
    return std::memcmp(cairo_image_surface_get_data(sa), cairo_image_surface_get_data(sb),
                       static_cast<size_t>(cairo_image_surface_get_stride(sa)) * h) == 0;
}

}  // namespace views::compositing
