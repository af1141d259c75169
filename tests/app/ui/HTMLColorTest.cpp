// Hex colour texts and the three colour mixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/HTMLColor.h"

namespace murvel {
namespace {

// The optional is dereferenced unchecked, so callers pass only text that colorWithHTMLColor
// accepts. Rejected text belongs in a direct call, as the loop over bad texts does.
gfx::Color hex(const char* text) {
    return *HTMLColor::colorWithHTMLColor(text);
}

// Alpha is not compared here, so a test that cares about it needs its own check. The default
// tolerance fits the CIELAB mixes; the RGB and HSV checks pass a much tighter one.
void expectNear(const gfx::Color& c, double r, double g, double b, double tolerance = 1e-3) {
    EXPECT_NEAR(c.red, r, tolerance);
    EXPECT_NEAR(c.green, g, tolerance);
    EXPECT_NEAR(c.blue, b, tolerance);
}

TEST(HTMLColorTest, ReadsSixHexDigits) {
    auto base = hex("36314c");
    EXPECT_EQ(base, gfx::Color(0x36 / 255.0, 0x31 / 255.0, 0x4c / 255.0, 1));
    EXPECT_EQ(hex("#36314c"), base);
    EXPECT_EQ(hex("36314C"), base);
    EXPECT_EQ(HTMLColor::htmlColor(base), "#36314C");
    // The text is read in pairs, "1z", " 1" and "ff", so red and green both come out as 1.
    EXPECT_EQ(hex("1z 1ff").red, 1 / 255.0);    // reading stops at the first non-digit
    EXPECT_EQ(hex("1z 1ff").green, 1 / 255.0);  // leading white space is skipped
    EXPECT_EQ(hex("zz0000").red, 0.0);          // no digit counts as 0
    // One leading # is dropped and exactly six characters must remain: "#fff" leaves three and
    // "##36314c" leaves seven.
    for (const char* bad : {"#fff", "1234567", "", "##36314c"})
        EXPECT_FALSE(HTMLColor::colorWithHTMLColor(bad)) << bad;
    EXPECT_FALSE(HTMLColor::colorWithHTMLColor(std::nullopt));
    EXPECT_EQ(HTMLColor::colorWithHTMLColor("F65334", 0.4)->alpha, 0.4);
    // Alpha is taken over as given, even above 1.
    EXPECT_EQ(HTMLColor::colorWithHTMLColor("F65334", 1.7)->alpha, 1.7);
}

TEST(HTMLColorTest, WritingTruncatesAndRoundTripsEveryPair) {
    // 0.5 * 255 is 127.5, which truncates to 127, or 7F. Rounding would write 80.
    EXPECT_EQ(HTMLColor::htmlColor({0.5, 0, 1, 1}), "#7F00FF");
    // Because writing truncates, a value that came back a hair under v would print as v - 1. Hence
    // every byte value is tried, with green running the other way from red and blue.
    for (int v = 0; v < 256; ++v) {
        char text[7];
        std::snprintf(text, sizeof text, "%02X%02X%02X", v, 255 - v, v);
        EXPECT_EQ(HTMLColor::htmlColor(hex(text)), std::string("#") + text);
    }
}

TEST(HTMLColorTest, FractionIsClampedInEveryMix) {
    const gfx::Color a{0.1, 0.2, 0.3, 0.4}, b{0.9, 0.7, 0.5, 1.0};
    // Comparisons with NaN are false, so a plain clamp would let it through. The mixes must treat
    // it as 0 and give the first colour.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto mixer : {&HTMLColor::interpolateRGBColor, &HTMLColor::interpolateHSVColor}) {
        auto low = mixer(a, b, -0.5f), none = mixer(a, b, nan), high = mixer(a, b, 3.0f);
        expectNear(low, a.red, a.green, a.blue, 1e-12);
        expectNear(none, a.red, a.green, a.blue, 1e-12);
        expectNear(high, b.red, b.green, b.blue, 1e-12);
        EXPECT_NEAR(low.alpha, a.alpha, 1e-12);
        EXPECT_NEAR(high.alpha, b.alpha, 1e-12);
    }
    // This mix is checked apart from the loop because going to CIELAB and back needs the looser
    // default tolerance, even at the ends.
    expectNear(HTMLColor::interpolateCIELABColor(a, b, -1.0f), a.red, a.green, a.blue);
    expectNear(HTMLColor::interpolateCIELABColor(a, b, nan), a.red, a.green, a.blue);
    expectNear(HTMLColor::interpolateCIELABColor(a, b, 2.0f), b.red, b.green, b.blue);
}

TEST(HTMLColorTest, RGBAndHSVMixes) {
    auto rgb = HTMLColor::interpolateRGBColor({0, 0, 0, 1}, {1, 0.5, 0.25, 0}, 0.5f);
    expectNear(rgb, 0.5, 0.25, 0.125, 1e-12);
    EXPECT_DOUBLE_EQ(rgb.alpha, 0.5);
    // Hue mixes as a plain number: 0.9 and 0.1 meet at 0.5 (cyan), not at red.
    auto first = HTMLColor::colorWithHSV({0.9, 1, 1, 1}), second = HTMLColor::colorWithHSV({0.1, 1, 1, 1});
    auto hsv = HTMLColor::hsvFromColor(HTMLColor::interpolateHSVColor(first, second, 0.5f));
    EXPECT_NEAR(hsv.hue, 0.5, 1e-9);
    expectNear(HTMLColor::interpolateHSVColor(first, second, 0.5f), 0, 1, 1, 1e-9);
}

TEST(HTMLColorTest, CIELABMixes) {
    // Halfway in lightness is about 0.466 in RGB, not 0.5. The channels differ slightly because
    // white itself is not quite neutral in this conversion.
    expectNear(HTMLColor::interpolateCIELABColor(hex("000000"), hex("FFFFFF"), 0.5f), 0.4663, 0.4664, 0.4659);
    auto page = HTMLColor::interpolateCIELABColor(hex("D33868"), hex("58BAB4"), 0.5f);
    expectNear(page, 0.6764, 0.5218, 0.5517);
    // Truncation again decides the last digit: 0.5517 * 255 is about 140.7 and is written as 8C,
    // which is 140.
    EXPECT_EQ(HTMLColor::htmlColor(page), "#AC858C");
    // Out of gamut: passed on unclamped.
    EXPECT_NEAR(HTMLColor::interpolateCIELABColor(hex("FF0000"), hex("0000FF"), 0.5f).green, -0.231, 2e-3);
}

TEST(HTMLColorTest, CIELABConversionsUseTheirOwnWhite) {
    double l, a, b;
    // The return value is the colour's alpha, passed through; the three CIELAB values come back
    // through the references.
    EXPECT_EQ(HTMLColor::convertColorToCIELAB({1, 1, 1, 0.3}, l, a, b), 0.3);
    EXPECT_NEAR(l, 100, 1e-2);
    EXPECT_NEAR(a, 0.42, 1e-2);
    EXPECT_NEAR(b, -0.99, 1e-2);
    double x, y, z, back[3];
    // These two conversions must undo one another almost exactly, so they share the same white.
    // The RGB pair below is held to 1e-3.
    HTMLColor::convertXYZToCIELAB(40, 30, 20, l, a, b);
    HTMLColor::convertCIELABToXYZ(l, a, b, x, y, z);
    EXPECT_NEAR(x, 40, 1e-9);
    EXPECT_NEAR(y, 30, 1e-9);
    EXPECT_NEAR(z, 20, 1e-9);
    HTMLColor::convertRGBToXYZ(0.2, 0.5, 0.8, x, y, z);
    HTMLColor::convertXYZToRGB(x, y, z, back[0], back[1], back[2]);
    EXPECT_NEAR(back[0], 0.2, 1e-3);
    EXPECT_NEAR(back[1], 0.5, 1e-3);
    EXPECT_NEAR(back[2], 0.8, 1e-3);
}

}  // namespace
}  // namespace murvel
