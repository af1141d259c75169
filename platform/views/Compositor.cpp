#include "views/Compositor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <pixman.h>

#include "gfx/Image.h"
#include "gfx/ImageBudget.h"
#include "gfx/ScaledImageCache.h"
#include "views/Animation.h"
#include "views/Layer.h"
#include "views/RenderSupport.h"
#include "views/View.h"

namespace views {

namespace {

using namespace render;
using Matrix = cairo_matrix_t;

// A box of whole device pixels, [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box intersect(const Box& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
    Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    Box outset(int d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    bool operator==(const Box&) const = default;
};

int clampToInt(double v) { return static_cast<int>(std::clamp(v, -1e8, 1e8)); }

// The pixels that `r` in user space covers through `m`, rounded out.
Box deviceBox(const Matrix& m, const gfx::Rect& r) {
    double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()}, ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
    return {clampToInt(std::floor(x0)), clampToInt(std::floor(y0)), clampToInt(std::ceil(x1)), clampToInt(std::ceil(y1))};
}

// The pixels a bitmap of `width` x `height` pixels painted through `m` with a smoothing filter reaches. The
// filter blends its edge pixels outwards: by half a bitmap pixel where it stretches the bitmap (a layer made
// small and shown again at its size while it moves), by up to one target pixel where it shrinks it.
Box smoothBox(const Matrix& m, int width, int height) {
    return deviceBox(m, {-0.5, -0.5, double(width) + 1, double(height) + 1}).outset(1);
}

uint64_t mix(uint64_t h, uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
uint64_t bitsOf(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
uint64_t mixMatrix(uint64_t h, const Matrix& m) {
    for (double d : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) h = mix(h, bitsOf(d));
    return h;
}
uint64_t mixColor(uint64_t h, const gfx::Color& c) {
    for (double d : {c.red, c.green, c.blue, c.alpha}) h = mix(h, bitsOf(d));
    return h;
}

std::atomic<uint64_t> storeSerials{1};

bool sameMatrix(const Matrix& a, const Matrix& b) {
    return std::abs(a.xx - b.xx) < 1e-9 && std::abs(a.yx - b.yx) < 1e-9 && std::abs(a.xy - b.xy) < 1e-9 &&
           std::abs(a.yy - b.yy) < 1e-9 && std::abs(a.x0 - b.x0) < 1e-9 && std::abs(a.y0 - b.y0) < 1e-9;
}

// How many device pixels one unit of `m` covers (the mean of its two axes).
double linearScale(const Matrix& m) { return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx)); }

// While a layer moves, a bitmap made at another scale is shown stretched, as long as it is not made
// visibly soft (grown past this) nor wasteful (shrunk past the other).
constexpr double kMaxStretch = 1.5;
constexpr double kMaxShrink = 0.5;
// A layer that grows past its bitmap while it moves gets one made this much larger than it is shown, so
// that it is not made again every few frames of its growth.
constexpr double kGrowAhead = 1.5;
bool stretchable(double madeAt, double shownAt) {
    return madeAt > 0 && shownAt <= madeAt * kMaxStretch && shownAt >= madeAt * kMaxShrink;
}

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
               background == o.background && cornerRadius == o.cornerRadius && masksToBounds == o.masksToBounds &&
               scale == o.scale && aligned == o.aligned && fractionX == o.fractionX && fractionY == o.fractionY;
    }
};

