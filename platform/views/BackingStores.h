// The bitmaps the compositor keeps on layers: a layer's own look (Store), a layer drawn with its sublayers
// as one bitmap (GroupStore), and the pictures shared between layers that show the same contents image the
// same way. What decides whether a kept bitmap can still be shown, and how one is made and placed.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "gfx/Context.h"
#include "views/DrawList.h"
#include "views/LayerState.h"

namespace views::compositing {

// While a layer moves, a bitmap made at another scale is shown stretched, as long as it is not made
// visibly soft (grown past this) nor wasteful (shrunk past the other).
constexpr double kMaxStretch = 1.5;
constexpr double kMaxShrink = 0.5;
// A layer that grows past its bitmap while it moves gets one made this much larger than it is shown, so
// that it is not made again every few frames of its growth.
constexpr double kGrowAhead = 1.5;
inline bool stretchable(double madeAt, double shownAt) {
    return madeAt > 0 && shownAt <= madeAt * kMaxStretch && shownAt >= madeAt * kMaxShrink;
}

// A serial for a new bitmap (serials name one bitmap, whose pixels stay as they were made).
uint64_t nextStoreSerial();

// Where a kept bitmap was last placed on a frame, to tell a layer that keeps moving from one that has come
// to rest (or moved once): a moving layer shows its bitmap transformed, a resting one gets an exact one.
struct Placement {
    Matrix m{};
    bool placed = false;
    bool moved = false;  // its place had changed when it was last drawn

    // Whether the layer, now at `now`, moves on from a frame where it moved too.
    bool keepsMoving(const Matrix& now) const { return placed && moved && !sameMatrix(m, now); }
    bool movesTo(const Matrix& now) const { return placed && !sameMatrix(m, now); }
    void update(const Matrix& now) {
        moved = movesTo(now);
        m = now;
        placed = true;
    }
};

// A bitmap of a layer's own look. Pixel (0, 0) lies at `origin` pixels from the layer's origin in the space
// the store was drawn in: device pixels shifted by the fraction `fraction` when `aligned` (the layer was
// shown without rotation or stretch), else the layer's points times `scale`.
struct Store {
    std::shared_ptr<gfx::Image> image;
    uint64_t serial = 0;
    uint64_t contentVersion = 0;
    gfx::Size size;
    gfx::Color background;
    double cornerRadius = 0;
    gfx::Rect contentsRect;
    double scale = 0;
    bool aligned = false;
    double fractionX = 0, fractionY = 0;
    int originX = 0, originY = 0;
    Placement placement;
};

// Layers that only show a contents image (and a background) look the same when those and their size match:
// a thumbnail shown by many cells is scaled once. The table holds the pictures only while some layer's store
// does, and is used by the thread that walks the layers.
struct PictureKey {
    std::weak_ptr<gfx::Image> contents;  // expired: the key names nothing any more
    const gfx::Image* contentsPointer = nullptr;
    std::string gravity;
    gfx::Rect contentsRect;
    gfx::Size size;
    gfx::Color background;
    double cornerRadius = 0;
    bool masksToBounds = false;
    double scale = 0;
    bool aligned = false;
    double fractionX = 0, fractionY = 0;

    bool operator==(const PictureKey& o) const {
        return contentsPointer == o.contentsPointer && !contents.expired() && !o.contents.expired() &&
               gravity == o.gravity && contentsRect == o.contentsRect && size == o.size &&
               background == o.background && cornerRadius == o.cornerRadius &&
               masksToBounds == o.masksToBounds && scale == o.scale && aligned == o.aligned &&
               fractionX == o.fractionX && fractionY == o.fractionY;
    }
};

struct PictureKeyHash {
    size_t operator()(const PictureKey& k) const {
        uint64_t h = mix(reinterpret_cast<uintptr_t>(k.contentsPointer), std::hash<std::string>{}(k.gravity));
        for (double d :
             {k.contentsRect.x(), k.contentsRect.y(), k.contentsRect.width(), k.contentsRect.height(),
              k.size.width, k.size.height, k.cornerRadius, k.scale, k.fractionX, k.fractionY})
            h = mix(h, bitsOf(d));
        h = mixColor(h, k.background);
        return static_cast<size_t>(mix(h, uint64_t(k.masksToBounds) * 2 + uint64_t(k.aligned)));
    }
};

struct SharedPicture {
    std::weak_ptr<gfx::Image> image;
    uint64_t serial = 0;
};

class SharedPictures {
public:
    static SharedPictures& shared() {
        static SharedPictures* table = new SharedPictures();  // lives for the process
        return *table;
    }
    std::optional<SharedPicture> find(const PictureKey& key);
    void add(const PictureKey& key, const std::shared_ptr<gfx::Image>& image, uint64_t serial);

private:
    std::mutex mutex_;
    std::unordered_map<PictureKey, SharedPicture, PictureKeyHash> pictures_;
    size_t prunedSize_ = 0;
};

// A layer, with its sublayers, drawn as one bitmap. `raster` takes the layer's points to the bitmap's
// space, whose pixels `box` covers: the layer's device transform less its whole pixels when made for where
// the layer rests, so a move by whole pixels keeps it. `whole`: it holds all of the layer, not only what the
// target showed.
struct GroupStore {
    std::shared_ptr<gfx::Image> image;
    uint64_t serial = 0;
    uint64_t hash = 0;
    Box box;
    Matrix raster{};
    bool whole = false;
    Placement placement;
};

// The key of a layer's picture when it shows nothing but its contents image and background.
std::optional<PictureKey> pictureKey(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                     double fx, double fy);
// A store of the layer's own that shows a picture drawn for another layer.
std::shared_ptr<Store> storeShowing(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                    double fx, double fy, const SharedPicture& picture);
// A store without pixels yet, described by what its pixels will depend on.
std::shared_ptr<Store> emptyStore(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                  double fx, double fy);
// The layer's own look: background (when the store holds it), contents image and drawing.
void drawOwn(const Layer& layer, const LayerState& s, gfx::Context& context);
// A store of the layer's contents image (or a halved copy of it) for a layer that moves or scales; nothing
// for layers that show anything else.
std::shared_ptr<Store> imageLevelStore(const Layer& layer, const LayerState& s, double shownScale);
// The store of a layer shown from its contents image itself; nothing when the layer is no such layer.
std::shared_ptr<Store> unstoredContents(const Layer& layer, const LayerState& s,
                                        const std::shared_ptr<Store>& kept, bool same, double shownScale);
// Where a store goes on the target.
void place(Op& op, const Store& store, const Matrix& m, bool aligned, const Box& cull);
// Draws the layer's own look into a new store, at `scale` device pixels a point (drawing code told
// `deviceScale`), shifted by the fraction (fx, fy) when `aligned`.
std::shared_ptr<Store> drawStore(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                 double fx, double fy, double deviceScale);
bool samePixels(const gfx::Image& a, const gfx::Image& b);

}  // namespace views::compositing
