// Draws layer trees with the values on screen now (presentation values): position, anchor and transform,
// opacity, background and corner radius, clipping to bounds, borders, shadows, masks, contents images and
// what layers draw themselves (views' drawRect, shapes, gradients, text). Perspective in 3D transforms is
// flattened to their 2D part.
#pragma once

#include <filesystem>
#include <memory>

#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageComparison.h"

namespace views {

class Layer;
class View;

class Renderer {
public:
    enum class Path {
        // Kept backing stores composited (see Compositor).
        Compositing,
        // Everything drawn again, layer by layer, from scratch (only view drawings are kept): the way
        // frames were made before the compositor, kept to compare the two.
        FullRepaint,
    };
    // Draws `root` with its bounds' top left at the context's origin (its own position and transform are
    // not applied).
    static void render(const Layer& root, gfx::Context& context, Path path = Path::Compositing);
    // A picture of `view` at its bounds size and `scale` pixels per point (nullptr for an empty view).
    static std::shared_ptr<gfx::Image> snapshot(const View& view, double scale = 1, bool opaque = false);
    // Writes that picture as PNG; false when it could not be made or written.
    static bool renderToPNG(const View& view, const std::filesystem::path& path, double scale = 1);
    // Compares the picture with a reference PNG (`tolerance` per channel, `maxFraction` of pixels may
    // differ).
    static gfx::ImageComparison::Result compareWithReference(const View& view,
                                                             const std::filesystem::path& reference,
                                                             double scale, int tolerance);

private:
    static void drawLayer(const Layer& layer, cairo_t* cr, gfx::Context& context, double now, bool asRoot);
};

}  // namespace views
