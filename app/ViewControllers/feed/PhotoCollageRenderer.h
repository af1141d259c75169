// Draws up to four pictures into one: the cover of a listening session from its album covers.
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
    // None for no pictures; one picture as it is; two to four merged; more: the first four merged.
    static ImagePtr renderPhotoCollageOfImages(const std::vector<ImagePtr>& images, gfx::Size size);
    // None when any picture is missing. The size is cut to whole points; each picture fills its rectangle
    // exactly, replacing what lies under it (transparency included).
    static ImagePtr mergePhotoAtSize(gfx::Size size, const ImagePtr& photo1, const ImagePtr& photo2);
    static ImagePtr mergePhotoAtSize(gfx::Size size, const ImagePtr& photo1, const ImagePtr& photo2,
                                     const ImagePtr& photo3);
    static ImagePtr mergePhotoAtSize(gfx::Size size, const ImagePtr& photo1, const ImagePtr& photo2,
                                     const ImagePtr& photo3, const ImagePtr& photo4);
};

}  // namespace murvel
