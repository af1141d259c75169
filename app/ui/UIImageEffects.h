// The interface's image operations: the frosted-glass blur behind popups and message boxes (blur, saturation
// and tint), pictures of views for those backgrounds and for animations, and the proportional resize of
// images. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"

namespace views {
class View;
}

namespace murvel {

class UIImageEffects {
public:
    // Presets of the blur (no mask).
    static std::shared_ptr<gfx::Image> imageByApplyingLightEffectToImage(
        const std::shared_ptr<gfx::Image>& image);
    static std::shared_ptr<gfx::Image> imageByApplyingExtraLightEffectToImage(
        const std::shared_ptr<gfx::Image>& image);
    static std::shared_ptr<gfx::Image> imageByApplyingDarkEffectToImage(
        const std::shared_ptr<gfx::Image>& image);
    // Radius 20, the colour at alpha 0.6, saturation inverted.
    static std::shared_ptr<gfx::Image> imageByApplyingTintEffectWithColor(
        const gfx::Color& color, const std::shared_ptr<gfx::Image>& image);

    // A new image: blurred by `radius` points, its saturation multiplied by `saturationDeltaFactor`, then
    // filled with `tintColor`. With a mask, the effect shows only where the mask is opaque (over the
    // unblurred image). nullptr, with a message on the error output, for an image smaller than 1 x 1 or a
    // missing image or mask.
    static std::shared_ptr<gfx::Image> imageByApplyingBlurToImage(
        const std::shared_ptr<gfx::Image>& image, double radius, std::optional<gfx::Color> tintColor,
        double saturationDeltaFactor, const std::shared_ptr<gfx::Image>& maskImage);

    // Pictures of a view at its frame size and the screen's scale (nullptr for an empty view):
    // the whole hierarchy after pending layout; the layer tree as it is; the view's own drawing only.
    static std::shared_ptr<gfx::Image> takeSnapshotOfView(views::View& view);
    static std::shared_ptr<gfx::Image> takeSnapshotOfViewRender(views::View& view);
    static std::shared_ptr<gfx::Image> takeSnapshotOfViewLayer(views::View& view);

    // Scales the image to fit within `size`, keeping its proportions (whole points, rounded down); smaller
    // images are enlarged.
    static std::shared_ptr<gfx::Image> proportionallyResizeImage(const std::shared_ptr<gfx::Image>& image,
                                                                 gfx::Size size, bool opaque = true);
};

}  // namespace murvel
