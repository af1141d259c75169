/*
 * Turns the logo's SVG texts into looping keyframe animations on a shape layer. Each text is
 * decoded to a path scaled to the layer's bounds, and the list of paths becomes the values of one
 * "path" animation; the colour methods add a separate "fillColor" animation beside it. The layer
 * needs its frame before an outline method is called, because the bounds are read at that moment.
 * The colour methods do not depend on the size and can be left out when a fixed fill colour is set
 * instead.
 */
#include "ui/MurvelAnimatedLoaderLayer.h"

#include <numbers>
#include <vector>

#include "ui/SVGPathDecoder.h"
#include "ui/Theme.h"
#include "views/KeyframeAnimation.h"

namespace murvel {

namespace {

// Each mark outline: one move, twelve cubic segments, close; all absolute, in the 3072 box.
constexpr std::string_view kMark1 =
    "M1536,1062.54C1631.602,1062.54,1740.013,1008.126,1822.807,1039.235C1905.602,1070.344,2001.656,1166.398,2"
    "032.765,1249.193C2063.874,1331.987,2009.46,1440.398,2009.46,1536C2009.46,1631.602,2063.874,1740.013,2032"
    ".765,1822.807C2001.656,1905.602,1905.602,2001.656,1822.807,2032.765C1740.013,2063.874,1631.602,2009.46,1"
    "536,2009.46C1440.398,2009.46,1331.987,2063.874,1249.193,2032.765C1166.398,2001.656,1070.344,1905.602,103"
    "9.235,1822.808C1008.126,1740.013,1062.54,1631.602,1062.54,1536C1062.54,1440.398,1008.126,1331.987,1039.2"
    "35,1249.192C1070.344,1166.398,1166.398,1070.344,1249.192,1039.235C1331.987,1008.126,1440.398,1062.54,153"
    "6,1062.54Z";
// Keeps the same sequence of elements as the other four outlines, because morphing pairs them
// point by point; an added or missing segment would spoil the blend with its neighbours.
constexpr std::string_view kMark2 =
    "M1548.534,1118.328C1627.617,1114.346,1732.361,1080.492,1796.549,1114.445C1860.738,1148.399,1907.476,1249"
    ".701,1933.664,1322.049C1959.851,1394.397,1949.69,1469.451,1953.672,1548.534C1957.654,1627.617,1991.508,1"
    "732.361,1957.555,1796.549C1923.601,1860.738,1822.299,1907.476,1749.951,1933.664C1677.603,1959.851,1602.5"
    "49,1949.69,1523.466,1953.672C1444.383,1957.654,1339.639,1991.508,1275.451,1957.555C1211.262,1923.601,116"
    "4.524,1822.299,1138.336,1749.951C1112.149,1677.603,1122.31,1602.549,1118.328,1523.466C1114.346,1444.383,"
    "1080.492,1339.639,1114.445,1275.451C1148.399,1211.262,1249.701,1164.524,1322.049,1138.336C1394.397,1112."
    "149,1469.451,1122.31,1548.534,1118.328Z";
constexpr std::string_view kMark3 =
    "M1558.683,1173.538C1621.712,1170.827,1707.96,1169.033,1756.929,1203.236C1805.897,1237.44,1828.906,1319.5"
    "18,1852.495,1378.76C1876.084,1438.001,1895.75,1495.655,1898.462,1558.683C1901.173,1621.712,1902.967,1707"
    ".96,1868.764,1756.929C1834.56,1805.897,1752.482,1828.906,1693.24,1852.495C1633.999,1876.084,1576.345,189"
    "5.75,1513.317,1898.462C1450.288,1901.173,1364.04,1902.967,1315.071,1868.764C1266.103,1834.56,1243.094,17"
    "52.482,1219.505,1693.24C1195.916,1633.999,1176.25,1576.345,1173.538,1513.317C1170.827,1450.288,1169.033,"
    "1364.04,1203.236,1315.071C1237.44,1266.103,1319.518,1243.094,1378.76,1219.505C1438.001,1195.916,1495.655"
    ",1176.25,1558.683,1173.538Z";
constexpr std::string_view kMark4 =
    "M1564.411,1237.84C1613.205,1238.805,1675.089,1257.418,1712.692,1287.766C1750.295,1318.114,1769.785,1373."
    "82,1790.03,1419.927C1810.274,1466.035,1835.126,1515.617,1834.16,1564.411C1833.195,1613.205,1814.582,1675"
    ".089,1784.234,1712.692C1753.886,1750.295,1698.18,1769.785,1652.073,1790.03C1605.965,1810.274,1556.383,18"
    "35.126,1507.589,1834.16C1458.795,1833.195,1396.911,1814.582,1359.308,1784.234C1321.705,1753.886,1302.215"
    ",1698.18,1281.97,1652.073C1261.726,1605.965,1236.874,1556.383,1237.84,1507.589C1238.805,1458.795,1257.41"
    "8,1396.911,1287.766,1359.308C1318.114,1321.705,1373.82,1302.215,1419.927,1281.97C1466.035,1261.726,1515."
    "617,1236.874,1564.411,1237.84Z";
constexpr std::string_view kMark5 =
    "M1563.884,1314.087C1599.654,1317.564,1640.395,1338.168,1668.318,1361.437C1696.242,1384.705,1716.492,1419"
    ".957,1731.424,1453.699C1746.357,1487.44,1761.389,1528.114,1757.913,1563.884C1754.436,1599.654,1733.832,1"
    "640.395,1710.563,1668.318C1687.295,1696.242,1652.043,1716.492,1618.301,1731.424C1584.56,1746.357,1543.88"
    "6,1761.389,1508.116,1757.913C1472.346,1754.436,1431.605,1733.832,1403.682,1710.563C1375.758,1687.295,135"
    "5.508,1652.043,1340.576,1618.301C1325.643,1584.56,1310.611,1543.886,1314.087,1508.116C1317.564,1472.346,"
    "1338.168,1431.605,1361.437,1403.682C1384.705,1375.758,1419.957,1355.508,1453.699,1340.576C1487.44,1325.6"
    "43,1528.114,1310.611,1563.884,1314.087Z";

// Each ring outline: the outer contour, then the inner one drawn the other way round (the hole).
constexpr std::string_view kRing1 =
    "M1545,300C2565.9,300,2790,524.1,2790,1545C2790,2565.9,2565.9,2790,1545,2790C524.1,2790,300,2565.9,300,15"
    "45C300,524.1,524.1,300,1545,300ZM1545,474.3C667.026,474.3,474.3,667.026,474.3,1545C474.3,2422.974,667.02"
    "6,2615.7,1545,2615.7C2422.974,2615.7,2615.7,2422.974,2615.7,1545C2615.7,667.026,2422.974,474.3,1545,474."
    "3Z";
// Spans 465 to 2620 units, a width of 2155 against the first ring's 2490. The band is 150.85 units
// thick against 174.3, which is 7 percent of the width in both, so the ring shrinks in proportion.
constexpr std::string_view kRing2 =
    "M1542.5,465C2426.05,465,2620,658.95,2620,1542.5C2620,2426.05,2426.05,2620,1542.5,2620C658.95,2620,465,24"
    "26.05,465,1542.5C465,658.95,658.95,465,1542.5,465ZM1542.5,615.85C782.647,615.85,615.85,782.647,615.85,15"
    "42.5C615.85,2302.353,782.647,2469.15,1542.5,2469.15C2302.353,2469.15,2469.15,2302.353,2469.15,1542.5C246"
    "9.15,782.647,2302.353,615.85,1542.5,615.85Z";

constexpr double kQuarterTurn = std::numbers::pi / 2;

// Settings shared by outlines and colours. The duration covers one forward pass and the
// autoreverse adds an equal one back, so 0.5 gives a one-second cycle that ends where it began,
// without a jump.
std::shared_ptr<views::KeyframeAnimation> loopingAnimation(const char* keyPath, double duration) {
    auto a = views::KeyframeAnimation::withKeyPath(keyPath);
    a->duration = duration;
    a->timingFunction = views::TimingFunction::easeInEaseOut();
    a->repeatCount = MurvelAnimatedLoaderLayer::kRepeatCount;
    a->autoreverses = true;
    a->removedOnCompletion = false;
    return a;
}

}  // namespace

const std::array<std::string_view, 5>& MurvelAnimatedLoaderLayer::markFrames() {
    static const std::array<std::string_view, 5> frames{kMark1, kMark2, kMark3, kMark4, kMark5};
    return frames;
}

const std::array<std::string_view, 2>& MurvelAnimatedLoaderLayer::ringFrames() {
    static const std::array<std::string_view, 2> frames{kRing1, kRing2};
    return frames;
}

gfx::Path MurvelAnimatedLoaderLayer::makePath(std::string_view svg, double angle, const gfx::Rect& rect,
                                              double boxSize) {
    // Decoding scales and turns the outline in a square at the origin, and the shift comes last,
    // so the turn stays about the square's own centre. For a 45 x 45 rectangle the factor is 45 /
    // 3072, which puts x = 1536 at 22.5; a 60 x 40 one uses a side of 40 and leaves 20 points free
    // on the right.
    SVGPathDecoder decoder(std::min(rect.width(), rect.height()), angle);
    gfx::Path path = decoder.pathFromString(svg, boxSize);
    path.apply(gfx::AffineTransform::makeTranslation(rect.x(), rect.y()));
    return path;
}

// Needs at least one frame, as the first path is read back at the end. The paths are fixed here: a
// later change of the layer's size does not rescale them, so the outline has to be created again.
void MurvelAnimatedLoaderLayer::animateOutline(const std::vector<std::pair<std::string_view, double>>& frames,
                                               double duration) {
    auto a = loopingAnimation("path", duration);
    // Passes through the outlines on a smooth curve instead of changing direction sharply at each
    // one.
    a->calculationMode = "cubic";
    for (const auto& [svg, angle] : frames) a->values.emplace_back(makePath(svg, angle, bounds(), kBoxSize));
    addAnimation(a, "");
    setPath(std::get<gfx::Path>(a->values.front()));
}

// Makes ten values: the mark shrinks through its five outlines, then grows back through the same
// five turned by 90 degrees. The smallest outline comes twice in a row, upright and turned, so the
// turning happens in that middle step.
void MurvelAnimatedLoaderLayer::createAnimation1(double duration) {
    std::vector<std::pair<std::string_view, double>> frames;
    for (std::string_view frame : markFrames()) frames.emplace_back(frame, 0);
    for (auto it = markFrames().rbegin(); it != markFrames().rend(); ++it)
        frames.emplace_back(*it, kQuarterTurn);
    animateOutline(frames, duration);
}

// Pale, shade, pale is a whole pulse in one pass, while the ring's two colours need the way back
// as well. With 0.5 s here and 0.25 s for the ring, both reach the shade at 0.25 s and return at
// 0.5 s.
void MurvelAnimatedLoaderLayer::createColorAnimation1(double duration) {
    auto a = loopingAnimation("fillColor", duration);
    a->values = {Theme::color(ColorRole::loaderPale), Theme::color(ColorRole::loaderShade),
                 Theme::color(ColorRole::loaderPale)};
    addAnimation(a, "");
}

void MurvelAnimatedLoaderLayer::createAnimation2(double duration) {
    animateOutline({{ringFrames()[0], 0}, {ringFrames()[1], 0}}, duration);
}

void MurvelAnimatedLoaderLayer::createColorAnimation2(double duration) {
    auto a = loopingAnimation("fillColor", duration);
    a->values = {Theme::color(ColorRole::loaderRing, 0.2), Theme::color(ColorRole::loaderShade)};
    addAnimation(a, "");
}

}  // namespace murvel
