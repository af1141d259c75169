// Blur presets, snapshots, resizing, aspect-fill placement and data-URL attachments.
#include <gtest/gtest.h>

#include <cairo.h>

#include "UiFixture.h"
#include "base/Crypto.h"
#include "base/Log.h"
#include "gfx/Context.h"
#include "ui/DataURLAttachment.h"
#include "ui/ImageAspectFill.h"
#include "ui/UIImageEffects.h"
#include "views/Screen.h"
#include "views/View.h"

namespace murvel {
namespace {

// The size is in points, so the image has size times scale pixels; at the default scale of 1 both
// counts are the same and pixelAt can be read in points.
std::shared_ptr<gfx::Image> solid(gfx::Size size, gfx::Color color, double scale = 1) {
    gfx::BitmapContext bitmap(size, scale);
    bitmap.setFillColor(color);
    bitmap.fillRect({0, 0, size.width, size.height});
    return bitmap.makeImage();
}

// Left half black, right half white.
std::shared_ptr<gfx::Image> halves(int width, int height) {
    // The halves are computed in floating point. With the even widths used here the edge falls
    // between two pixels, so an unblurred image has no grey column.
    gfx::BitmapContext bitmap({double(width), double(height)});
    bitmap.setFillColor(gfx::Color::black());
    bitmap.fillRect({0, 0, width / 2.0, double(height)});
    bitmap.setFillColor(gfx::Color::white());
    bitmap.fillRect({width / 2.0, 0, width / 2.0, double(height)});
    return bitmap.makeImage();
}

// The default tolerance of 0.02 is about five steps of an 8-bit channel, room for rounding in
// blending; a tolerance of 0 demands exact values.
void expectColor(const gfx::Color& c, double r, double g, double b, double a, double tolerance = 0.02) {
    EXPECT_NEAR(c.red, r, tolerance);
    EXPECT_NEAR(c.green, g, tolerance);
    EXPECT_NEAR(c.blue, b, tolerance);
    EXPECT_NEAR(c.alpha, a, tolerance);
}

class ImageEffectsTest : public test::UiTest {};

TEST_F(ImageEffectsTest, EmptyImageIsRefusedWithTheSizeMessage) {
    cairo_surface_t* empty = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    auto image = std::make_shared<gfx::Image>(empty);
    // This gives up only the test's own reference, so the image has to hold one itself for the
    // calls below.
    cairo_surface_destroy(empty);
    base::Log::Capture log;
    EXPECT_EQ(UIImageEffects::imageByApplyingBlurToImage(image, 10, std::nullopt, 1, nullptr), nullptr);
    EXPECT_EQ(UIImageEffects::imageByApplyingLightEffectToImage(nullptr), nullptr);
    EXPECT_TRUE(log.contains("*** error: invalid size: (0.00 x 0.00). Both dimensions must be >= 1: "));
}

// Radius 0, no tint, saturation 1 and no mask leave nothing to do, yet the caller still gets a new
// image and not the one passed in.
TEST_F(ImageEffectsTest, NoBlurNoSaturationNoTintCopiesTheImage) {
    auto image = halves(40, 20);
    auto copy = UIImageEffects::imageByApplyingBlurToImage(image, 0, std::nullopt, 1, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, image);
    EXPECT_EQ(copy->size(), image->size());
    expectColor(copy->pixelAt(0, 10), 0, 0, 0, 1, 0);
    expectColor(copy->pixelAt(39, 10), 1, 1, 1, 1, 0);
}

TEST_F(ImageEffectsTest, BlurSpreadsTheEdgeAndKeepsScale) {
    // Changing the scale keeps the 80 x 20 pixels but makes them 40 x 10 points. pixelAt counts
    // pixels, so the edge is still at x = 40, where an unblurred image would read 1, and 0 at x =
    // 35.
    auto image = halves(80, 20)->withScale(2);
    auto blurred = UIImageEffects::imageByApplyingBlurToImage(image, 5, std::nullopt, 1, nullptr);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->scale(), 2);
    double mid = blurred->pixelAt(40, 10).red;
    EXPECT_GT(mid, 0.3);
    EXPECT_LT(mid, 0.7);
    EXPECT_GT(blurred->pixelAt(35, 10).red, 0.05);  // the black side brightened near the edge
}

TEST_F(ImageEffectsTest, TintPresetUsesTheColourAtSixTenthsAndInvertsSaturation) {
    // A grey picture has no saturation to invert: what shows is the red tint at 0.6 over mid grey.
    auto image = solid({20, 20}, gfx::Color::gray());
    auto tinted = UIImageEffects::imageByApplyingTintEffectWithColor(gfx::Color(1, 0, 0, 1), image);
    ASSERT_TRUE(tinted);
    expectColor(tinted->pixelAt(10, 10), 0.6 + 0.4 * 0.5, 0.4 * 0.5, 0.4 * 0.5, 1);
    // Inverted saturation turns pure green magenta-ish: green drops below the others.
    auto green = UIImageEffects::imageByApplyingBlurToImage(solid({20, 20}, gfx::Color(0, 1, 0, 1)), 0,
                                                            std::nullopt, -1, nullptr);
    gfx::Color c = green->pixelAt(10, 10);
    // Only the order of the channels is compared, so the test does not depend on the luminance
    // weights used for saturation.
    EXPECT_LT(c.green, c.red);
    EXPECT_LT(c.green, c.blue);
}

TEST_F(ImageEffectsTest, MaskLimitsTheEffectToItsOpaquePart) {
    auto image = solid({20, 10}, gfx::Color::white());
    gfx::BitmapContext maskBitmap({20, 10});
    // The opaque part of the mask is black on purpose: the tint lands there, so coverage comes
    // from alpha and not from brightness. The samples at 2 and 17 stay well away from the mask's
    // edge at 10.
    maskBitmap.setFillColor(gfx::Color::black());
    maskBitmap.fillRect({0, 0, 10, 10});
    auto out = UIImageEffects::imageByApplyingBlurToImage(image, 0, gfx::Color(0, 0, 1, 1), 1,
                                                          maskBitmap.makeImage());
    ASSERT_TRUE(out);
    expectColor(out->pixelAt(2, 5), 0, 0, 1, 1);
    expectColor(out->pixelAt(17, 5), 1, 1, 1, 1);
}

TEST_F(ImageEffectsTest, ProportionalResize) {
    views::Screen::main().setScale(1);
    struct Case {
        gfx::Size from, expected;
    } cases[] = {
        {{400, 200}, {100, 50}}, {{150, 300}, {50, 100}}, {{50, 50}, {100, 100}}, {{301, 200}, {100, 66}}};
    // The smaller of the two side ratios wins, and small images are enlarged too. For 301 x 200 it
    // is 100 / 301, which gives a height of 66.4 and an expected 66.
    for (auto& c : cases) {
        auto out = UIImageEffects::proportionallyResizeImage(solid(c.from, gfx::Color::black()), {100, 100});
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), c.expected) << c.from.width << "x" << c.from.height;
    }
    // The main screen is shared by the tests, so the scale of 1 must not stay behind; the snapshot
    // test reads pixel 80 of a 30-point view, which needs 3 pixels to the point.
    views::Screen::main().setScale(3);
}

