// SVG path texts: commands, relative points, implicit repeats, malformed data, and the box transform.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "ui/SVGPathDecoder.h"

namespace murvel {
namespace {

using Type = gfx::PathElement::Type;

// One expected element: its type and points (end point, or control 1, control 2, end).
struct El {
    Type type;
    std::vector<gfx::Point> points;
};

// The drawing library stores coordinates in 1/256 steps.
constexpr double kTolerance = 1.0 / 128;

void expectElements(const gfx::Path& path, const std::vector<El>& expected) {
    auto elements = path.elements();
    ASSERT_EQ(elements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].type, expected[i].type);
        for (size_t k = 0; k < expected[i].points.size(); ++k) {
            EXPECT_NEAR(elements[i].points[k].x, expected[i].points[k].x, kTolerance);
            EXPECT_NEAR(elements[i].points[k].y, expected[i].points[k].y, kTolerance);
        }
    }
}

TEST(SVGPathDecoderTest, DecodesCommandsInTheBox) {
    const El move00{Type::moveTo, {{0, 0}}};
    struct Case {
        std::string text;
        std::vector<El> elements;
        std::string error;
    } cases[] = {
        {"M10,20L30,40", {{Type::moveTo, {{10, 20}}}, {Type::lineTo, {{30, 40}}}}, ""},
        {"M 10 ,20 L 30 , 40", {{Type::moveTo, {{10, 20}}}, {Type::lineTo, {{30, 40}}}}, ""},
        {"M\t10\r\n20L30 40", {{Type::moveTo, {{10, 20}}}, {Type::lineTo, {{30, 40}}}}, ""},
        // Further pairs after a move are moves (the drawing library keeps the last of consecutive moves).
        {"M10,20 30,40", {{Type::moveTo, {{30, 40}}}}, ""},
        {"m10,20l5,5", {{Type::moveTo, {{10, 20}}}, {Type::lineTo, {{15, 25}}}}, ""},
        {"M0,0L1,1 2,0,3,5",
         {move00, {Type::lineTo, {{1, 1}}}, {Type::lineTo, {{2, 0}}}, {Type::lineTo, {{3, 5}}}},
         ""},
        // Relative curves: only the end point moves with the current point.
        {"M10,10c1,2,3,4,5,6", {{Type::moveTo, {{10, 10}}}, {Type::curveTo, {{1, 2}, {3, 4}, {15, 16}}}}, ""},
        {"M0,0C1,2,3,4,5,6 7,8,9,10,11,12",
         {move00, {Type::curveTo, {{1, 2}, {3, 4}, {5, 6}}}, {Type::curveTo, {{7, 8}, {9, 10}, {11, 12}}}},
         ""},
        // A quadratic curve is stored as the cubic of the same shape.
        {"M0,0Q3,3,6,0", {move00, {Type::curveTo, {{2, 2}, {4, 2}, {6, 0}}}}, ""},
        {"M0,0q3,3,6,0 3,3,6,0",
         {move00, {Type::curveTo, {{2, 2}, {4, 2}, {6, 0}}}, {Type::curveTo, {{4, 2}, {6, 2}, {12, 0}}}},
         ""},
        // "Z" adds nothing and keeps the current point.
        {"m1,1Zl1,1", {{Type::moveTo, {{1, 1}}}, {Type::lineTo, {{2, 2}}}}, ""},
        {"M.5,1.", {{Type::moveTo, {{0.5, 1}}}}, ""},
        {"M1.25,007.125", {{Type::moveTo, {{1.25, 7.125}}}}, ""},
        // Malformed data: an unknown letter (a blank included) is an error; a broken set ends quietly.
        {"M10,20L30,40Z M50,50",
         {{Type::moveTo, {{10, 20}}}, {Type::lineTo, {{30, 40}}}},
         "SVG Parser error:  "},
        {"M0,0X1,1", {move00}, "SVG Parser error: X"},
        {" M0,0", {}, "SVG Parser error:  "},
        {"M0,0\x01", {move00}, "SVG Parser error: \\x01"},
        {"M-5,5", {}, ""},
        {"M5,+5", {}, ""},
        {"M5", {}, ""},
        {"M1,,2", {}, ""},
        {"M0,0L1,1 2", {move00, {Type::lineTo, {{1, 1}}}}, ""},
        {"M0,0C1,2,3,4,5", {move00}, ""},
        {"M0,0L1e5,1", {move00}, ""},
        {"M" + std::string(400, '9') + ",1", {}, ""},  // too long to be a number
        {"M1,1 " + std::string(400, '9') + ",1", {{Type::moveTo, {{1, 1}}}}, "SVG Parser error: 9"},
        {"M10,20L30,40\xC3\xA9", {}, ""},  // not ASCII: nothing at all
        {std::string("M1,1\0L5,5", 9), {{Type::moveTo, {{1, 1}}}}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SVGPathDecoder decoder(100, 0);
        expectElements(decoder.pathFromString(c.text, 100), c.elements);
        EXPECT_EQ(decoder.lastError(), c.error);
    }
}

TEST(SVGPathDecoderTest, EveryDecodingStartsAtTheOrigin) {
    SVGPathDecoder decoder(10, 0);
    for (int i = 0; i < 2; ++i) {
        expectElements(decoder.pathFromString("m5,5", 10), {{Type::moveTo, {{5, 5}}}});
        EXPECT_EQ(decoder.currentX(), 5);
        EXPECT_EQ(decoder.currentY(), 5);
    }
}

TEST(SVGPathDecoderTest, TurnsAboutTheBoxCentreThenScales) {
    for (double angle : {0.0, 0.3, std::numbers::pi / 2, std::numbers::pi}) {
        SCOPED_TRACE(angle);
        SVGPathDecoder decoder(30, angle);
        auto elements = decoder.pathFromString("M1536,1536L0,0", 3072).elements();
        ASSERT_EQ(elements.size(), 2u);
        EXPECT_NEAR(elements[0].points[0].x, 15, kTolerance);
        EXPECT_NEAR(elements[0].points[0].y, 15, kTolerance);
        if (angle == std::numbers::pi / 2) {
            EXPECT_NEAR(elements[1].points[0].x, 30, kTolerance);
            EXPECT_NEAR(elements[1].points[0].y, 0, kTolerance);
        }
    }
    SVGPathDecoder upright(30, 0);
    EXPECT_EQ(upright.pathFromString("M0,0L3072,3072", 3072).bounds(), (gfx::Rect{0, 0, 30, 30}));
}

TEST(SVGPathDecoderTest, NumberReader) {
    struct Case {
        const char* text;
        bool read;
        double value;
        size_t stop;
    } cases[] = {
        {" \t\n\r12.5x", true, 12.5, 8},
        {"0.125", true, 0.125, 5},
        {".", true, 0, 1},
        {"3.", true, 3, 2},
        {"\v1", false, 0, 0},
        {"-1", false, 0, 0},
        {"", false, 0, 0},
        {"  ,1", false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* begin = c.text;
        const char* p = begin;
        double value = -1;
        EXPECT_EQ(scanSVGNumber(p, begin + std::char_traits<char>::length(begin), value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(size_t(p - begin), c.stop);
    }
}

}  // namespace
}  // namespace murvel
