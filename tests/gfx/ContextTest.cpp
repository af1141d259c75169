/*
 * Draws small scenes into bitmap contexts, takes an image of each and compares single pixels with
 * the colours expected there. Drawing calls take points and go through the current transform, clip
 * and other state, while pixelAt takes pixels, so the two differ by the context's scale. Several
 * scenes share one context, with save and restore keeping the state of one step out of the next.
 * Paths are also tested without drawing, by their bounds, containment and end point.
 */
#include "gfx/Context.h"
#include "gfx/Path.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace gfx;

namespace {

// The default tolerance is about five steps of an 8-bit channel (0.02 * 255 = 5.1), enough for
// rounding but not for a wrong colour.
void expectColor(const Color& actual, const Color& expected, double tolerance = 0.02) {
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

const Color kPureRed(1, 0, 0), kPureBlue(0, 0, 1);

}  // namespace

TEST(ContextTest, BitmapScaleStateStackAndTransforms) {
    BitmapContext context(Size{10, 5}, 2);
    // The scale of 2 does not show in the transform: callers see the identity and work in points.
    EXPECT_EQ(context.ctm(), AffineTransform());
    context.save();
    context.translate(5, 0);
    context.setFillColor(kPureRed);
    context.fillRect(Rect{0, 0, 5, 5});
    EXPECT_EQ(context.ctm(), AffineTransform::makeTranslation(5, 0));
    context.restore();
    context.restore();  // unbalanced: ignored
    EXPECT_EQ(context.fillColor(), Color::black());
    EXPECT_EQ(context.ctm(), AffineTransform());
    context.fillRect(Rect{0, 0, 1, 1});

    auto image = context.makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->size(), (Size{10, 5}));
    // Pixel (15, 5) is point (7.5, 2.5), inside the square that the translation moved to x 5..10.
    // Pixel (5, 5) below is point 2.5, between the black square and the red one.
    expectColor(image->pixelAt(15, 5), kPureRed);
    expectColor(image->pixelAt(1, 1), Color::black());
    expectColor(image->pixelAt(5, 5), Color::clear());
}

TEST(ContextTest, FillRulesStrokesAndDashes) {
    BitmapContext context(Size{40, 20});
    Path rings;
    rings.addRect(Rect{0, 0, 20, 20});
    rings.addRect(Rect{5, 5, 10, 10});
    context.setFillColor(kPureRed);
    context.fillPath(rings, FillRule::evenOdd);
    context.translate(20, 0);
    // The path is added after the translation, so its centre, x 10, lands on pixel 30.
    context.addPath(rings);
    context.fillPath(FillRule::nonZero);
    auto image = context.makeImage();
    expectColor(image->pixelAt(2, 2), kPureRed);
    // A ray from the centre crosses both rectangles: two crossings are even, so this rule leaves a
    // hole. Both rectangles wind the same way, so the nonzero rule counts 2 and fills it.
    expectColor(image->pixelAt(10, 10), Color::clear());  // hole with even-odd
    expectColor(image->pixelAt(30, 10), kPureRed);        // filled with nonzero

    BitmapContext lines(Size{40, 10});
    lines.setStrokeColor(kPureBlue);
    lines.setLineWidth(4);
    // Ten on, ten off from the start: x 0..10 and 20..30 are drawn, 10..20 and 30..40 are left
    // out. The width of 4 around y 5 covers y 3..7.
    lines.setLineDash(0, {10, 10});
    lines.moveTo(Point{0, 5});
    lines.lineTo(Point{40, 5});
    lines.strokePath();
    EXPECT_TRUE(lines.path().isEmpty());  // consumed
    auto dashed = lines.makeImage();
    expectColor(dashed->pixelAt(5, 5), kPureBlue);
    expectColor(dashed->pixelAt(15, 5), Color::clear());
    expectColor(dashed->pixelAt(25, 4), kPureBlue);
    expectColor(dashed->pixelAt(25, 1), Color::clear());  // beyond half the line width
    // Invalid dashes draw a solid line instead of breaking the context.
    lines.setLineDash(0, {0, 0});
    // The stroke is centred on the rectangle's edge, so its inner half covers y 0..2. x 15 lay in
    // a gap of the earlier dash, so blue there shows a solid line.
    lines.strokeRect(Rect{0, 0, 40, 10});
    expectColor(lines.makeImage()->pixelAt(15, 0), kPureBlue);
}