struct PictureKeyHash {
    size_t operator()(const PictureKey& k) const {
        uint64_t h = mix(reinterpret_cast<uintptr_t>(k.contentsPointer), std::hash<std::string>{}(k.gravity));
        for (double d : {k.contentsRect.x(), k.contentsRect.y(), k.contentsRect.width(), k.contentsRect.height(),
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
    std::optional<SharedPicture> find(const PictureKey& key) {
        std::lock_guard lock(mutex_);
        auto found = pictures_.find(key);
        if (found == pictures_.end()) return std::nullopt;
        if (found->second.image.expired()) {
            pictures_.erase(found);
            return std::nullopt;
        }
        return found->second;
    }
    void add(const PictureKey& key, const std::shared_ptr<gfx::Image>& image, uint64_t serial) {
        std::lock_guard lock(mutex_);
        if (pictures_.size() >= prunedSize_ * 2 + 64) {
            std::erase_if(pictures_, [](const auto& entry) {
                return entry.second.image.expired() || entry.first.contents.expired();
            });
            prunedSize_ = pictures_.size();
        }
        pictures_.insert_or_assign(key, SharedPicture{image, serial});
    }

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

struct Clip {
    int parent = -1;
    Matrix m;
    gfx::Rect rect;
    double radius = 0;
    uint64_t hash = 0;
};

struct Op {
    enum Kind : uint8_t { Fill, Image, Border, Backdrop } kind = Fill;
    uint8_t part = 0;
    const Layer* layer = nullptr;
    Matrix m{};
    gfx::Rect rect;
    double radius = 0;
    gfx::Color color;
    double width = 0;
    double alpha = 1;
    std::shared_ptr<gfx::Image> image;
    uint64_t serial = 0;
    bool smooth = false;
    bool bilinear = false;  // smooth, and the quick filter (a bitmap stretched while it moves)
    bool padded = false;    // smooth, with the bitmap's edge pixels repeated up to its edge (no blur past it)
    Layer::Backdrop backdrop;
    int clip = -1;
    Box box;
    uint64_t identity = 0;
    uint64_t signature = 0;
    // A bitmap placed by whole pixels and partly covered by opaque pixels drawn above it: only these boxes
    // of List::visible (device pixels) are drawn. None given: all of it.
    int visibleFrom = -1, visibleCount = 0;
    // An unfaded bitmap placed by whole pixels within clips of whole pixels (`clipBox`): composited straight
    // onto a frame's pixels, without cairo's steps for each operation.
    bool direct = false;
    Box clipBox;
};

struct List {
    std::vector<Op> ops;
    std::vector<Clip> clips;
    std::vector<Box> visible;
    bool hasBackdrop = false;
};

// Composites a direct operation's boxes within `area` onto `target`, as cairo would.
void compositeDirect(const List& list, const Op& op, const Box& area, pixman_image_t* target) {
    cairo_surface_t* from = op.image->surface();
    int w = cairo_image_surface_get_width(from), h = cairo_image_surface_get_height(from);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h,
                                                      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(from)),
                                                      cairo_image_surface_get_stride(from));
    if (!source) return;
    int tx = clampToInt(op.m.x0), ty = clampToInt(op.m.y0);
    auto composite = [&](const Box& box) {
        Box b = box.intersect(area).intersect(op.clipBox);
        if (b.empty()) return;
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, b.x0 - tx, b.y0 - ty, 0, 0, b.x0, b.y0,
                                 b.x1 - b.x0, b.y1 - b.y0);
    };
    if (op.visibleFrom < 0) {
        composite({tx, ty, tx + w, ty + h});
    } else {
        for (int i = 0; i < op.visibleCount; ++i) composite(list.visible[static_cast<size_t>(op.visibleFrom + i)]);
    }
    pixman_image_unref(source);
}

// Draws the operations that reach `area` onto `cr` (whose clip the caller set); direct ones straight onto
// `direct`, the same pixels as `cr`'s target, when given.
void rasterize(const List& list, cairo_t* cr, const Box& area, pixman_image_t* direct = nullptr) {
    int applied = -1;
    bool clipped = false;
    for (const Op& op : list.ops) {
        if (op.box.intersect(area).empty()) continue;
        if (direct && op.direct) {
            compositeDirect(list, op, area, direct);
            continue;
        }
        if (op.clip != applied || (op.clip < 0 && clipped)) {
            if (clipped) cairo_restore(cr);
            clipped = false;
            applied = op.clip;
            if (op.clip >= 0) {
                cairo_save(cr);
                clipped = true;
                std::vector<int> chain;
                for (int c = op.clip; c >= 0; c = list.clips[c].parent) chain.push_back(c);
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    const Clip& clip = list.clips[*it];
                    cairo_set_matrix(cr, &clip.m);
                    roundedRectPath(cr, clip.rect, clip.radius);
                    cairo_clip(cr);
                }
            }
        }
        cairo_save(cr);
        cairo_set_matrix(cr, &op.m);
        switch (op.kind) {
            case Op::Fill:
                if (op.visibleFrom < 0) {
                    cairo_rectangle(cr, op.rect.x(), op.rect.y(), op.rect.width(), op.rect.height());
                } else {
                    // Of whole pixels: the device boxes that show.
                    cairo_identity_matrix(cr);
                    for (int i = 0; i < op.visibleCount; ++i) {
                        Box b = list.visible[static_cast<size_t>(op.visibleFrom + i)].intersect(area);
                        if (!b.empty()) cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
                    }
                }
                setSource(cr, op.color, op.alpha);
                cairo_fill(cr);
                break;
            case Op::Border:
                roundedRectPath(cr, op.rect, op.radius);
                setSource(cr, op.color, op.alpha);
                cairo_set_line_width(cr, op.width);
                cairo_stroke(cr);
                break;
            case Op::Image: {
                // A surface of this thread's own over the store's pixels: cairo objects are not shared
                // between the threads drawing bands.
                cairo_surface_t* from = op.image->surface();
                cairo_surface_t* own = cairo_image_surface_create_for_data(
                    cairo_image_surface_get_data(from), CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(from),
                    cairo_image_surface_get_height(from), cairo_image_surface_get_stride(from));
                cairo_set_source_surface(cr, own, 0, 0);
                if (!op.smooth) {
                    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                } else if (op.bilinear) {
                    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                }
                if (op.padded) {
                    // Stretched over the layer's bounds, sharp at their edges as a bitmap of its own would be.
                    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(from), cairo_image_surface_get_height(from));
                    cairo_clip(cr);
                }
                if (op.smooth) {
                    // Transformed: painted as far as the filter reaches from the bitmap (see smoothBox), in
                    // one pass; a shape of its outline would be drawn span by span, or through a mask when
                    // faded.
                    cairo_paint_with_alpha(cr, std::min(op.alpha, 1.0));
                } else {
                    if (op.visibleFrom < 0) {
                        cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(from), cairo_image_surface_get_height(from));
                    } else {
                        // Placed by whole pixels: device boxes less the placement are the bitmap's pixels.
                        for (int i = 0; i < op.visibleCount; ++i) {
                            Box b = list.visible[static_cast<size_t>(op.visibleFrom + i)].intersect(area);
                            if (b.empty()) continue;
                            cairo_rectangle(cr, b.x0 - op.m.x0, b.y0 - op.m.y0, b.x1 - b.x0, b.y1 - b.y0);
                        }
                    }
                    if (op.alpha >= 1) {
                        cairo_fill(cr);
                    } else {
                        cairo_clip(cr);
                        cairo_paint_with_alpha(cr, op.alpha);
                    }
                }
                cairo_surface_destroy(own);
                break;
            }
            case Op::Backdrop: drawBackdrop(cr, op.rect, op.radius, op.backdrop); break;
        }
        cairo_restore(cr);
    }
    if (clipped) cairo_restore(cr);
}