TEST_F(ImageEffectsTest, SnapshotsAtTheScreenScale) {
    auto view = views::View::create({10, 10, 30, 20});
    view->setBackgroundColor(gfx::Color(1, 0, 0, 1));
    auto child = views::View::create({0, 0, 15, 20});
    child->setBackgroundColor(gfx::Color(0, 0, 1, 1));
    view->addSubview(child);
    auto whole = UIImageEffects::takeSnapshotOfView(*view);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (gfx::Size{30, 20}));
    EXPECT_EQ(whole->scale(), views::Screen::main().scale());
    // At scale 3 the child covers pixels 0 to 44 and the whole view 90, so x = 3 hits the child
    // and x = 80 the bare background. The view's origin of (10, 10) does not shift the picture.
    expectColor(whole->pixelAt(3, 3), 0, 0, 1, 1);
    expectColor(whole->pixelAt(80, 3), 1, 0, 0, 1);
    // The layer alone draws neither background nor sublayers.
    auto own = UIImageEffects::takeSnapshotOfViewLayer(*view);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pixelAt(3, 3).alpha, 0);
    // A view created without a frame gives null, not an empty image.
    EXPECT_EQ(UIImageEffects::takeSnapshotOfViewRender(*views::View::create()), nullptr);
}

TEST_F(ImageEffectsTest, AspectFillPlacement) {
    using O = gfx::ImageOrientation;
    struct Case {
        gfx::Size image;
        O orientation;
        gfx::Rect expected;
    } cases[] = {
        {{300, 200}, O::up, {-43, 0, 150, 100}},  // -42.5 rounds away from zero
        {{200, 300}, O::up, {0, -43, 100, 150}},       {{100, 100}, O::up, {0, 0, 100, 100}},
        {{300, 200}, O::down, {-8, 0, 150, 100}},  // (1 + b) / 2 = 0.15 of the excess
        {{300, 200}, O::upMirrored, {0, 0, 150, 100}}, {{300, 200}, O::left, {0, 0, 100, 150}},
    };
    for (auto& c : cases) {
        // The larger side ratio fills the box: 300 x 200 is scaled by 0.5 to 150 x 100, 50 too
        // wide. With -0.7 an upright image moves left by 0.85 of that excess, 42.5, and a down one
        // by 0.15, 7.5. The mirrored and left cases stay at 0, and left swaps the sides first.
        auto p = ImageAspectFill::placement(c.image, c.orientation, 0, 0, 100, 100, -0.7);
        EXPECT_EQ(p.rect, c.expected) << int(c.orientation) << " " << c.image.width;
    }
    auto down = ImageAspectFill::placement({300, 200}, O::down, 0, 0, 100, 100, -0.7);
    // One point alone would also fit a plain shift by 100; the second shows that y runs backwards,
    // as 100 - y.
    EXPECT_EQ(down.transform.apply(gfx::Point{0, 0}), (gfx::Point{0, 100}));
    EXPECT_EQ(down.transform.apply(gfx::Point{0, 10}), (gfx::Point{0, 90}));

    // Drawn: the left part of the kept image is cut by 43 points.
    gfx::BitmapContext bitmap({100, 100});
    // The samples lie two pixels either side of the edge. A centred crop would cut only 25 points
    // and put the edge at 50, leaving x = 34 black.
    drawImageAspectFillInContext(bitmap, *halves(300, 200), 0, 0, 100, 100, -0.7);
    auto out = bitmap.makeImage();
    expectColor(out->pixelAt(30, 50), 0, 0, 0, 1);  // black until 75 - 43 = 32
    expectColor(out->pixelAt(34, 50), 1, 1, 1, 1);
}

