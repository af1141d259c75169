// The compositor's drawing list: the operations a frame draws (fills, bitmaps, borders, frosted backdrops) in
// device pixels, the clips they are drawn within, and the small geometry and hashing they are built with.
// Built and read by the thread that walks the layers; drawn (rasterize) by the threads drawing bands.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <cairo.h>
#include <pixman.h>

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"
#include "views/Layer.h"

namespace views::compositing {

using Matrix = cairo_matrix_t;

// A box of whole device pixels, [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box intersect(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    Box outset(int d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    bool operator==(const Box&) const = default;
};

inline int clampToInt(double v) {
    return static_cast<int>(std::clamp(v, -1e8, 1e8));
}

// The pixels that `r` in user space covers through `m`, rounded out.
inline Box deviceBox(const Matrix& m, const gfx::Rect& r) {
    double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()}, ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
    return {clampToInt(std::floor(x0)), clampToInt(std::floor(y0)), clampToInt(std::ceil(x1)),
            clampToInt(std::ceil(y1))};
}

// The pixels a bitmap of `width` x `height` pixels painted through `m` with a smoothing filter reaches. The
// filter blends its edge pixels outwards: by half a bitmap pixel where it stretches the bitmap (a layer made
// small and shown again at its size while it moves), by up to one target pixel where it shrinks it.
inline Box smoothBox(const Matrix& m, int width, int height) {
    return deviceBox(m, {-0.5, -0.5, double(width) + 1, double(height) + 1}).outset(1);
}

inline uint64_t mix(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
inline uint64_t bitsOf(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
inline uint64_t mixMatrix(uint64_t h, const Matrix& m) {
    for (double d : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) h = mix(h, bitsOf(d));
    return h;
}
inline uint64_t mixColor(uint64_t h, const gfx::Color& c) {
    for (double d : {c.red, c.green, c.blue, c.alpha}) h = mix(h, bitsOf(d));
    return h;
}

inline bool sameMatrix(const Matrix& a, const Matrix& b) {
    return std::abs(a.xx - b.xx) < 1e-9 && std::abs(a.yx - b.yx) < 1e-9 && std::abs(a.xy - b.xy) < 1e-9 &&
           std::abs(a.yy - b.yy) < 1e-9 && std::abs(a.x0 - b.x0) < 1e-9 && std::abs(a.y0 - b.y0) < 1e-9;
}

// How many device pixels one unit of `m` covers (the mean of its two axes).
inline double linearScale(const Matrix& m) {
    return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
}

inline bool nearly(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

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
    // An unfaded bitmap placed by whole pixels within clips of whole pixels (`clipBox`): composited straight
    // onto a frame's pixels, without cairo's steps for each operation.
    bool direct = false;
    Box clipBox;
};

struct List {
    std::vector<Op> ops;
    std::vector<Clip> clips;
    bool hasBackdrop = false;
    // Empty again, keeping the vectors' memory for the next frame's list.
    void clear() {
        ops.clear();
        clips.clear();
        hasBackdrop = false;
    }
};

// What one band of a frame draws of each operation of a list, the pixels covered by opaque ones drawn later
// left out (hideCovered).
struct Shown {
    struct Piece {
        Box box;  // empty: nothing
        // A bitmap placed by whole pixels, or a fill of whole pixels, partly covered: only these boxes of
        // `visible` (device pixels) are drawn. None given: all of it.
        int visibleFrom = -1, visibleCount = 0;
    };
    std::vector<Piece> ops;  // by operation
    std::vector<Box> visible;
    int64_t pixelsPlaced = 0;
};

// Draws the operations that reach `area` onto `cr` (whose clip the caller set); direct ones straight onto
// `direct`, the same pixels as `cr`'s target, when given. With `shown`, only what it shows of each.
void rasterize(const List& list, cairo_t* cr, const Box& area, pixman_image_t* direct = nullptr,
               const Shown* shown = nullptr);
// Draws `list` into a new bitmap covering `box` (device pixels).
std::shared_ptr<gfx::Image> rasterizeToImage(const List& list, const Box& box);
// The device pixels `cr`'s clip reaches.
Box clipBox(cairo_t* cr);

}  // namespace views::compositing
