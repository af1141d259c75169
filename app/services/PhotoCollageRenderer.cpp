/*
 * Lays out two to four pictures in one bitmap. The public entry point handles the counts that need
 * no drawing and limits the rest to four, mergePhotos() draws them in order, and rectangles()
 * decides where each one goes.
 */
#include "services/PhotoCollageRenderer.h"

#include <atomic>
#include <cmath>

#include "gfx/Context.h"
#include "gfx/Image.h"

namespace murvel {
namespace {

// Atomic because the scale is shared by the whole process; a merge reads it once, so a later
// change affects only later bitmaps.
std::atomic<double> collageScale{3};

}  // namespace

void PhotoCollageRenderer::setScale(double scale) {
    collageScale = scale;
}

std::vector<gfx::Rect> PhotoCollageRenderer::rectangles(std::size_t count, gfx::Size size) {
    double w = std::trunc(size.width), h = std::trunc(size.height);
    switch (count) {
        case 2:
            // Both pictures keep the full size and are shifted by half a width. At 300 by 200 the
            // first starts at -150 and shows its right half, the second at 150 and shows its left
            // half.
            return {{-w / 2, 0, w, h}, {w / 2, 0, w, h}};
        case 3:
            return {{-w / 2, 0, w, h}, {w / 2, 0, w / 2, h / 2}, {w / 2, h / 2, w / 2, h / 2}};
        case 4:
            // The order runs down the left column, then down the right one.
            return {{0, 0, w / 2, h / 2},
                    {0, h / 2, w / 2, h / 2},
                    {w / 2, 0, w / 2, h / 2},
                    {w / 2, h / 2, w / 2, h / 2}};
        default:
            return {};
    }
}

PhotoCollageRenderer::ImagePtr PhotoCollageRenderer::mergePhotos(gfx::Size size,
                                                                 const std::vector<ImagePtr>& images) {
    auto rects = rectangles(images.size(), size);
    if (rects.empty()) return nullptr;
    for (const auto& image : images)
        if (!image) return nullptr;
    gfx::BitmapContext context(gfx::Size(std::trunc(size.width), std::trunc(size.height)),
                               collageScale.load(), false);
    if (!context.isValid()) return nullptr;
    context.setBlendMode(gfx::BlendMode::copy);
    // Each picture replaces what lies under it; the clip keeps a rectangle reaching outside the bitmap (or
    // into the next one) from copying its transparent surroundings over its neighbours.
    for (std::size_t i = 0; i < images.size(); ++i) {
        context.save();
        // A negative origin is moved to 0 and the width shortened by the same amount: x -150 with
        // width 300 becomes x 0 with width 150.
        context.clipToRect(gfx::Rect(std::max(0.0, rects[i].origin.x), rects[i].origin.y,
                                     rects[i].size.width + std::min(0.0, rects[i].origin.x),
                                     rects[i].size.height));
        context.drawImage(*images[i], rects[i]);
        context.restore();
    }
    return context.makeImage();
}

PhotoCollageRenderer::ImagePtr PhotoCollageRenderer::renderPhotoCollageOfImages(
    const std::vector<ImagePtr>& images, gfx::Size size) {
    if (images.empty()) return nullptr;
    if (images.size() == 1) return images.front();
    // Pictures after the fourth are cut off here because rectangles() returns nothing for larger
    // counts, which would make the merge fail.
    std::vector<ImagePtr> used(images.begin(), images.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min<std::size_t>(images.size(), 4)));
    return mergePhotos(size, used);
}

}  // namespace murvel