// Worker threads that draw the bands of a frame; the calling thread draws one band too.
class BandPool {
public:
    static BandPool& shared() {
        static BandPool* pool = new BandPool();  // lives for the process: its threads never join at exit
        return *pool;
    }
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    void run(int count, const std::function<void(int)>& job) {
        if (count <= 1 || workers_.empty()) {
            for (int i = 0; i < count; ++i) job(i);
            return;
        }
        std::unique_lock lock(mutex_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        done_ = 0;
        ++generation_;
        wake_.notify_all();
        lock.unlock();
        work();
        lock.lock();
        finished_.wait(lock, [&] { return done_ == count_; });
        job_ = nullptr;
    }

private:
    BandPool() {
        cpu_set_t set;
        int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                : static_cast<int>(std::thread::hardware_concurrency());
        int n = std::clamp(cpus, 1, 8);
        for (int i = 1; i < n; ++i) {
            workers_.emplace_back([this] {
                uint64_t seen = 0;
                std::unique_lock lock(mutex_);
                for (;;) {
                    wake_.wait(lock, [&] { return generation_ != seen; });
                    seen = generation_;
                    lock.unlock();
                    work();
                    lock.lock();
                }
            });
            workers_.back().detach();
        }
    }

    // Claims bands until none is left.
    void work() {
        for (;;) {
            int index;
            const std::function<void(int)>* job;
            {
                std::lock_guard lock(mutex_);
                if (!job_ || next_ >= count_) return;
                index = next_++;
                job = job_;
            }
            (*job)(index);
            std::lock_guard lock(mutex_);
            if (++done_ == count_) finished_.notify_all();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, next_ = 0, done_ = 0;
    uint64_t generation_ = 0;
};

// Draws `list` into a new bitmap covering `box` (device pixels).
std::shared_ptr<gfx::Image> rasterizeToImage(const List& list, const Box& box) {
    auto image = gfx::Image::create(box.x1 - box.x0, box.y1 - box.y0);
    if (!image) return nullptr;
    cairo_surface_set_device_offset(image->surface(), -box.x0, -box.y0);
    cairo_t* cr = cairo_create(image->surface());
    rasterize(list, cr, box);
    cairo_destroy(cr);
    cairo_surface_set_device_offset(image->surface(), 0, 0);
    cairo_surface_flush(image->surface());
    return image;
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

bool nearly(double a, double b) { return std::abs(a - b) < 1e-6; }

class Walker {
public:
    // `followsMotion`: the frames are drawn one after another (a compositor's), so bitmaps of layers that
    // keep moving may be shown stretched until they rest; else every bitmap is exact.
    Walker(double now, double scale, Compositor::Stats& stats, bool followsMotion = false)
        : now_(now), scale_(scale), stats_(stats), followsMotion_(followsMotion) {}

    // The layers given a bitmap (or shown with theirs) in this walk.
    std::vector<const Layer*> holders;

    void walk(const Layer& layer, const Matrix& parent, int clip, const Box& cull, bool asRoot, bool moving,
              List& out) {
        if (layer.isHidden()) return;
        LayerState s = layer.presentation();
        if (s.opacity <= 0.001) return;
        ++stats_.layersVisited;
        double w = s.bounds.width(), h = s.bounds.height();
        Matrix m = parent;
        if (!asRoot) {
            cairo_matrix_translate(&m, s.position.x, s.position.y);
            if (!s.transform.isIdentity()) {
                auto t = s.transform.toAffine();
                if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) return;  // squashed flat: nothing to see
                Matrix tm{t.a, t.b, t.c, t.d, t.tx, t.ty};
                cairo_matrix_multiply(&m, &tm, &m);
            }
            cairo_matrix_translate(&m, -s.anchorPoint.x * w, -s.anchorPoint.y * h);
        }
        moving = moving || layer.hasRunningAnimations(now_);
        gfx::Rect local{0, 0, w, h};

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
        bool group = hasShadow || layer.mask() || layer.shouldRasterize() ||
                     (s.opacity < 1 && (!layer.sublayers().empty() || hasBorder));
        if (!group) {
            content(layer, s, m, clip, cull, moving, s.opacity, out);
            return;
        }
        drawGroup(layer, s, m, clip, cull, moving, hasShadow, out);
    }

private:
    static void push(List& out, Op op) {
        op.identity = mix(mix(reinterpret_cast<uintptr_t>(op.layer), op.part), op.kind);
        out.ops.push_back(std::move(op));
    }

public:
    // Signatures of the operations: everything that decides their pixels, and what was drawn before them.
    static void sign(List& list) {
        uint64_t before = 0;
        for (Op& op : list.ops) {
            uint64_t h = mix(op.identity, before);
            before = op.identity;
            h = mixMatrix(h, op.m);
            for (double d : {op.rect.x(), op.rect.y(), op.rect.width(), op.rect.height(), op.radius, op.width, op.alpha})
                h = mix(h, bitsOf(d));
            h = mixColor(h, op.color);
            h = mix(h, op.serial);
            h = mix(h, uint64_t(op.smooth) * 2 + uint64_t(op.bilinear));
            h = mix(h, op.clip >= 0 ? list.clips[static_cast<size_t>(op.clip)].hash : 0);
            if (op.kind == Op::Backdrop) {
                for (double d : {op.backdrop.radius, op.backdrop.saturation, op.backdrop.amount}) h = mix(h, bitsOf(d));
                if (op.backdrop.tint) h = mixColor(h, *op.backdrop.tint);
            }
            op.signature = h;
        }
    }

    // Draws the backing stores waiting to be made, in parallel, and places their operations.
    void flush() {
        if (pending_.empty()) return;
        auto jobs = std::move(pending_);
        pending_.clear();
        pendingPictures_.clear();
        std::vector<size_t> drawn;
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].sameAs == kNone) drawn.push_back(i);
        }
        BandPool::shared().run(static_cast<int>(drawn.size()), [&](int i) {
            auto& job = jobs[drawn[static_cast<size_t>(i)]];
            job.store = drawStore(*job.layer, job.state, job.aligned, job.scale, job.fx, job.fy);
        });
        stats_.storesDrawn += drawn.size();
        for (auto& job : jobs) {
            if (job.sameAs != kNone) {
                job.store = storeShowing(*job.layer, job.state, job.aligned, job.scale, job.fx, job.fy,
                                         SharedPicture{jobs[job.sameAs].store->image, jobs[job.sameAs].store->serial});
            } else if (job.picture && job.store->image) {
                SharedPictures::shared().add(*job.picture, job.store->image, job.store->serial);
            }
            job.store->placement = job.placement;
            holders.push_back(job.layer);
            const_cast<Layer&>(*job.layer).backingStore = job.store;
            const_cast<Layer&>(*job.layer).clearNeedsDisplay();
            place(job.list->ops[job.index], *job.store, job.m, job.aligned, job.cull);
        }
    }

private:
    static constexpr size_t kNone = SIZE_MAX;
    struct Pending {
        const Layer* layer;
        LayerState state;
        bool aligned;
        double scale, fx, fy;
        Matrix m;
        Box cull;
        List* list;
        size_t index;
        std::shared_ptr<Store> store;
        std::optional<PictureKey> picture;  // when the picture may be shared
        size_t sameAs = kNone;              // a job of this frame that draws the same picture
        Placement placement;
    };
    std::vector<Pending> pending_;
    std::unordered_map<PictureKey, size_t, PictureKeyHash> pendingPictures_;

