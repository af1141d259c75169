/*
 * Works out where an image goes so that it covers a square target and the longer side overflows,
 * then draws it there. The placement is pure arithmetic on the image size, orientation and target;
 * the drawing function applies its transform to the context and then draws the stored bitmap into
 * its rectangle. The overflow is not clipped here, so the caller sets any clip beforehand.
 */
#include "ui/ImageAspectFill.h"

#include <cmath>
#include <numbers>

namespace murvel {

ImageAspectFill::Placement ImageAspectFill::placement(gfx::Size imageSize, gfx::ImageOrientation orientation,
                                                      double x, double y, double width, double height,
                                                      double bias) {
    bool landscape = imageSize.width > imageSize.height;
    double drawnWidth = width, drawnHeight = height;
    if (landscape) {
        drawnWidth = width * imageSize.width / imageSize.height;
    } else if (imageSize.width > 0) {
        // The shorter side fills the target and the longer one keeps the image's proportions. An
        // empty 0 x 0 image takes neither branch and keeps the target size, which avoids dividing
        // by zero.
        drawnHeight = height * imageSize.height / imageSize.width;
    }
    // The part of the excess length cut off before the image: (1 - b) / 2 facing up.
    auto shifted = [&](double share) {
        // For a 200 x 100 image in a 50 x 50 target at x = 0, drawnWidth is 100 and the excess 50;
        // a share of 0.5 gives x = -25. The difference of the drawn sides equals the excess
        // because the target is square.
        if (landscape) return gfx::Point{x - share * (drawnWidth - drawnHeight), y};
        return gfx::Point{x, y - share * (drawnHeight - drawnWidth)};
    };
    auto whole = [](double v) { return std::round(v); };
    Placement p;
    switch (orientation) {
        case gfx::ImageOrientation::up: {
            gfx::Point at = shifted((1 - bias) / 2);
            p.rect = {whole(at.x), whole(at.y), whole(drawnWidth), whole(drawnHeight)};
            break;
        }
        case gfx::ImageOrientation::down: {
            p.transform = gfx::AffineTransform::makeTranslation(0, whole(height)).scaled(1, -1);
            gfx::Point at = shifted((1 + bias) / 2);
            p.rect = {whole(at.x), whole(at.y), whole(drawnWidth), whole(drawnHeight)};
            break;
        }
        case gfx::ImageOrientation::left:
            // The turned cases keep the fractions of the size.
            p.transform =
                gfx::AffineTransform::makeTranslation(0, whole(height)).rotated(std::numbers::pi / 2);
            // A quarter turn exchanges the axes, so the drawn height becomes the rectangle's
            // width.
            p.rect = {0, 0, drawnHeight, drawnWidth};
            break;
        case gfx::ImageOrientation::right:
            p.transform =
                gfx::AffineTransform::makeTranslation(0, whole(height)).rotated(-std::numbers::pi / 2);
            p.rect = {0, 0, whole(drawnHeight), whole(drawnWidth)};
            break;
        default:
            p.rect = {whole(x), whole(y), whole(drawnWidth), whole(drawnHeight)};
            break;
    }
    return p;
}

void drawImageAspectFillInContext(gfx::Context& context, const gfx::Image& image, double x, double y,
                                  double width, double height, double bias) {
    auto p = ImageAspectFill::placement(image.size(), image.orientation(), x, y, width, height, bias);
    // Saving first keeps the concatenated transform from reaching the caller's later drawing.
    context.save();
    context.concat(p.transform);
    // The stored bitmap, as it is: the placement has already turned it.
    auto bitmap = image.withOrientation(gfx::ImageOrientation::up);
    if (bitmap) context.drawImage(*bitmap, p.rect);
    context.restore();
}

}  // namespace murvel
