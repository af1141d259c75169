// Thumbnails straight from encoded data (bounded, or filling a square), and image masks: grey samples that
// let an image through where they are black and hide it where they are white, stretched over the image
// without interpolation.
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageMask.h"

#include <gtest/gtest.h>

#include <utility>

using namespace gfx;

namespace {

std::shared_ptr<Image> solid(int w, int h, const Color& color) {
    BitmapContext context(Size{static_cast<double>(w), static_cast<double>(h)}, 1);
    context.setFillColor(color);
    context.fillRect(Rect{0, 0, static_cast<double>(w), static_cast<double>(h)});
    return context.makeImage();
}

TEST(ImageMaskTest, ThumbnailFromDataBoundsTheLargerSideForEveryFormat) {
    auto picture = solid(400, 100, Color(0.2, 0.6, 0.9));
    auto jpeg = picture->jpegData(0.9).value();
    auto png = picture->pngData().value();
    for (const auto* bytes : {&jpeg, &png}) {
        auto thumb = Image::thumbnailFromData(*bytes, 48);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), 48);
        EXPECT_EQ(thumb->pixelHeight(), 12);
        EXPECT_EQ(thumb->scale(), 1);
        EXPECT_NEAR(thumb->pixelAt(24, 6).blue, 0.9, 0.05);
    }
    // A JPEG that the decoder's own scaling brings within the bound and near it comes as decoded (a quarter
    // of 400 for at most 110: no resampled copy); one it cannot is resampled to the bound.
    for (auto [bound, width] : {std::pair{110, 100}, std::pair{100, 100}, std::pair{140, 140}}) {
        auto thumb = Image::thumbnailFromData(jpeg, bound);
        ASSERT_TRUE(thumb) << bound;
        EXPECT_EQ(thumb->pixelWidth(), width) << bound;
        EXPECT_NEAR(thumb->pixelAt(width / 2, 5).blue, 0.9, 0.05) << bound;
    }
    // Never enlarged; nothing for data that is no picture or a size that is not positive.
    EXPECT_EQ(Image::thumbnailFromData(jpeg, 1000)->pixelWidth(), 400);
    const std::uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(Image::thumbnailFromData(junk, 48));
    EXPECT_FALSE(Image::thumbnailFromData(jpeg, 0));
}

TEST(ImageMaskTest, FillingFromDataKeepsTheShorterSideJustLargeEnough) {
    // A 400 x 100 picture wanted for a square of `side` pixels: the shorter side becomes `side`, the aspect
    // stays, and it is never enlarged; a 100 x 400 one the same way turned.
    auto wide = solid(400, 100, Color(0.2, 0.6, 0.9));
    auto tall = solid(100, 400, Color(0.2, 0.6, 0.9));
    for (const auto& picture : {wide, tall}) {
        bool across = picture->pixelWidth() > picture->pixelHeight();
        for (const auto& bytes : {picture->jpegData(0.9).value(), picture->pngData().value()}) {
            for (auto [side, shorter] :
                 {std::pair{30, 30}, std::pair{60, 60}, std::pair{100, 100}, std::pair{300, 100}}) {
                auto filled = Image::fillingFromData(bytes, side);
                ASSERT_TRUE(filled) << side;
                int small = across ? filled->pixelHeight() : filled->pixelWidth();
                int large = across ? filled->pixelWidth() : filled->pixelHeight();
                EXPECT_EQ(small, shorter) << side;
                EXPECT_EQ(large, 4 * shorter) << side;
                EXPECT_EQ(filled->scale(), 1);
                EXPECT_NEAR(filled->pixelAt(filled->pixelWidth() / 2, filled->pixelHeight() / 2).blue, 0.9,
                            0.05);
            }
        }
    }
    const std::uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(Image::fillingFromData(junk, 48));
    EXPECT_FALSE(Image::fillingFromData(wide->jpegData(0.9).value(), 0));
}

TEST(ImageMaskTest, BlackLetsThroughWhiteHidesAndTheMaskStretchesOverTheImage) {
    // A 2 x 2 mask: black, white on the first row; mid grey, transparent (blocks) on the second.
    BitmapContext context(Size{2, 2}, 1);
    context.setFillColor(Color::black());
    context.fillRect(Rect{0, 0, 1, 1});
    context.setFillColor(Color::white());
    context.fillRect(Rect{1, 0, 1, 1});
    context.setFillColor(Color::fromWhite(0.5));
    context.fillRect(Rect{0, 1, 1, 1});
    auto mask = ImageMask::fromImage(*context.makeImage());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width(), 2);
    EXPECT_EQ(mask->sampleAt(0, 0), 0);
    EXPECT_EQ(mask->sampleAt(1, 0), 255);
    EXPECT_NEAR(mask->sampleAt(0, 1), 128, 1);
    EXPECT_EQ(mask->sampleAt(1, 1), 255);
    EXPECT_EQ(mask->sampleAt(5, 5), 255);

    auto red = solid(8, 8, Color(1, 0, 0))->withScale(2);
    auto masked = mask->apply(*red);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->pixelWidth(), 8);
    EXPECT_EQ(masked->scale(), 2);
    EXPECT_NEAR(masked->pixelAt(1, 1).alpha, 1, 0.01);    // under black
    EXPECT_EQ(masked->pixelAt(6, 1).alpha, 0);            // under white
    EXPECT_NEAR(masked->pixelAt(1, 6).alpha, 0.5, 0.02);  // under grey
    EXPECT_NEAR(masked->pixelAt(1, 6).red, 1, 0.02);      // the colour itself is kept
    EXPECT_EQ(masked->pixelAt(6, 6).alpha, 0);            // under transparent
}

}  // namespace