    // The key of a layer's picture when it shows nothing but its contents image and background.
    static std::optional<PictureKey> pictureKey(const Layer& layer, const LayerState& s, bool aligned, double scale,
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
    static std::shared_ptr<Store> storeShowing(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                               double fx, double fy, const SharedPicture& picture) {
        auto store = emptyStore(layer, s, aligned, scale, fx, fy);
        store->image = picture.image.lock();
        store->serial = picture.serial;
        return store;
    }

    // A store without pixels yet, described by what its pixels will depend on.
    static std::shared_ptr<Store> emptyStore(const Layer& layer, const LayerState& s, bool aligned, double scale,
                                             double fx, double fy) {
        auto store = std::make_shared<Store>();
        store->serial = storeSerials++;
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

    // The layer's background, own drawing, sublayers and border, with `alpha`.
    void content(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull, bool moving,
                 double alpha, List& out) {
        double w = s.bounds.width(), h = s.bounds.height();
        gfx::Rect local{0, 0, w, h};
        Box own = deviceBox(m, local).intersect(cull);
        bool sized = w > 0 && h > 0;
        if (auto* v = layer.view(); v && !v->drawsContentKnown() && sized && !own.empty()) {
            gfx::BitmapContext probe({1, 1}, 1);
            const_cast<View*>(v)->drawLayerContent(probe);
        }
        bool hasBackground = s.backgroundColor.alpha > 0;
        bool drawn = layer.drawsContent() && sized;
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
            if (layer.masksToBounds()) {
                subCull = own;
                Clip c;
                c.parent = clip;
                c.m = m;
                c.rect = local;
                c.radius = s.cornerRadius;
                c.hash = mixMatrix(mix(clip >= 0 ? out.clips[clip].hash : 1, bitsOf(s.cornerRadius)), m);
                for (double d : {w, h}) c.hash = mix(c.hash, bitsOf(d));
                out.clips.push_back(c);
                subClip = static_cast<int>(out.clips.size()) - 1;
            }
            if (!subCull.empty()) {
                Matrix sm = m;
                cairo_matrix_translate(&sm, -s.bounds.origin.x, -s.bounds.origin.y);
                if (!s.sublayerTransform.isIdentity()) {
                    auto t = s.sublayerTransform.toAffine();
                    Matrix tm{t.a, t.b, t.c, t.d, t.tx, t.ty};
                    cairo_matrix_translate(&sm, s.bounds.origin.x + w / 2, s.bounds.origin.y + h / 2);
                    cairo_matrix_multiply(&sm, &tm, &sm);
                    cairo_matrix_translate(&sm, -s.bounds.origin.x - w / 2, -s.bounds.origin.y - h / 2);
                }
                if (sublayers.size() == 1) {
                    walk(*sublayers.front(), sm, subClip, subCull, false, moving, out);
                } else {
                    for (auto& sub : layer.sublayersInDrawingOrder()) walk(*sub, sm, subClip, subCull, false, moving, out);
                }
            }
        }

        if (s.borderWidth > 0 && s.borderColor.alpha > 0 && !own.empty()) {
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

    // The layer's own look: background (when the store holds it), contents image and drawing.
    static void drawOwn(const Layer& layer, const LayerState& s, gfx::Context& context) {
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

    void storeOp(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull, bool moving,
                 double alpha, List& out) {
        bool aligned = std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 && m.xx > 0 && nearly(m.xx, m.yy);
        double scale = aligned ? m.xx : linearScale(m);
        double fx = aligned ? m.x0 - std::floor(m.x0) : 0, fy = aligned ? m.y0 - std::floor(m.y0) : 0;
        auto store = std::static_pointer_cast<Store>(layer.backingStore);
        bool same = store && layer.cachesContent() && store->contentVersion == layer.contentVersion() &&
                    store->size == s.bounds.size && store->background == s.backgroundColor &&
                    store->cornerRadius == s.cornerRadius && store->contentsRect == s.contentsRect;
        bool inMotion = moving || (followsMotion_ && store && store->placement.keepsMoving(m));
        bool exact = same && nearly(store->scale, scale) && store->aligned == aligned &&
                     (!aligned || inMotion || (nearly(store->fractionX, fx) && nearly(store->fractionY, fy)));
        bool keep = exact || (same && followsMotion_ && inMotion && store->image && stretchable(store->scale, scale));
        Placement placement = store ? store->placement : Placement{};
        placement.update(m);
        // Only a layer that scales or turns: one that just slides gets its exact bitmap once and keeps it.
        bool scaling = !aligned || (store && !nearly(store->scale, scale));
        if (!keep && followsMotion_ && inMotion && scaling) {
            if (auto level = imageLevelStore(layer, s, scale)) {
                store = level;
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
        bool growing = !keep && same && followsMotion_ && inMotion && store->image && scale > store->scale * kMaxStretch;
        if (growing) scale *= kGrowAhead;
        Op op;
        op.kind = Op::Image;
        op.layer = &layer;
        op.alpha = alpha;
        op.clip = clip;
        op.padded = padded;
        std::optional<PictureKey> picture;
        if (!keep) picture = pictureKey(layer, s, aligned, scale, fx, fy);
        if (picture) {
            if (auto shown = SharedPictures::shared().find(*picture)) {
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
            Pending job{&layer, s, aligned, scale, fx, fy, m, cull, &out, out.ops.size(), nullptr, picture, kNone,
                        placement};
            if (picture) {
                auto [it, inserted] = pendingPictures_.try_emplace(*picture, pending_.size());
                if (!inserted) job.sameAs = it->second;
            }
            pending_.push_back(std::move(job));
            push(out, std::move(op));
            return;
        }
        if (!keep) {
            ++stats_.storesDrawn;
            auto fresh = drawStore(layer, s, aligned, scale, fx, fy);
            // Layers drawn anew every frame keep their picture (and cause no repaint) while it stays the same.
            if (fresh && store && store->image && fresh->image && !layer.cachesContent() &&
                fresh->originX == store->originX && fresh->originY == store->originY && store->aligned == aligned &&
                nearly(store->scale, scale) && nearly(store->fractionX, fx) && nearly(store->fractionY, fy) &&
                samePixels(*fresh->image, *store->image)) {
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

    // A layer that shows nothing but its contents image, stretched over its bounds, needs no bitmap of its own
    // while it moves or scales: it shows the image itself, or a copy of it halved as often as it can be while
    // keeping at least the pixels it is shown at (made once for each image and size, and shared), drawn
    // transformed. Nothing for other layers, or when no such copy can be had.
    static std::shared_ptr<Store> imageLevelStore(const Layer& layer, const LayerState& s, double shownScale) {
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
        if (halvings == 0 && image->orientation() == gfx::ImageOrientation::up &&
            image->pixelWidth() == lw && image->pixelHeight() == lh) {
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
    static std::shared_ptr<Store> unstoredContents(const Layer& layer, const LayerState& s,
                                                   const std::shared_ptr<Store>& kept, bool same, double shownScale) {
        if (same && kept->image && !kept->aligned) return kept;
        return imageLevelStore(layer, s, shownScale);
    }

    // Where a store goes on the target.
    static void place(Op& op, const Store& store, const Matrix& m, bool aligned, const Box& cull) {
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
            // Store pixels to the layer's points (undoing the fraction it was drawn shifted by), then to the target.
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

    std::shared_ptr<Store> drawStore(const Layer& layer, const LayerState& s, bool aligned, double scale, double fx,
                                     double fy) const {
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
                gfx::Context context(cr, scale_);
                drawOwn(layer, s, context);
            }
            cairo_destroy(cr);
        } else {
            // Drawing that may reach past the bounds (a shape's path): recorded first to learn where it lands.
            cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
            cairo_t* rcr = cairo_create(recording);
            setUp(rcr, 0, 0);
            {
                gfx::Context context(rcr, scale_);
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

    // What a group's bitmap shows when its layer's points are taken to the bitmap's space by `raster`.
    struct GroupContent {
        List inner, mask;
        Box box;
        uint64_t hash = 0;
    };
    GroupContent groupContent(const Layer& layer, const LayerState& s, const Matrix& raster, const Box& limit,
                              bool moving, int reach, const gfx::Color& shadowColor, bool hasShadow) {
        GroupContent g;
        content(layer, s, raster, -1, limit, moving, 1, g.inner);
        flush();
        sign(g.inner);
        for (auto& op : g.inner.ops) g.box = g.box.unite(op.box);
        if (auto& mask = layer.mask()) {
            walk(*mask, raster, -1, limit, false, moving, g.mask);
            flush();
            sign(g.mask);
            Box maskBox;
            for (auto& op : g.mask.ops) maskBox = maskBox.unite(op.box);
            g.box = g.box.intersect(maskBox);
        }
        g.box = g.box.outset(reach).intersect(limit);
        uint64_t hash = mixMatrix(mix(mix(mix(g.box.x0, g.box.y0), g.box.x1), g.box.y1), raster);
        for (auto& op : g.inner.ops) hash = mix(hash, op.signature);
        hash = mix(hash, 0x5eed);
        for (auto& op : g.mask.ops) hash = mix(hash, op.signature);
        if (hasShadow) {
            hash = mixColor(hash, shadowColor);
            for (double d : {s.shadowRadius, s.shadowOffset.width, s.shadowOffset.height, scale_}) hash = mix(hash, bitsOf(d));
        }
        g.hash = hash;
        return g;
    }

    // A layer whose opacity, shadow or mask applies to its subtree: drawn as one bitmap. The bitmap is made
    // in the layer's own space (its device transform less whole pixels) and kept while only the layer's
    // place changes; while the layer keeps moving (or scaling), it is shown transformed, and made again
    // exactly once it rests.
    void drawGroup(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull, bool moving,
                   bool hasShadow, List& out) {
        int reach = 0;
        gfx::Color shadowColor;
        if (hasShadow) {
            double sigma = s.shadowRadius * 2 * scale_ / 2;
            reach = int(std::ceil(3 * sigma)) + 2 +
                    int(std::ceil(std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height)) * scale_));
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
        if (inMotion && old->image && old->whole && stretchable(linearScale(old->raster), linearScale(m))) {
            // Still moving: made again (when its look changed) in the space it was made in before.
            GroupContent g = groupContent(layer, s, old->raster, everywhere, moving, reach, shadowColor, hasShadow);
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
                Box shown = cull;
                shown.x0 -= int(wholeX), shown.x1 -= int(wholeX), shown.y0 -= int(wholeY), shown.y1 -= int(wholeY);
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
        cairo_matrix_init_translate(&onTarget, store->box.x0, store->box.y0);
        cairo_matrix_multiply(&onTarget, &onTarget, &back);
        cairo_matrix_multiply(&onTarget, &onTarget, &m);
        int w = store->box.x1 - store->box.x0, h = store->box.y1 - store->box.y0;
        bool shifted = std::abs(onTarget.xx - 1) < 1e-9 && std::abs(onTarget.yy - 1) < 1e-9 &&
                       std::abs(onTarget.xy) < 1e-9 && std::abs(onTarget.yx) < 1e-9 &&
                       std::abs(onTarget.x0 - std::round(onTarget.x0)) < 1e-6 &&
                       std::abs(onTarget.y0 - std::round(onTarget.y0)) < 1e-6;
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

    std::shared_ptr<GroupStore> rasterizeGroup(const LayerState& s, const GroupContent& g,
                                               bool hasShadow, const gfx::Color& shadowColor) {
        ++stats_.storesDrawn;
        auto store = std::make_shared<GroupStore>();
        store->hash = g.hash;
        store->box = g.box;
        store->serial = storeSerials++;
        store->image = rasterizeToImage(g.inner, g.box);
        if (store->image && !g.mask.ops.empty()) {
            auto maskImage = rasterizeToImage(g.mask, g.box);
            cairo_t* cr = cairo_create(store->image->surface());
            if (maskImage) {
                cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
                cairo_set_source_surface(cr, maskImage->surface(), 0, 0);
                cairo_paint(cr);
            } else {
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
        if (store->image) cairo_surface_flush(store->image->surface());
        return store;
    }

    double now_;
    double scale_;
    Compositor::Stats& stats_;
    bool followsMotion_;
};

// The side of the target's cells that opaque pixels are known to cover, in device pixels.
constexpr int kCoverCell = 4;

// A bitmap's pixels by windows of kCoverCell rows: where all rows of a window are opaque (each row's widest
// run of opaque pixels, in common) [solidFrom, solidTo), and where any of them is not blank [inkFrom, inkTo).
// Windows start at every row less a multiple of kCoverCell (rows outside the bitmap are blank), so that the
// rows any cell of the target shows are one window wherever the bitmap is placed.
struct RowSpans {
    struct Span {
        int inkFrom = 0, inkTo = 0, solidFrom = 0, solidTo = 0;
    };
    int height = 0;
    std::vector<Span> windows[kCoverCell];  // [p][j]: rows [p - kCoverCell + j * kCoverCell, + kCoverCell)

    // The window of rows [y, y + kCoverCell), for -kCoverCell < y < height.
    const Span& window(int y) const {
        int p = ((y % kCoverCell) + kCoverCell) % kCoverCell;
        return windows[p][static_cast<size_t>((y - p + kCoverCell) / kCoverCell)];
    }
};

std::shared_ptr<const RowSpans> measureRows(cairo_surface_t* surface) {
    cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || !data) return nullptr;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<RowSpans::Span> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        RowSpans::Span& row = rows[static_cast<size_t>(y)];
        if (format == CAIRO_FORMAT_RGB24) {
            row = {0, w, 0, w};
            continue;
        }
        const auto* p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        int from = 0, to = w;
        while (from < to && (p[from] >> 24) == 0) ++from;
        while (to > from && (p[to - 1] >> 24) == 0) --to;
        row.inkFrom = from;
        row.inkTo = to;
        for (int x = from; x < to;) {
            if ((p[x] >> 24) != 255) {
                ++x;
                continue;
            }
            int start = x;
            while (x < to && (p[x] >> 24) == 255) ++x;
            if (x - start > row.solidTo - row.solidFrom) row.solidFrom = start, row.solidTo = x;
        }
    }
    auto spans = std::make_shared<RowSpans>();
    spans->height = h;
    for (int p = 0; p < kCoverCell; ++p) {
        for (int start = p - kCoverCell; start < h; start += kCoverCell) {
            RowSpans::Span window{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
            bool whole = start >= 0 && start + kCoverCell <= h;
            for (int y = std::max(start, 0); y < std::min(start + kCoverCell, h); ++y) {
                const RowSpans::Span& row = rows[static_cast<size_t>(y)];
                if (row.inkTo > row.inkFrom) {
                    window.inkFrom = std::min(window.inkFrom, row.inkFrom);
                    window.inkTo = std::max(window.inkTo, row.inkTo);
                }
                window.solidFrom = std::max(window.solidFrom, row.solidFrom);
                window.solidTo = std::min(window.solidTo, row.solidTo);
            }
            if (window.inkFrom >= window.inkTo) window.inkFrom = window.inkTo = 0;
            if (!whole || window.solidFrom >= window.solidTo) window.solidFrom = window.solidTo = 0;
            spans->windows[p].push_back(window);
        }
    }
    return spans;
}

// The row spans of the bitmaps the frames show, by their stores' serials (a serial names one bitmap, whose
// pixels stay as they were made). A bitmap is measured the third frame it shows in: one made again every
// frame or two (a layer settling) is not worth it. Those of bitmaps let go, or not shown for a while, are
// dropped.
class SpanCache {
public:
    const RowSpans* find(const Op& op) {
        auto [it, inserted] = entries_.try_emplace(op.serial);
        Entry& entry = it->second;
        if (inserted || entry.image.lock() != op.image) {
            entry = {op.image, nullptr, frame_, 1};
        } else if (entry.frames < kMeasuredAt && entry.used != frame_ && ++entry.frames == kMeasuredAt) {
            entry.spans = measureRows(op.image->surface());
        }
        entry.used = frame_;
        return entry.spans.get();
    }
    void frameDone() {
        if (++frame_ % kSweepEvery) return;
        std::erase_if(entries_, [&](const auto& e) { return e.second.image.expired() || e.second.used + kSweepEvery < frame_; });
    }

private:
    static constexpr uint64_t kSweepEvery = 60;  // frames
    static constexpr int kMeasuredAt = 3;        // frames
    struct Entry {
        std::weak_ptr<gfx::Image> image;
        std::shared_ptr<const RowSpans> spans;
        uint64_t used = 0;
        int frames = 0;  // shown in, up to kMeasuredAt
    };
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t frame_ = 0;
};

// Cells of the target (squares of kCell device pixels) that opaque pixels drawn later paint over: a bit a
// cell, in rows of 64-bit words.
class CoveredCells {
public:
    static constexpr int kCell = kCoverCell;
    CoveredCells(int width, int height)
        : words_((width + kCell * 64 - 1) / (kCell * 64)), bits_(static_cast<size_t>(words_) * ((height + kCell - 1) / kCell)) {}

    // The first and last cells of [c0, c1) in cell row `r` that are not covered; false when all are.
    bool open(int r, int c0, int c1, int& first, int& last) const {
        const uint64_t* row = &bits_[static_cast<size_t>(r) * words_];
        int w0 = c0 >> 6, w1 = (c1 - 1) >> 6;
        int w = w0;
        for (; w <= w1; ++w) {
            if (uint64_t gaps = ~row[w] & mask(w, c0, c1)) {
                first = w * 64 + std::countr_zero(gaps);
                break;
            }
        }
        if (w > w1) return false;
        for (w = w1;; --w) {
            if (uint64_t gaps = ~row[w] & mask(w, c0, c1)) {
                last = w * 64 + 63 - std::countl_zero(gaps);
                return true;
            }
        }
    }
    // Whether the first `columns` cells of rows [r0, r1) are all covered.
    bool all(int r0, int r1, int columns) const {
        for (int r = r0; r < r1; ++r)
            for (int w = 0; w < words_; ++w)
                if (~bits_[static_cast<size_t>(r) * words_ + static_cast<size_t>(w)] & mask(w, 0, columns)) return false;
        return true;
    }
    void cover(int r, int c0, int c1) {
        uint64_t* row = &bits_[static_cast<size_t>(r) * words_];
        for (int w = c0 >> 6; w <= (c1 - 1) >> 6; ++w) row[w] |= mask(w, c0, c1);
    }

private:
    // The bits of word `w` for cells [c0, c1).
    static uint64_t mask(int w, int c0, int c1) {
        int lo = std::max(c0 - w * 64, 0), hi = std::min(c1 - w * 64, 64);
        uint64_t below = hi >= 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1;
        return below & (~uint64_t(0) << lo);
    }
    int words_;
    std::vector<uint64_t> bits_;
};

// The pixels `r` through `m` (turned by no more than right angles) covers wholly.
Box innerBox(const Matrix& m, const gfx::Rect& r) {
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
    return {clampToInt(std::ceil(std::min(x0, x1))), clampToInt(std::ceil(std::min(y0, y1))),
            clampToInt(std::floor(std::max(x0, x1))), clampToInt(std::floor(std::max(y0, y1)))};
}

bool axisAligned(const Matrix& m) { return std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9; }

// Leaves out what opaque pixels drawn later paint over, the pixels staying the same (an opaque pixel drawn
// over replaces what was there). From the top operation down, each is drawn only in the cells not yet
// covered (not at all when none is left): bitmaps placed by whole pixels and fills of whole pixels in boxes
// of the rows of cells their ink reaches, anything else whole as long as some cell of its box shows. Those
// bitmaps and opaque fills then cover the cells they paint wholly with opaque pixels, unfaded and within
// clips that are plain rectangles. Only what reaches `repainted` (within `full`, the target) is looked at:
// nothing else is drawn. Returns whether every pixel of `repainted` is painted over so.
bool hideCovered(List& list, const Box& full, const Box& repainted, SpanCache& spans, Compositor::Stats& stats) {
    constexpr int K = CoveredCells::kCell;
    // Rows of cells whose boxes are joined into one when that draws no more than this many pixels more:
    // each box costs about as much as that many pixels.
    constexpr int64_t kJoinedWaste = 384;
    CoveredCells covered(full.x1, full.y1);
    const int columns = (full.x1 + K - 1) / K, cellRows = (full.y1 + K - 1) / K;
    // The cells [c0, c1) within [x0, x1) (a cell cut by the target's edge counts as whole).
    auto inner = [&](int x0, int x1, int& c0, int& c1) {
        c0 = (x0 + K - 1) / K;
        c1 = x1 >= full.x1 ? columns : x1 / K;
        return c0 < c1;
    };
    auto coverBox = [&](const Box& solid) {
        int c0, c1;
        if (!inner(solid.x0, solid.x1, c0, c1)) return;
        int r1 = solid.y1 >= full.y1 ? cellRows : solid.y1 / K;
        for (int r = (solid.y0 + K - 1) / K; r < r1; ++r) covered.cover(r, c0, c1);
    };
    // The pixels each clip lets through wholly; nothing known (a rounded or turned clip): none.
    // Those of whole pixels, which let through exactly these.
    std::vector<std::optional<Box>> clipInside(list.clips.size()), clipExact(list.clips.size());
    for (size_t c = 0; c < list.clips.size(); ++c) {
        const Clip& clip = list.clips[c];
        auto up = [&](const std::vector<std::optional<Box>>& boxes) {
            return clip.parent < 0 ? std::optional<Box>(full) : boxes[static_cast<size_t>(clip.parent)];
        };
        if (clip.radius > 0 || !axisAligned(clip.m)) continue;
        Box box = innerBox(clip.m, clip.rect);
        if (auto parent = up(clipInside)) clipInside[c] = box.intersect(*parent);
        if (auto parent = up(clipExact); parent && box == deviceBox(clip.m, clip.rect)) clipExact[c] = box.intersect(*parent);
    }
    for (size_t i = list.ops.size(); i-- > 0;) {
        Op& op = list.ops[i];
        Box b = op.box.intersect(repainted);
        if (b.empty()) continue;
        const RowSpans* rows = op.kind == Op::Image && !op.smooth ? spans.find(op) : nullptr;
        int tx = clampToInt(op.m.x0), ty = clampToInt(op.m.y0);
        if (rows && (b.y0 < ty || b.y1 - ty > rows->height)) rows = nullptr;
        bool filled = op.kind == Op::Fill && axisAligned(op.m);
        Box fill = filled ? innerBox(op.m, op.rect) : Box{};
        filled = filled && fill == deviceBox(op.m, op.rect);  // whole pixels
        bool inParts = rows || filled;

        size_t firstBox = list.visible.size();
        Box shown;
        bool cut = false;
        for (int r = b.y0 / K; r * K < b.y1; ++r) {
            int y0 = std::max(b.y0, r * K), y1 = std::min(b.y1, r * K + K);
            int x0 = b.x0, x1 = b.x1;
            if (rows) {
                // The cell's rows of the bitmap (with more of its rows where the box cuts the cell: inked
                // pixels covered anyway are drawn, which changes nothing).
                const RowSpans::Span& window = rows->window(r * K - ty);
                x0 = std::max(x0, window.inkFrom + tx), x1 = std::min(x1, window.inkTo + tx);
                if (x0 >= x1) continue;  // blank
            }
            int first = 0, last = 0;
            if (!covered.open(r, x0 / K, (x1 + K - 1) / K, first, last)) {
                cut = true;
                continue;
            }
            Box part{std::max(x0, first * K), y0, std::min(x1, (last + 1) * K), y1};
            cut = cut || part.x0 != x0 || part.x1 != x1;
            shown = shown.unite(part);
            if (!inParts) continue;
            Box* previous = list.visible.size() > firstBox ? &list.visible.back() : nullptr;
            if (previous && previous->y1 == part.y0 &&
                previous->unite(part).area() - previous->area() - part.area() <= kJoinedWaste) {
                *previous = previous->unite(part);
            } else {
                list.visible.push_back(part);
            }
        }
        if (shown.empty()) {
            ++stats.operationsHidden;
        } else if (inParts && cut) {
            op.visibleFrom = static_cast<int>(firstBox);
            op.visibleCount = static_cast<int>(list.visible.size() - firstBox);
        } else {
            list.visible.resize(firstBox);
        }
        op.box = shown;
        std::optional<Box> exact = op.clip < 0 ? std::optional<Box>(full) : clipExact[static_cast<size_t>(op.clip)];
        if (op.kind == Op::Image && !op.smooth && op.alpha >= 1 && exact &&
            cairo_image_surface_get_format(op.image->surface()) == CAIRO_FORMAT_ARGB32) {
            op.direct = true;
            op.clipBox = *exact;
        }

        // What it paints over.
        std::optional<Box> inside = op.clip < 0 ? std::optional<Box>(full) : clipInside[static_cast<size_t>(op.clip)];
        if (!inside || op.alpha < 1) continue;
        if (op.kind == Op::Fill && op.color.alpha >= 1 && axisAligned(op.m)) {
            coverBox(innerBox(op.m, op.rect).intersect(b).intersect(*inside));
        } else if (rows) {
            Box limit = b.intersect(*inside);
            int r1 = limit.y1 >= full.y1 ? cellRows : limit.y1 / K;
            for (int r = (limit.y0 + K - 1) / K; r < r1; ++r) {
                const RowSpans::Span& window = rows->window(r * K - ty);  // rows past the bitmap: none opaque
                int x0 = std::max(limit.x0, window.solidFrom + tx), x1 = std::min(limit.x1, window.solidTo + tx);
                int c0, c1;
                if (inner(x0, x1, c0, c1)) covered.cover(r, c0, c1);
            }
        }
    }
    spans.frameDone();
    // (A cell row the repainted rows cut is covered by nothing.)
    return repainted.y0 % K == 0 && covered.all(repainted.y0 / K, (repainted.y1 + K - 1) / K, columns);
}

Box clipBox(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    return {clampToInt(std::floor(x1)), clampToInt(std::floor(y1)), clampToInt(std::ceil(x2)), clampToInt(std::ceil(y2))};
}

}  // namespace

// The bitmaps a compositor's frames left on layers. Those of layers taken out of the tree are let go, and
// those of layers not shown (off the target, hidden, in a reuse pool) are kept only up to a budget, the
// longest unseen let go first, and not at all after a relief of the picture budget (gfx::ImageBudget).
struct KeptStores {
    static constexpr int64_t kUnshownBudget = int64_t(128) << 20;  // bytes
    static constexpr uint64_t kSweepEvery = 30;                     // frames

    struct Holder {
        std::weak_ptr<const Layer> layer;
        uint64_t seen = 0;
        int64_t bytes = 0;
    };
    std::unordered_map<const Layer*, Holder> holders;
    uint64_t frame = 0;
    uint64_t reliefs = 0;  // the picture budget's reliefs seen

    static int64_t bytesOf(const std::shared_ptr<gfx::Image>& image) {
        return image ? int64_t(image->pixelWidth()) * image->pixelHeight() * 4 : 0;
    }
    static int64_t bytesOf(const Layer& layer) {
        int64_t bytes = 0;
        if (auto store = std::static_pointer_cast<Store>(layer.backingStore)) bytes += bytesOf(store->image);
        if (auto group = std::static_pointer_cast<GroupStore>(layer.groupStore)) bytes += bytesOf(group->image);
        return bytes;
    }
    static void letGo(const Layer& layer) {
        const_cast<Layer&>(layer).backingStore.reset();
        const_cast<Layer&>(layer).groupStore.reset();
    }

    void frameDrawn(const Layer& root, const std::vector<const Layer*>& shown) {
        ++frame;
        for (const Layer* layer : shown) {
            Holder& holder = holders[layer];
            auto alive = holder.layer.lock();
            if (alive.get() != layer) holder.layer = layer->weak_from_this();
            holder.seen = frame;
            holder.bytes = bytesOf(*layer);
        }
        auto& pictures = gfx::ImageBudget::shared();
        pictures.keepWithin();
        const uint64_t reliefsNow = pictures.reliefs();
        const bool relieved = reliefsNow != reliefs;
        reliefs = reliefsNow;
        if (frame % kSweepEvery && !relieved) return;
        const int64_t budget = relieved ? 0 : kUnshownBudget;
        std::vector<std::pair<uint64_t, const Layer*>> unshown;
        int64_t unshownBytes = 0;
        for (auto it = holders.begin(); it != holders.end();) {
            auto layer = it->second.layer.lock();
            if (!layer) {
                it = holders.erase(it);
                continue;
            }
            if (it->second.seen != frame) {
                std::shared_ptr<const Layer> top = layer;
                while (auto up = top->superlayer()) top = up;
                if (top.get() != &root) {
                    letGo(*layer);
                    it = holders.erase(it);
                    continue;
                }
                unshown.emplace_back(it->second.seen, it->first);
                unshownBytes += it->second.bytes;
            }
            ++it;
        }
        if (unshownBytes <= budget) return;
        std::sort(unshown.begin(), unshown.end());
        for (auto& [seen, pointer] : unshown) {
            if (unshownBytes <= budget) break;
            auto found = holders.find(pointer);
            if (auto layer = found->second.layer.lock()) letGo(*layer);
            unshownBytes -= found->second.bytes;
            holders.erase(found);
        }
    }
};

struct Compositor::Frame {
    struct Entry {
        uint64_t signature;
        Box box;
    };
    std::unordered_map<uint64_t, Entry> entries;
    int width = 0, height = 0;
    KeptStores kept;
    SpanCache spans;
};

Compositor::Compositor() = default;
Compositor::~Compositor() = default;

void Compositor::invalidate() {
    // An empty frame matches no target: the next one repaints everything (the kept bitmaps stay known).
    auto empty = std::make_unique<Frame>();
    if (previous_) {
        empty->kept = std::move(previous_->kept);
        empty->spans = std::move(previous_->spans);
    }
    previous_ = std::move(empty);
}

Compositor::KeptBytes Compositor::keptBytes() const {
    KeptBytes bytes;
    if (!previous_) return bytes;
    for (const auto& [pointer, holder] : previous_->kept.holders) {
        auto layer = holder.layer.lock();
        if (!layer) continue;
        (holder.seen == previous_->kept.frame ? bytes.shown : bytes.unshown) += KeptStores::bytesOf(*layer);
    }
    return bytes;
}

void Compositor::draw(const Layer& root, gfx::Context& context) {
    cairo_t* cr = context.cairo();
    Stats stats;
    Walker walker(currentMediaTime(), context.deviceScale(), stats);
    Matrix m;
    cairo_get_matrix(cr, &m);
    Box area = clipBox(cr);
    List list;
    walker.walk(root, m, -1, area, true, false, list);
    walker.flush();
    Walker::sign(list);
    cairo_save(cr);
    rasterize(list, cr, area);
    cairo_restore(cr);
}

std::vector<Compositor::PixelRect> Compositor::renderFrame(const Layer& root, gfx::BitmapContext& target,
                                                           gfx::Color background) {
    stats_ = {};
    cairo_t* targetCr = target.cairo();
    cairo_surface_t* surface = cairo_get_target(targetCr);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    KeptStores kept;
    SpanCache rowSpans;
    if (previous_) {
        kept = std::move(previous_->kept);
        rowSpans = std::move(previous_->spans);
    }
    if (surface != target_ || !previous_ || previous_->width != width || previous_->height != height) {
        previous_.reset();
        target_ = surface;
    }
    Box full{0, 0, width, height};
    Walker walker(currentMediaTime(), target.scale(), stats_, true);
    Matrix m;
    cairo_matrix_init_scale(&m, target.scale(), target.scale());
    List list;
    walker.walk(root, m, -1, full, true, false, list);
    walker.flush();
    Walker::sign(list);
    stats_.operations = list.ops.size();

    // What changed: operations that are new, gone, or drawn differently, where they were and where they are.
    auto frame = std::make_unique<Frame>();
    frame->width = width;
    frame->height = height;
    frame->kept = std::move(kept);
    frame->spans = std::move(rowSpans);
    frame->kept.frameDrawn(root, walker.holders);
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
    for (const Op& op : list.ops) {
        auto [it, inserted] = frame->entries.try_emplace(op.identity, Frame::Entry{op.signature, op.box});
        if (!inserted) {
            // The same layer part twice in one frame (a layer shown as its own mask): keep both boxes.
            it->second.signature = mix(it->second.signature, op.signature);
            it->second.box = it->second.box.unite(op.box);
        }
    }
    if (previous_) {
        for (auto& [identity, entry] : frame->entries) {
            auto old = previous_->entries.find(identity);
            if (old == previous_->entries.end()) {
                add(entry.box);
            } else if (old->second.signature != entry.signature) {
                add(entry.box);
                add(old->second.box);
            }
        }
        for (auto& [identity, entry] : previous_->entries) {
            if (!frame->entries.count(identity)) add(entry.box);
        }
    }
    damage = cairo_region_create_rectangles(damaged.data(), static_cast<int>(damaged.size()));
    // A frosted layer blurs what lies around it: any change it can see repaints all of it.
    bool backdrop = false;
    if (list.hasBackdrop) {
        for (const Op& op : list.ops) {
            if (op.kind != Op::Backdrop) continue;
            Box reach = op.box.outset(int(backdropMargin(op.backdrop, target.scale())));
            cairo_rectangle_int_t r{reach.x0, reach.y0, reach.x1 - reach.x0, reach.y1 - reach.y0};
            if (cairo_region_contains_rectangle(damage, &r) != CAIRO_REGION_OVERLAP_OUT) {
                add(reach);
                backdrop = true;
            }
        }
    }
    previous_ = std::move(frame);
    // Frosted layers that no change reaches keep their pixels: they are not drawn again.
    for (Op& op : list.ops) {
        if (op.kind != Op::Backdrop) continue;
        cairo_rectangle_int_t r{op.box.x0, op.box.y0, op.box.x1 - op.box.x0, op.box.y1 - op.box.y0};
        if (cairo_region_contains_rectangle(damage, &r) == CAIRO_REGION_OVERLAP_OUT) op.box = {};
    }

    // Repainted in whole rows: cairo's edges come out the same however the rows are grouped, not so when a
    // shape is cut at a column.
    std::vector<std::pair<int, int>> spans;
    for (int i = 0, n = cairo_region_num_rectangles(damage); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(damage, i, &r);
        spans.emplace_back(r.y, r.y + r.height);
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
    if (rects.empty()) {
        cairo_region_destroy(damage);
        return rects;
    }
    // Pixels under opaque ones are not drawn, unless a frosted layer may see them.
    Box repainted;
    for (auto& r : rects) repainted = repainted.unite({r.x, r.y, r.x + r.width, r.y + r.height});
    bool grounded = !list.hasBackdrop && hideCovered(list, full, repainted, previous_->spans, stats_);
    // Tiles: each damaged rectangle in bands of rows, drawn in parallel. Each thread draws through a cairo
    // surface of its own over all of the target's pixels, clipped to its rows: pixel positions (and so the
    // sampling of transformed bitmaps) stay the same however the damage is cut up.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    cairo_format_t format = cairo_image_surface_get_format(surface);
    int wanted = parallel_ && !backdrop && stats_.damagedPixels >= 65536 ? BandPool::shared().threads() * 2 : 1;
    std::vector<Box> tiles;
    for (auto& r : rects) {
        int64_t share = std::max<int64_t>(1, wanted * int64_t(r.width) * r.height / std::max<int64_t>(1, stats_.damagedPixels));
        int bands = static_cast<int>(std::clamp<int64_t>(share, 1, std::max(1, r.height / 16)));
        for (int i = 0; i < bands; ++i) {
            tiles.push_back({r.x, r.y + r.height * i / bands, r.x + r.width, r.y + r.height * (i + 1) / bands});
        }
    }
    stats_.bands = tiles.size();
    auto drawTile = [&](int index) {
        const Box& tile = tiles[static_cast<size_t>(index)];
        if (tile.empty()) return;
        cairo_surface_t* part = cairo_image_surface_create_for_data(data, format, width, height, stride);
        pixman_image_t* direct = format == CAIRO_FORMAT_ARGB32
                                     ? pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                                reinterpret_cast<uint32_t*>(data), stride)
                                     : nullptr;
        cairo_t* cr = cairo_create(part);
        cairo_rectangle(cr, tile.x0, tile.y0, tile.x1 - tile.x0, tile.y1 - tile.y0);
        cairo_clip(cr);
        if (!grounded) {  // else opaque pixels are drawn all over it
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            setSource(cr, background);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        rasterize(list, cr, tile, direct);
        if (direct) pixman_image_unref(direct);
        cairo_destroy(cr);
        cairo_surface_finish(part);
        cairo_surface_destroy(part);
    };
    BandPool::shared().run(static_cast<int>(tiles.size()), drawTile);
    cairo_surface_mark_dirty(surface);
    cairo_region_destroy(damage);
    return rects;
}

}  // namespace views
