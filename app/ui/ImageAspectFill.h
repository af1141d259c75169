// Fills a square of a drawing context with an image, cropping the longer side with a bias: -1 keeps the
// start (left or top), 0 centres, +1 keeps the end. The photo discs of the timeline, the places map, the
// topics and the action wheel draw with a bias of -0.7.
#pragma once

#include "gfx/Context.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"

namespace murvel {

class ImageAspectFill {
public:
    // Where the stored bitmap goes: `transform` is applied to the context first, then the bitmap is drawn
    // into `rect`.
    struct Placement {
        gfx::AffineTransform transform;
        gfx::Rect rect;
    };
    static Placement placement(gfx::Size imageSize, gfx::ImageOrientation orientation, double x, double y,
                               double width, double height, double bias);
};

void drawImageAspectFillInContext(gfx::Context& context, const gfx::Image& image, double x, double y,
                                  double width, double height, double bias);

}  // namespace murvel
