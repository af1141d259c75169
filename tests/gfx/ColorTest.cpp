/*
 * Checks colour equality and packing into a 32-bit pixel, alpha in the top byte.
 */
#include "gfx/Color.h"

#include <gtest/gtest.h>

using gfx::Color;

TEST(ColorTest, NamedColoursAlphaAndPixels) {
    EXPECT_EQ(Color::white(), Color(1, 1, 1, 1));
    EXPECT_TRUE(Color::clear().isClear());
    EXPECT_EQ(Color::black().withAlpha(0.5), Color(0, 0, 0, 0.5));
    EXPECT_NE(Color::white(), Color::fromWhite(1, 0.9));
    EXPECT_EQ(Color::fromRGB255(255, 0, 51), Color(1, 0, 0.2, 1));
    EXPECT_EQ(Color::white().toPremultipliedARGB32(), 0xFFFFFFFFu);
    // Red is multiplied by alpha: 0.5 * 255 = 127.5, rounded to 0x80 in both bytes.
    EXPECT_EQ(Color(1, 0, 0, 0.5).toPremultipliedARGB32(), 0x80800000u);
    // Out-of-range components are clamped: 2 to 1, -1 to 0.
    EXPECT_EQ(Color(2, -1, 0, 1).toPremultipliedARGB32(), 0xFFFF0000u);
}
