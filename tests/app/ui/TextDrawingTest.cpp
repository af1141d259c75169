// Attributed dates and the text-drawing style: parts of a date format with their own attributes, fitting a
// text by shrinking its font, abbreviated counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/Locale.h"
#include "base/TimeZone.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/TextLayout.h"
#include "ui/AttributedDateFormatter.h"
#include "ui/CoreTextStyle.h"

namespace murvel {
namespace {

class CurrentLocaleAndZone : public ::testing::Test {
protected:
    void SetUp() override {
        base::Locale::setCurrent(base::Locale("en_US"));
        base::TimeZone::setCurrent(base::TimeZone::utc());
    }
    void TearDown() override {
        base::Locale::setCurrent(std::nullopt);
        base::TimeZone::setCurrent(std::nullopt);
    }
};

using AttributedDateFormatterTest = CurrentLocaleAndZone;

TEST_F(AttributedDateFormatterTest, EachPartHasItsAttributesAndABlank) {
    const gfx::TextAttributes month{.font = gfx::Font("ProximaNova-Bold", 12)};
    const gfx::TextAttributes plain{.foregroundColor = gfx::Color::white()};
    const base::Date date(1700000000);  // 2023-11-14 22:13:20 UTC

    AttributedDateFormatter withDefault("d MMM yyyy", {{"MMM", month}}, plain);
    auto text = withDefault.stringFromDate(date);
    EXPECT_EQ(text.string(), "14 Nov 2023 ");
    std::vector<gfx::AttributedString::Run> expected{{{0, 3}, plain}, {{3, 4}, month}, {{7, 5}, plain}};
    EXPECT_EQ(text.runs(), expected);

    // Without a default, parts without attributes are plain text.
    AttributedDateFormatter noDefault("d MMM HH:mm", {{"MMM", month}});
    auto bare = noDefault.stringFromDate(date);
    EXPECT_EQ(bare.string(), "14 Nov 22:13 ");
    EXPECT_TRUE(bare.attributesAt(0).empty());
    EXPECT_EQ(bare.attributesAt(3), month);
    EXPECT_TRUE(bare.attributesAt(8).empty());
    EXPECT_EQ(noDefault.formatComponents().size(), 3u);
}

TEST(CoreTextStyleTest, AbbreviatedCounts) {
    struct Case {
        long long count;
        const char* label;
    } cases[] = {
        {99, "99"},     {100, "100"},     {249, "100"},          {250, "250"},    {9999, "7500"},
        {10000, "10K"}, {999999, "750K"}, {1000000, "1M"},       {9999999, "5M"}, {10000000, "\u221E"},
        {-5, "-5"},     {0, "0"},         {INT64_MAX, "\u221E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoreTextStyle::pawCountText(c.count), std::string(c.label) + "\u2006\u25CF") << c.count;
}

TEST(CoreTextStyleTest, FontSizeChangesAndReset) {
    CoreTextStyle style("ProximaNova-Bold", 20, gfx::TextAlignment::center);
    EXPECT_EQ(style.font(), gfx::Font("ProximaNova-Bold", 20));
    EXPECT_LT(style.boundingBox().origin.y, 0);
    EXPECT_GT(style.boxHeight(), style.boundingBox().size.height);
    style.resetFontSize();
    EXPECT_EQ(style.fontSize(), 20);
    style.changeFontSize(12);
    EXPECT_EQ(style.font().pointSize(), 12);
    style.resetFontSize();
    EXPECT_EQ(style.fontSize(), 20);
    EXPECT_EQ(style.font().pointSize(), 20);
}

TEST(CoreTextStyleTest, FitsOnOneLine) {
    CoreTextStyle style("ProximaNova-Regular", 20, gfx::TextAlignment::center);
    EXPECT_TRUE(style.fitOnOneLine("Extraordinarily", 1));  // one word fits at any width
    EXPECT_FALSE(style.fitOnOneLine("two words", 10));
    EXPECT_TRUE(style.fitOnOneLine("two words", 500));
    EXPECT_FALSE(style.fitOnOneLine("well-known", 10));

    // One step down to floor(width x size / w), where w is the one-line width plus one, rounded up.
    const std::string word = "Photographs";
    double w = style.oneLineWidth(word);
    style.changeFontSizeToFitText(word, {{0, 0}, {w - 20, 40}});
    EXPECT_EQ(style.fontSize(), std::floor((w - 20) * 20 / w));
    style.resetFontSize();
    style.changeFontSizeToFitTextOnOneLine(word, {{0, 0}, {w, 40}});
    EXPECT_EQ(style.fontSize(), 20);
}

TEST(CoreTextStyleTest, FitsOnTwoLinesWithoutCuttingWords) {
    CoreTextStyle style("ProximaNova-Regular", 30, gfx::TextAlignment::center);
    const gfx::Rect rect{{0, 0}, {120, 80}};
    style.changeFontSizeToFitText("Summer holidays in Provence", rect);
    EXPECT_LT(style.fontSize(), 30);
    EXPECT_GE(style.fontSize(), 4);
    // At the size found the text takes two lines at most; one point more would not fit.
    gfx::Font found("ProximaNova-Regular", style.fontSize());
    EXPECT_LE(gfx::TextLayout::measure("Summer holidays in Provence", found, 120).height,
              2.5 * found.lineHeight());

    // A word longer than the rectangle at any size stops the shrinking below 4 points.
    CoreTextStyle tiny("ProximaNova-Regular", 10, gfx::TextAlignment::center);
    tiny.changeFontSizeToFitTextOnTwoLines("a Supercalifragilisticexpialidocious b c", {{0, 0}, {5, 80}});
    EXPECT_EQ(tiny.fontSize(), 3);
}

// Rows [top, bottom) of the image that hold ink.
bool hasInk(const gfx::Image& image, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixelAt(x, y).alpha > 0.5) return true;
    return false;
}

TEST(CoreTextStyleTest, DrawsEachTextInItsRectangle) {
    CoreTextStyle style("ProximaNova-Bold", 14, gfx::TextAlignment::center);
    gfx::BitmapContext context({100, 120}, 1);
    style.drawText("Rome", gfx::Color::black(), {{0, 0}, {100, 20}}, context);
    style.drawMultiLineText("one two three four", gfx::Color::black(), {{20, 30}, {60, 40}}, 20, context);
    style.drawPawCount(12345, gfx::Color::black(), {{0, 90}, {100, 20}}, context);
    auto image = context.makeImage();
    ASSERT_TRUE(image);
    if (const char* out = std::getenv("MURVEL_RENDER_DIR"))
        image->writePng(std::string(out) + "/core-text-style.png");
    EXPECT_TRUE(hasInk(*image, 0, 20));
    EXPECT_FALSE(hasInk(*image, 22, 29));
    EXPECT_TRUE(hasInk(*image, 30, 50));  // first centred line
    EXPECT_TRUE(hasInk(*image, 50, 70));  // second one, a line height lower
    EXPECT_TRUE(hasInk(*image, 90, 110));
}

// The count of a photo disc is white at 0.65: over a white picture (snow, a bright sky) it vanishes unless
// something dark edges it.
TEST(CoreTextStyleTest, ATextOverAPictureReadsOnWhite) {
    auto darkest = [](bool overPicture) {
        CoreTextStyle style("ProximaNova-Regular", 12, gfx::TextAlignment::center);
        gfx::BitmapContext context({40, 20}, 3, true);
        context.setFillColor(gfx::Color::white());
        context.fillRect({0, 0, 40, 20});
        const gfx::Rect box{0, 2, 40, style.boxHeight()};
        if (overPicture)
            style.drawTextOverPicture("7", gfx::Color::fromWhite(1, 0.65), box, context);
        else
            style.drawText("7", gfx::Color::fromWhite(1, 0.65), box, context);
        auto image = context.makeImage();
        double least = 1;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x) least = std::min(least, image->pixelAt(x, y).red);
        return least;
    };
    EXPECT_GT(darkest(false), 0.99);  // white on white: nothing to see
    EXPECT_LT(darkest(true), 0.85);
}

}  // namespace
}  // namespace murvel