TEST_F(ImageEffectsTest, DataURLAttachments) {
    auto png = solid({4, 3}, gfx::Color::black())->pngData();
    ASSERT_TRUE(png);
    // The length is passed explicitly because PNG data contains zero bytes.
    std::string b64 =
        base::Crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    auto attach = [](const std::string& text) {
        auto url = net::URL::parse(text);
        // An unparsable URL fails here, so a null result expected below comes from the attachment
        // code. ASSERT_TRUE cannot be used, since it returns nothing and this lambda returns a
        // value.
        EXPECT_TRUE(url) << text;
        return url ? DataURLAttachment::textAttachmentFromData(*url) : nullptr;
    };
    auto good = attach("data:image/png;base64," + b64);
    ASSERT_TRUE(good);
    ASSERT_TRUE(good->image);
    EXPECT_EQ(good->image->size(), (gfx::Size{4, 3}));
    // The payload is the same valid PNG as above, so the media type alone causes the refusal; two
    // lines down it is the scheme.
    EXPECT_EQ(attach("data:text/html;base64," + b64), nullptr);
    EXPECT_EQ(attach("data:" + b64), nullptr);  // no ";": plain text
    EXPECT_EQ(attach("https://example.com/image/png;base64," + b64), nullptr);
    EXPECT_EQ(attach("data:image/png;base64,@@@@"), nullptr);  // strict decoding fails
    // Without base64 the text after the comma is taken as it stands. A non-null attachment
    // therefore does not promise a picture, and callers have to check its image as well.
    auto notImage = attach("data:image/png;raw,hello");
    ASSERT_TRUE(notImage);  // data that is no image: an empty attachment
    EXPECT_EQ(notImage->image, nullptr);
}

}  // namespace
}  // namespace murvel
