#include "gfx/BoxBlur.h"
#include "gfx/Context.h"
#include "gfx/ImageEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace gfx;

TEST(ImageEffectsTest, BoxBlurApproximatesAGaussian) {
    // A bright square blurs into soft edges whose width matches sigma; the sum of the pixels is kept.
    const int n = 61;
    std::vector<std::uint8_t> big(n * n, 0);
    for (int y = 25; y < 36; ++y)
        for (int x = 25; x < 36; ++x) big[static_cast<size_t>(y) * n + x] = 255;
    long before = std::accumulate(big.begin(), big.end(), 0L);
    BoxBlur::blur(big.data(), n, n, n, 1, 3);
    long after = std::accumulate(big.begin(), big.end(), 0L);
    EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), before * 0.02);
    EXPECT_LT(big[30 * n + 30], 255);
    EXPECT_GT(big[30 * n + 30], 200);
    // About half way down at the square's edge, almost nothing three sigma beyond it.
    EXPECT_NEAR(big[30 * n + 35], 128, 40);
    EXPECT_LT(big[30 * n + 45], 10);
    // Symmetric.
    EXPECT_EQ(big[30 * n + 20], big[30 * n + 40]);
    EXPECT_EQ(big[20 * n + 30], big[40 * n + 30]);
    // A sigma under half a pixel leaves the pixels alone.
    std::vector<std::uint8_t> copy = big;
    BoxBlur::blur(copy.data(), n, n, n, 1, 0.2);
    EXPECT_EQ(copy, big);
}

TEST(ImageEffectsTest, BoxBlurTreatsRowsColumnsAndBothEndsAlike) {
    // Lines shorter and longer than the boxes: a line blurs the same as a row and as a column, a mirrored
    // line into the mirrored result, and a flat image stays flat even under the widest boxes.
    std::uint32_t seed = 7;
    auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
    for (int channels : {1, 4}) {
        for (int length : {1, 2, 3, 7, 40, 301}) {
            for (double sigma : {0.6, 2.0, 9.0, 30.0}) {
                SCOPED_TRACE(testing::Message()
                             << channels << " channels, " << length << " pixels, sigma " << sigma);
                std::vector<std::uint8_t> row(static_cast<size_t>(length * channels));
                for (auto& byte : row) byte = next();
                std::vector<std::uint8_t> column = row, mirrored(row.size());
                for (int i = 0; i < length; ++i)
                    for (int c = 0; c < channels; ++c)
                        mirrored[static_cast<size_t>((length - 1 - i) * channels + c)] =
                            row[static_cast<size_t>(i * channels + c)];
                BoxBlur::blur(row.data(), length, 1, length * channels, channels, sigma);
                BoxBlur::blur(column.data(), 1, length, channels, channels, sigma);
                BoxBlur::blur(mirrored.data(), length, 1, length * channels, channels, sigma);
                EXPECT_EQ(row, column);
                for (int i = 0; i < length; ++i)
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(mirrored[static_cast<size_t>((length - 1 - i) * channels + c)],
                                  row[static_cast<size_t>(i * channels + c)]);
            }
        }
    }
    for (int value : {0, 1, 127, 254, 255}) {
        std::vector<std::uint8_t> flat(3000, static_cast<std::uint8_t>(value));
        BoxBlur::blur(flat.data(), 3000, 1, 3000, 1, 512);
        EXPECT_EQ(flat, std::vector<std::uint8_t>(3000, static_cast<std::uint8_t>(value)));
    }
}

TEST(ImageEffectsTest, SaturationAndTint) {
    BitmapContext context(Size{20, 10}, 1);
    context.setFillColor(Color(1, 0.2, 0));
    context.fillRect(Rect{0, 0, 10, 10});  // the right half stays transparent
    auto image = context.makeImage();

    auto grey = ImageEffects::applyBlur(*image, 0, std::nullopt, 0);
    Color g = grey->pixelAt(2, 2);
    EXPECT_NEAR(g.red, g.green, 0.01);
    EXPECT_NEAR(g.green, g.blue, 0.01);
    EXPECT_NEAR(g.red, 0.2126 + 0.7152 * 0.2, 0.02);

    auto tinted = ImageEffects::applyBlur(*image, 0, Color(0, 0, 1, 0.5), 1);
    Color t = tinted->pixelAt(2, 2);
    EXPECT_NEAR(t.red, 0.5, 0.02);
    EXPECT_NEAR(t.blue, 0.5, 0.02);
    EXPECT_EQ(tinted->pixelAt(15, 5), Color::clear());  // no tint where the image is clear

    auto blurred = ImageEffects::applyBlur(*image->withScale(2), 1, std::nullopt, 1);
    EXPECT_EQ(blurred->scale(), 2);
    EXPECT_GT(blurred->pixelAt(11, 5).alpha, 0.1);  // spread over the edge
    EXPECT_LT(blurred->pixelAt(9, 5).alpha, 0.9);
}

TEST(ImageEffectsTest, AveragedDownAveragesWholeBlocks) {
    // 7 x 5 pixels at scale 2: columns 0-1 red, 2-3 blue, the rest half-transparent green.
    BitmapContext context(Size{3.5, 2.5}, 2);
    context.setFillColor(Color(1, 0, 0));
    context.fillRect(Rect{0, 0, 1, 2.5});
    context.setFillColor(Color(0, 0, 1));
    context.fillRect(Rect{1, 0, 1, 2.5});
    context.setFillColor(Color(0, 1, 0, 0.5));
    context.fillRect(Rect{2, 0, 1.5, 2.5});
    auto image = context.makeImage();
    ASSERT_EQ(image->pixelWidth(), 7);

    auto halved = ImageEffects::averagedDown(*image, 2);
    ASSERT_TRUE(halved);
    EXPECT_EQ(halved->pixelWidth(), 3) << "the last column and row make no whole block";
    EXPECT_EQ(halved->pixelHeight(), 2);
    EXPECT_DOUBLE_EQ(halved->scale(), 1);
    EXPECT_EQ(halved->pixelAt(0, 1), Color(1, 0, 0));
    EXPECT_EQ(halved->pixelAt(1, 0), Color(0, 0, 1));
    EXPECT_NEAR(halved->pixelAt(2, 0).alpha, 0.5, 0.01);

    // An area of the image as it is stored: a block across red and blue is their mean.
    auto mixed = ImageEffects::averagedDown(*image, 2, 1, 1, 2, 4);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->pixelWidth(), 1);
    EXPECT_EQ(mixed->pixelHeight(), 2);
    Color mean = mixed->pixelAt(0, 0);
    EXPECT_NEAR(mean.red, 0.5, 0.01);
    EXPECT_NEAR(mean.blue, 0.5, 0.01);
    EXPECT_NEAR(mean.alpha, 1, 0.01);

    EXPECT_EQ(ImageEffects::averagedDown(*image, 1)->pixelWidth(), 7) << "nothing to reduce";
    struct Area {
        int x, y, width, height;
    };
    for (Area outside : {Area{-1, 0, 4, 4}, Area{4, 0, 4, 4}, Area{0, 2, 4, 4}, Area{0, 0, 1, 4}}) {
        EXPECT_EQ(ImageEffects::averagedDown(*image, 2, outside.x, outside.y, outside.width, outside.height),
                  nullptr)
            << outside.x << "," << outside.y << " " << outside.width << "x" << outside.height;
    }
}