TEST(ContextTest, AlphaBlendModesAndClips) {
    BitmapContext context(Size{30, 10});
    context.setFillColor(Color::white());
    context.fillRect(Rect{0, 0, 30, 10});
    context.save();
    context.setAlpha(0.5);
    context.setFillColor(Color::black());
    context.fillRect(Rect{0, 0, 10, 10});
    context.restore();
    context.save();
    // Multiplying with white leaves the source colour as it is, hence the plain (1, 0.5, 0) below.
    // The restore before this also ended the alpha of 0.5, which would have lightened the strip.
    context.setBlendMode(BlendMode::multiply);
    context.setFillColor(Color(1, 0.5, 0));
    context.fillRect(Rect{10, 0, 10, 10});
    context.restore();
    context.save();
    context.clipToRect(Rect{20, 0, 5, 10});
    EXPECT_EQ(context.clipBoundingBox(), (Rect{20, 0, 5, 10}));
    context.setFillColor(kPureBlue);
    // Covers the full width on purpose: only x 20..25 may turn blue, and the pixels checked at 2
    // and 27 must keep what they had.
    context.fillRect(Rect{0, 0, 30, 10});
    context.restore();
    auto image = context.makeImage();
    expectColor(image->pixelAt(5, 5), Color(0.5, 0.5, 0.5));
    expectColor(image->pixelAt(15, 5), Color(1, 0.5, 0));
    expectColor(image->pixelAt(22, 5), kPureBlue);
    expectColor(image->pixelAt(27, 5), Color::white());
    expectColor(image->pixelAt(2, 5), Color(0.5, 0.5, 0.5));
}

TEST(ContextTest, ClipToMaskUsesTheMaskAlpha) {
    BitmapContext maskContext(Size{2, 1});
    maskContext.setFillColor(Color::black());
    maskContext.fillRect(Rect{0, 0, 1, 1});
    maskContext.setFillColor(Color::black().withAlpha(0.25));
    maskContext.fillRect(Rect{1, 0, 1, 1});
    auto mask = maskContext.makeImage();

    BitmapContext context(Size{30, 10});
    // The two mask pixels are stretched to 10 points each: alpha 1 over x 0..10 and 0.25 over
    // 10..20. The samples at 4 and 16 keep away from the seam, where scaling may blend them.
    // Beyond the mask's rectangle nothing is drawn.
    context.clipToMask(Rect{0, 0, 20, 10}, *mask);
    context.setFillColor(kPureRed);
    context.fillRect(Rect{0, 0, 30, 10});
    auto image = context.makeImage();
    expectColor(image->pixelAt(4, 5), kPureRed);
    EXPECT_NEAR(image->pixelAt(16, 5).alpha, 0.25, 0.03);
    expectColor(image->pixelAt(25, 5), Color::clear());
}

TEST(ContextTest, ShadowsAreOffsetAndBlurred) {
    BitmapContext context(Size{60, 40}, 2);
    // At scale 2 the square covers pixels 10..30 and the offset is 20 pixels, so the shadow covers
    // 30..50. Pixel 45 would be clear if the offset were not scaled.
    context.setShadow(Size{10, 10}, 0, Color::black().withAlpha(0.5));
    context.setFillColor(kPureRed);
    context.fillRect(Rect{5, 5, 10, 10});
    context.setShadow(Size{0, 10}, 4, Color::black());
    context.fillRect(Rect{40, 5, 10, 10});
    auto image = context.makeImage();
    expectColor(image->pixelAt(20, 20), kPureRed);             // the shape over its own shadow
    expectColor(image->pixelAt(45, 45), Color(0, 0, 0, 0.5));  // the hard shadow
    expectColor(image->pixelAt(55, 55), Color::clear());
    // The blurred shadow (pixels 80..100 x 30..50) fades out around its edge.
    double inside = image->pixelAt(90, 40).alpha, edge = image->pixelAt(90, 50).alpha,
           outside = image->pixelAt(90, 58).alpha;
    EXPECT_GT(inside, 0.9);
    // At the edge of a blurred shape about half the opacity is left, so the limits lie loosely
    // around 0.5.
    EXPECT_GT(edge, 0.2);
    EXPECT_LT(edge, 0.8);
    EXPECT_LT(outside, 0.1);
}

