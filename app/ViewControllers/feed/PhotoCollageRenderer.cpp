/*
 * Builds one bitmap from several pictures by giving each a rectangle and letting a shared helper
 * paint them in list order. The entry point picks a layout by the number of pictures; the merge
 * overloads only work out rectangles from the floored size, and the helper floors again so canvas
 * and rectangles agree. A failure at any stage comes back as a null pointer.
 */
#include "ViewControllers/feed/PhotoCollageRenderer.h"

#include <cmath>
#include <utility>

#include "gfx/Context.h"
#include "gfx/Image.h"
#include "views/Screen.h"

namespace murvel {

namespace {

using Placed = std::vector<std::pair<PhotoCollageRenderer::ImagePtr, gfx::Rect>>;

PhotoCollageRenderer::ImagePtr draw(gfx::Size size, const Placed& pictures) {
    // Checked for the whole list before a context is made, because the drawing loop below
    // dereferences each pointer.
    for (const auto& [picture, rect] : pictures) {
        if (!picture) return nullptr;
    }
    gfx::Size whole{std::floor(size.width), std::floor(size.height)};
    gfx::BitmapContext context(whole, views::Screen::main().scale(), false);
    if (!context.isValid()) return nullptr;
    context.setBlendMode(gfx::BlendMode::copy);
    for (const auto& [picture, rect] : pictures) context.drawImage(*picture, rect);
    return context.makeImage();
}

}  // namespace

PhotoCollageRenderer::ImagePtr PhotoCollageRenderer::renderPhotoCollageOfImages(const std::vector<ImagePtr>& images,
                                                                                gfx::Size size) {
    switch (images.size()) {
        case 0:
            return nullptr;
        // The size is not applied here: the caller gets the same shared image, unscaled, or null
        // if that entry is null.
        case 1:
            return images[0];
        case 2:
            return mergePhotoAtSize(size, images[0], images[1]);
        case 3:
            return mergePhotoAtSize(size, images[0], images[1], images[2]);
        default:
            return mergePhotoAtSize(size, images[0], images[1], images[2], images[3]);
    }
}

PhotoCollageRenderer::ImagePtr PhotoCollageRenderer::mergePhotoAtSize(gfx::Size size, const ImagePtr& photo1,
                                                                      const ImagePtr& photo2) {
    double w = std::floor(size.width), h = std::floor(size.height);
    // Both rectangles are full width and the canvas edge crops them. At 100.6 by 80.9 the canvas
    // is 100 by 80: photo1 spans x -50 to 50 and shows its right half, photo2 spans 50 to 150 and
    // shows its left half.
    return draw(size, {{photo1, {-w / 2, 0, w, h}}, {photo2, {w / 2, 0, w, h}}});
}

PhotoCollageRenderer::ImagePtr PhotoCollageRenderer::mergePhotoAtSize(gfx::Size size, const ImagePtr& photo1,
                                                                      const ImagePtr& photo2, const ImagePtr& photo3) {
    double w = std::floor(size.width), h = std::floor(size.height);
    return draw(size, {{photo1, {-w / 2, 0, w, h}}, {photo2, {w / 2, 0, w / 2, h / 2}}, {photo3, {w / 2, h / 2, w / 2, h / 2}}});
}

PhotoCollageRenderer::ImagePtr PhotoCollageRenderer::mergePhotoAtSize(gfx::Size size, const ImagePtr& photo1,
                                                                      const ImagePtr& photo2, const ImagePtr& photo3,
                                                                      const ImagePtr& photo4) {
    double w = std::floor(size.width), h = std::floor(size.height);
    // Filled column by column, so photo2 shares its x with photo1, not its y.
    return draw(size, {{photo1, {0, 0, w / 2, h / 2}},
                       {photo2, {0, h / 2, w / 2, h / 2}},
                       {photo3, {w / 2, 0, w / 2, h / 2}},
                       {photo4, {w / 2, h / 2, w / 2, h / 2}}});
}

}  // namespace murvel
