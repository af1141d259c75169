// Draws layer trees by compositing backing stores.
//
// Each layer keeps a bitmap of its own look (its contents image, what it draws itself, a rounded background)
// at the pixel density it is shown at. The bitmap is made again only when that look changes: setNeedsDisplay,
// a new contents image or gravity, a change of size, background or corner radius, or, for layers whose
// drawing follows animated values, every frame while they animate. A frame then places the kept bitmaps with
// their layers' transforms, clips and opacity. Layers whose opacity, shadow or mask apply to their whole
// subtree (and those that ask to be rasterised) are drawn into one bitmap with their sublayers, kept until
// anything in it changes. Hidden layers and layers outside the target are not drawn at all.
//
// A compositor kept for one target (a window's frame buffer) remembers what it drew: the next frame repaints
// only the pixels where something changed (the damage), split into bands drawn in parallel. Every pixel is
// computed by the same operations whatever the split, so the pictures are the same as one thread draws.
// What opaque pixels drawn later paint over is not drawn at all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>

#include "gfx/Color.h"
#include "gfx/Context.h"

namespace views {

class Layer;
namespace compositing {
class KeptStores;
}

class Compositor {
public:
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const PixelRect&) const = default;
    };
    struct Stats {
        size_t layersVisited = 0;     // layers looked at (hidden and fully transparent subtrees are not)
        size_t operations = 0;        // drawing operations of the frame
        size_t storesDrawn = 0;       // backing stores made or made again this frame
        size_t bands = 0;             // parts drawn in parallel
        int64_t damagedPixels = 0;    // pixels repainted
        size_t operationsHidden = 0;  // operations left out, as opaque pixels drawn later cover them
        int64_t pixelsPlaced = 0;  // pixels of bitmaps and fills of whole pixels drawn, what is covered not
    };

    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Draws `root` (its bounds' top left at the context's origin, its own position and transform not
    // applied) onto the context, within its clip. Nothing is remembered between calls.
    static void draw(const Layer& root, gfx::Context& context);

    // Brings `target` up to date with `root` at the target's scale, repainting only what changed since the
    // previous frame on this compositor (everything the first time, or when the target changed). Repainted
    // pixels start from `background`. Returns the repainted rectangles (empty: nothing changed).
    std::vector<PixelRect> renderFrame(const Layer& root, gfx::BitmapContext& target,
                                       gfx::Color background = gfx::Color::clear());
    // The next frame repaints everything.
    void invalidate();
    // Draw bands in parallel (default) or on the calling thread only.
    void setParallel(bool parallel) { parallel_ = parallel; }
    const Stats& lastStats() const { return stats_; }
    // Bytes of the bitmaps this compositor's frames left on layers: those of the layers the last frame
    // showed, and those of layers it keeps while they are not shown (for measurements).
    struct KeptBytes {
        int64_t shown = 0, unshown = 0;
    };
    KeptBytes keptBytes() const;

    struct Frame;

private:
    std::unique_ptr<Frame> previous_;
    std::unique_ptr<compositing::KeptStores> kept_;
    cairo_surface_t* target_ = nullptr;
    bool parallel_ = true;
    Stats stats_;
};

}  // namespace views