TEST(ContextTest, GradientsAndImages) {
    BitmapContext context(Size{100, 20});
    // The stops lie at x 20 and 80, with the end colours continued outside them. At x 50 the mix
    // is (0.5 - 0.2) / 0.6 = 0.5.
    context.drawLinearGradient(Gradient{{kPureRed, kPureBlue}, {0.2, 0.8}}, Point{0, 0}, Point{100, 0});
    auto image = context.makeImage();
    expectColor(image->pixelAt(5, 5), kPureRed);
    expectColor(image->pixelAt(50, 5), Color(0.5, 0, 0.5), 0.03);
    expectColor(image->pixelAt(95, 5), kPureBlue);

    BitmapContext radial(Size{20, 20});
    // With no locations the colours are spread evenly from the centre to radius 10. The corner
    // pixel is about 13.4 from the centre and stays clear, because the gradient is not extended.
    radial.drawRadialGradient(Gradient{{Color::white(), Color::black()}, {}}, Point{10, 10}, 0, Point{10, 10},
                              10, false);
    auto disc = radial.makeImage();
    EXPECT_GT(disc->pixelAt(10, 10).red, 0.9);
    expectColor(disc->pixelAt(0, 0), Color::clear());

    // An image drawn scaled into a rect, upright.
    BitmapContext source(Size{2, 1});
    source.setFillColor(kPureRed);
    source.fillRect(Rect{0, 0, 1, 1});
    source.setFillColor(kPureBlue);
    source.fillRect(Rect{1, 0, 1, 1});
    // The quarter turn makes the 2 x 1 image 1 x 2, with its left pixel on top, so red is expected
    // in the upper half of the target.
    auto turned = source.makeImage()->withOrientation(ImageOrientation::right);
    BitmapContext target(Size{10, 20});
    target.drawImage(*turned, Rect{0, 0, 10, 20});
    auto drawn = target.makeImage();
    expectColor(drawn->pixelAt(5, 3), kPureRed);
    expectColor(drawn->pixelAt(5, 16), kPureBlue);
}

TEST(PathTest, ShapesBoundsAndContainment) {
    Path rounded = Path::roundedRect(Rect{0, 0, 20, 10}, 100);  // radius clamped to 5
    // The corner's circle has its centre at (5, 5): this point is about 6.4 away, outside the
    // radius of 5, while (5, 0.5) is 4.5 away and inside.
    EXPECT_FALSE(rounded.contains(Point{0.5, 0.5}));
    EXPECT_TRUE(rounded.contains(Point{10, 5}));
    EXPECT_TRUE(rounded.contains(Point{5, 0.5}));
    Rect b = rounded.bounds();
    EXPECT_NEAR(b.width(), 20, 1e-6);
    EXPECT_NEAR(b.height(), 10, 1e-6);

    Path corner;
    corner.moveTo(Point{0, 0});
    // At a right angle the arc touches each leg 4 from the corner (10, 0): it begins at (6, 0) and
    // ends at (10, 4).
    corner.arcToPoint(Point{10, 0}, Point{10, 10}, 4);
    auto end = corner.currentPoint();
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->x, 10, 1e-6);  // the arc ends tangent to the second leg
    EXPECT_NEAR(end->y, 4, 1e-6);

    Path arc;
    arc.arc(Point{0, 0}, 10, 0, std::numbers::pi / 2, true);  // clockwise on screen: through +x+y
    EXPECT_NEAR(arc.bounds().maxY(), 10, 1e-6);
    // This tells the direction: the long way round would pass through x -10.
    EXPECT_NEAR(arc.bounds().minX(), 0, 1e-6);

    Path moved = Path::ellipse(Rect{0, 0, 10, 10});
    // The scaling applies before the translation, x to 2x + 100. The other order would put the
    // left edge at 200.
    moved.apply(AffineTransform::makeTranslation(100, 0).scaled(2, 1));
    EXPECT_NEAR(moved.bounds().minX(), 100, 1e-6);
    EXPECT_NEAR(moved.bounds().width(), 20, 1e-6);
    EXPECT_TRUE(Path().bounds().isNull());
    EXPECT_TRUE(Path().isEmpty());
}
