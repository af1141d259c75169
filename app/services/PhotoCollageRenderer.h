// Up to four pictures drawn into one: the cover of a listening session made from its tracks' album covers.
// No state; each picture is scaled to fill its rectangle exactly, in copy blend mode.
#pragma once

#include <memory>
#include <vector>

#include "gfx/Geometry.h"

namespace gfx {
class Image;
}

namespace murvel {

class PhotoCollageRenderer {
public:
    using ImagePtr = std::shared_ptr<gfx::Image>;

    // None for no pictures; one picture itself, unscaled; else the merge of the first two, three or four.
    static ImagePtr renderPhotoCollageOfImages(const std::vector<ImagePtr>& images, gfx::Size size);
    // Nothing when any picture is missing. The size is cut to whole points; the bitmap is at `scale`.
    static ImagePtr mergePhotos(gfx::Size size, const std::vector<ImagePtr>& images);

    // The rectangles of a merge of `count` (2 to 4) pictures, from the top-left corner.
    static std::vector<gfx::Rect> rectangles(std::size_t count, gfx::Size size);

    // The screen scale of the bitmaps (3 on the phone this draws for).
    static void setScale(double scale);
};

}  // namespace murvel
