/*
 * Makes changed copies of images: blurred, saturated and tinted ones, pictures of views, and
 * versions scaled to fit a box. The presets only choose radius, tint and saturation for
 * imageByApplyingBlurToImage, which works on an upright copy and so leaves the caller's pixels
 * alone. There the blur comes first, then the saturation, then the tint, with paintMasked limiting
 * what is painted when a mask is given. The snapshot functions differ just in the two flags they
 * hand to pictureOf.
 */
#include "ui/UIImageEffects.h"

#include <cairo.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/Log.h"
#include "gfx/BoxBlur.h"
#include "gfx/Context.h"
#include "gfx/ImageEffects.h"
#include "ui/Theme.h"
#include "views/Layer.h"
#include "views/Renderer.h"
#include "views/Screen.h"
#include "views/View.h"

namespace murvel {

namespace {

// Accepts null because the size check logs missing images through it too. snprintf cuts the text
// to fit the buffer, so huge sizes shorten the message and cannot overrun it.
std::string describe(const gfx::Image* image) {
    if (!image) return "(null)";
    char text[96];
    std::snprintf(text, sizeof text, "<Image %.0f x %.0f @%gx>", image->size().width, image->size().height,
                  image->scale());
    return text;
}

// A writable upright copy of `image` at its own scale.
std::shared_ptr<gfx::Image> uprightCopy(const gfx::Image& image) {
    auto upright = image.normalized();
    if (!upright) return nullptr;
    auto copy = gfx::Image::create(upright->pixelWidth(), upright->pixelHeight(), upright->scale());
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy->surface());
    cairo_set_source_surface(cr, upright->surface(), 0, 0);
    // SOURCE replaces the destination pixels, alpha included, where the default operator would
    // blend with what the new surface holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pending drawing has to reach the pixel memory, since the blur works on those bytes directly
    // and not through cairo.
    cairo_surface_flush(copy->surface());
    return copy;
}

// Paints with `paint` onto `target`, limited to the opaque parts of `mask` (stretched over the whole image)
// when there is one.
template <class Paint>
void paintMasked(const gfx::Image& target, const gfx::Image* mask, Paint paint) {
    cairo_t* cr = cairo_create(target.surface());
    if (mask) {
        // The drawing is collected in a group and becomes the source for the mask, so a
        // half-opaque mask pixel lets half of it through.
        cairo_push_group(cr);
        paint(cr);
        cairo_pop_group_to_source(cr);
        auto upright = mask->normalized();
        // cairo ties a source to the coordinates in force when it is set, so scaling after the pop
        // stretches the mask alone. A 100 pixel wide mask on a 300 pixel wide target is scaled by
        // 3.
        cairo_scale(cr, double(target.pixelWidth()) / upright->pixelWidth(),
                    double(target.pixelHeight()) / upright->pixelHeight());
        cairo_mask_surface(cr, upright->surface(), 0, 0);
    } else {
        paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target.surface());
}

// pictureOf()'s flags, by name.
constexpr bool LayoutFirst = true, AsLaidOut = false;
constexpr bool OwnContentOnly = true, WithSubviews = false;

std::shared_ptr<gfx::Image> pictureOf(views::View& view, bool layoutFirst, bool ownContentOnly) {
    // Read before any layout, so the picture keeps this size even if layoutIfNeeded changes the
    // frame.
    gfx::Size size = view.frame().size;
    gfx::BitmapContext bitmap(size, views::Screen::main().scale(), false);
    if (size.isEmpty() || !bitmap.isValid()) return nullptr;
    if (layoutFirst) view.layoutIfNeeded();
    if (ownContentOnly) {
        view.layer()->drawInContext(bitmap);
    } else {
        views::Renderer::render(*view.layer(), bitmap);
    }
    return bitmap.makeImage();
}

}  // namespace

std::shared_ptr<gfx::Image> UIImageEffects::imageByApplyingLightEffectToImage(
    const std::shared_ptr<gfx::Image>& image) {
    return imageByApplyingBlurToImage(image, 60, gfx::Color::white().withAlpha(0.3), 1.8, nullptr);
}

std::shared_ptr<gfx::Image> UIImageEffects::imageByApplyingExtraLightEffectToImage(
    const std::shared_ptr<gfx::Image>& image) {
    return imageByApplyingBlurToImage(image, 40, Theme::color(ColorRole::blurExtraLightTint, 0.82), 1.8,
                                      nullptr);
}

std::shared_ptr<gfx::Image> UIImageEffects::imageByApplyingDarkEffectToImage(
    const std::shared_ptr<gfx::Image>& image) {
    return imageByApplyingBlurToImage(image, 40, Theme::color(ColorRole::blurDarkTint, 0.73), 1.8, nullptr);
}

