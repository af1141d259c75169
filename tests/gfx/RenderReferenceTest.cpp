// Draws a small scene headless and compares it with the committed reference picture.
// MURVEL_UPDATE_REFERENCES=1 writes the reference anew (look at it before committing it).
#include "base/BuiltResources.h"
#include "gfx/Context.h"
#include "gfx/ImageComparison.h"
#include "gfx/ImageEffects.h"
#include "gfx/TextLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numbers>

using namespace gfx;

namespace {

// Sixteen squares of 4 x 4 pixels in two colours; the hard edges make wrong scaling or blurring
// easy to notice in the scene.
std::shared_ptr<Image> checkerboard() {
    BitmapContext context(Size{16, 16}, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            context.setFillColor((x + y) % 2 ? Color::fromRGB255(255, 196, 0)
                                             : Color::fromRGB255(40, 40, 60));
            context.fillRect(Rect{x * 4.0, y * 4.0, 4, 4});
        }
    return context.makeImage();
}

// Puts gradients, shadow, clip, text, dashes and blur into one picture, so a change in any of them
// can show up in a single comparison.
std::shared_ptr<Image> renderScene() {
    BitmapContext context(Size{160, 100}, 2);
    context.drawLinearGradient(
        Gradient{{Color::fromRGB255(236, 242, 250), Color::fromRGB255(180, 200, 230)}, {}}, Point{0, 0},
        Point{0, 100});

    // A card with a soft shadow and a clipped picture in its corner.
    context.save();
    // The shadow stays in force for later drawing, so save and restore confine it to the card. The
    // clip below is confined in the same way.
    context.setShadow(Size{0, 3}, 6, Color::black().withAlpha(0.35));
    context.setFillColor(Color::white());
    context.fillPath(Path::roundedRect(Rect{10, 10, 90, 60}, 8));
    context.restore();
    context.save();
    context.clipToPath(Path::roundedRect(Rect{10, 10, 90, 60}, 8));
    context.drawImage(*checkerboard(), Rect{10, 10, 32, 32});
    context.restore();

    TextLayout title("Murvel", Font("ProximaNova-Bold", 16), Color::fromRGB255(30, 40, 70));
    title.draw(context, Point{48, 14});
    TextLayout caption("Archive", Font("ProximaNova-Regular", 11), Color::fromRGB255(90, 100, 120));
    caption.draw(context, Point{48, 36});

    // A dashed ring around a radial dot, and a blurred copy of the picture.
    context.drawRadialGradient(
        Gradient{{Color::fromRGB255(255, 90, 80), Color::fromRGB255(255, 90, 80).withAlpha(0)}, {}},
        Point{130, 35}, 0, Point{130, 35}, 18, false);
    context.setStrokeColor(Color::fromRGB255(40, 90, 200));
    context.setLineWidth(2);
    context.setLineDash(0, {4, 3});
    context.arc(Point{130, 35}, 20, 0, 2 * std::numbers::pi, true);
    context.strokePath();
    auto blurred = ImageEffects::applyBlur(*checkerboard(), 2, Color::white().withAlpha(0.3), 1.5);
    context.drawImage(*blurred, Rect{112, 66, 28, 28});
    return context.makeImage();
}

}  // namespace

TEST(RenderReferenceTest, SceneMatchesTheReference) {
    auto scene = renderScene();
    ASSERT_TRUE(scene);
    std::filesystem::path reference =
        base::builtResourcesDirectory().parent_path() / "tests/gfx/reference/scene.png";
    std::filesystem::path output = std::filesystem::temp_directory_path() / "murvel-gfx-scene.png";
    // Written before the comparison, so a failed run leaves the new picture behind to look at.
    ASSERT_TRUE(scene->writePng(output));
    const char* update = std::getenv("MURVEL_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        // With the variable set, the comparison below reads the file just written.
        ASSERT_TRUE(scene->writePng(reference));
    }

    auto expected = Image::fromFile(reference);
    ASSERT_TRUE(expected) << "missing " << reference;
    // The scene has scale 2. Seen at scale 1 it measures 320 x 200, one point for each pixel, like
    // a plain picture file.
    auto result = ImageComparison::compare(*scene->withScale(1), *expected, 40);
    EXPECT_TRUE(result.sameSize);
    // Of the 64000 pixels, 320 may differ.
    EXPECT_LE(result.differingFraction, 0.005) << result.description() << "; the new picture is " << output;
}

TEST(RenderReferenceTest, ComparisonSeesRealDifferences) {
    auto scene = renderScene();
    BitmapContext changed(Size{160, 100}, 2);
    // Drawn at its own size and scale, so the copy matches the scene and only the red square
    // painted next can differ.
    changed.drawImage(*scene, Rect{0, 0, 160, 100});
    changed.setFillColor(Color(1, 0, 0));
    changed.fillRect(Rect{0, 0, 20, 20});
    auto r = ImageComparison::compare(*changed.makeImage(), *scene, 40);
    EXPECT_TRUE(r.sameSize);
    // The square covers 20 x 20 of 160 x 100 points, which is 0.025. In pixels both areas are four
    // times as large, so the fraction is the same.
    EXPECT_NEAR(r.differingFraction, 400.0 / 16000, 0.005);
    // Pictures of different size do not match, even when every pixel would be allowed to differ.
    EXPECT_FALSE(ImageComparison::matches(*scene, *checkerboard(), 40, 1));
}