std::shared_ptr<gfx::Image> UIImageEffects::imageByApplyingTintEffectWithColor(
    const gfx::Color& color, const std::shared_ptr<gfx::Image>& image) {
    // The factor -1.0 differs from 1 by 2, so the saturation step runs here as well.
    return imageByApplyingBlurToImage(image, 20, color.withAlpha(0.6), -1.0, nullptr);
}

std::shared_ptr<gfx::Image> UIImageEffects::imageByApplyingBlurToImage(
    const std::shared_ptr<gfx::Image>& image, double radius, std::optional<gfx::Color> tintColor,
    double saturationDeltaFactor, const std::shared_ptr<gfx::Image>& maskImage) {
    // A missing image counts as 0 x 0 and takes the same error path as one that is too small.
    gfx::Size size = image ? image->size() : gfx::Size{};
    if (size.width < 1 || size.height < 1) {
        base::Log::error("*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %s",
                         size.width, size.height, describe(image.get()).c_str());
        return nullptr;
    }
    auto output = uprightCopy(*image);
    if (!output) {
        base::Log::error("*** error: vImageBuffer_InitWithCGImage returned error code %zi for inputImage: %s",
                         std::size_t{1}, describe(image.get()).c_str());
        return nullptr;
    }
    // A zero or negative radius skips the blur, and a factor of 1 skips the saturation. With both
    // skipped and no tint, the result is a plain upright copy.
    bool blurs = radius > FLT_EPSILON;
    bool saturates = std::fabs(saturationDeltaFactor - 1.0) > FLT_EPSILON;
    if (blurs || saturates) {
        // With a mask the effect is built in a second copy, because the output must keep its sharp
        // pixels where the mask is clear. Without one both pointers name the same image and it is
        // changed in place.
        auto effect = maskImage ? uprightCopy(*output) : output;
        if (!effect) return nullptr;
        cairo_surface_t* surface = effect->surface();
        cairo_surface_flush(surface);
        std::uint8_t* pixels = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        int width = effect->pixelWidth(), height = effect->pixelHeight();
        // The radius is in points and the buffer in pixels: 20 points at scale 2 blur over a
        // radius of 40 pixels.
        if (blurs) gfx::BoxBlur::blur(pixels, width, height, stride, 4, radius * effect->scale());
        if (saturates) gfx::ImageEffects::saturate(pixels, width, height, stride, saturationDeltaFactor);
        // Tells cairo that the bytes changed behind its back; it could otherwise draw from stale
        // content below.
        cairo_surface_mark_dirty(surface);
        if (maskImage) {
            paintMasked(*output, maskImage.get(), [&](cairo_t* cr) {
                cairo_set_source_surface(cr, surface, 0, 0);
                cairo_paint(cr);
            });
        }
    }
    // Painted over the finished effect, so an alpha of 0.3 leaves 70 percent of the picture
    // showing through.
    if (tintColor) {
        paintMasked(*output, maskImage.get(), [&](cairo_t* cr) {
            cairo_set_source_rgba(cr, tintColor->red, tintColor->green, tintColor->blue, tintColor->alpha);
            cairo_paint(cr);
        });
    }
    return output;
}

std::shared_ptr<gfx::Image> UIImageEffects::takeSnapshotOfView(views::View& view) {
    return pictureOf(view, LayoutFirst, WithSubviews);
}

std::shared_ptr<gfx::Image> UIImageEffects::takeSnapshotOfViewRender(views::View& view) {
    return pictureOf(view, AsLaidOut, WithSubviews);
}

std::shared_ptr<gfx::Image> UIImageEffects::takeSnapshotOfViewLayer(views::View& view) {
    return pictureOf(view, AsLaidOut, OwnContentOnly);
}

std::shared_ptr<gfx::Image> UIImageEffects::proportionallyResizeImage(
    const std::shared_ptr<gfx::Image>& image, gfx::Size size, bool opaque) {
    if (!image || size.width <= 0 || size.height <= 0) return nullptr;
    gfx::Size from = image->size();
    if (from.width <= 0 || from.height <= 0) return nullptr;
    // The larger ratio belongs to the tighter side, and dividing both sides by it makes the whole
    // image fit. For 400 x 300 into 100 x 100 the ratios are 4 and 3, giving 100 x 75.
    double wf = from.width / size.width, hf = from.height / size.height;
    double factor = wf > hf ? wf : hf;
    gfx::Size target{std::floor(from.width / factor), std::floor(from.height / factor)};
    gfx::BitmapContext bitmap(target, views::Screen::main().scale(), opaque);
    if (!bitmap.isValid()) return nullptr;
    bitmap.drawImage(*image, gfx::Rect{0, 0, target.width, target.height});
    return bitmap.makeImage();
}

}  // namespace murvel
