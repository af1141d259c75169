// The logo loader: its artwork, the fitted paths and the looping outline and colour animations.
#include <gtest/gtest.h>

#include <numbers>

#include "support/ManualClockFixture.h"
#include "ui/MurvelAnimatedLoaderLayer.h"
#include "ui/SVGPathDecoder.h"
#include "views/KeyframeAnimation.h"

namespace murvel {
namespace {

using Type = gfx::PathElement::Type;

// Tests a looping logo loader in three steps: the raw artwork strings, the fitting of one string
// into a rectangle, and the animations built from the fitted paths. The steps depend on each
// other, since key outlines blend point by point and so need the same sequence of elements, which
// the artwork test pins down. The animation tests inspect the animation objects first and then
// step the manual clock, comparing what the layer shows at chosen moments of a pass.
class MurvelAnimatedLoaderLayerTest : public support::ManualClockFixture {
protected:
    // The layer's only animation of `keyPath` (they are added without keys).
    static std::shared_ptr<views::KeyframeAnimation> animation(const views::Layer& layer,
                                                               const char* keyPath) {
        std::shared_ptr<views::KeyframeAnimation> found;
        for (const auto& key : layer.animationKeys()) {
            auto a = std::dynamic_pointer_cast<views::KeyframeAnimation>(layer.animationForKey(key));
            if (a && a->keyPath == keyPath) {
                // A second match is reported but the search goes on, so the last one is returned;
                // with no match the result is null and callers must check it.
                EXPECT_FALSE(found) << "two animations of " << keyPath;
                found = a;
            }
        }
        return found;
    }
    static void expectLooping(const views::KeyframeAnimation& a, double duration) {
        EXPECT_EQ(a.duration, duration);
        // A million repeats make the loop endless in practice: passes of 0.25 s alone last 250,000
        // s, almost three days.
        EXPECT_EQ(a.repeatCount, 1'000'000);
        EXPECT_TRUE(a.autoreverses);
        EXPECT_FALSE(a.removedOnCompletion);
        EXPECT_EQ(a.timingFunction, views::TimingFunction::easeInEaseOut());
        EXPECT_TRUE(a.keyTimes.empty());
    }
    static void expectSamePath(const gfx::Path& a, const gfx::Path& b) {
        auto ea = a.elements(), eb = b.elements();
        // Guards the indexing below; a failed ASSERT leaves this helper, not the calling test.
        ASSERT_EQ(ea.size(), eb.size());
        for (size_t i = 0; i < ea.size(); ++i) {
            EXPECT_EQ(ea[i].type, eb[i].type);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(ea[i].points[k].x, eb[i].points[k].x, 1e-2);
                EXPECT_NEAR(ea[i].points[k].y, eb[i].points[k].y, 1e-2);
            }
        }
    }
    static void expectColor(const gfx::Color& c, int r, int g, int b, double alpha) {
        EXPECT_NEAR(c.red * 255, r, 0.01);
        EXPECT_NEAR(c.green * 255, g, 0.01);
        EXPECT_NEAR(c.blue * 255, b, 0.01);
        EXPECT_NEAR(c.alpha, alpha, 1e-4);
    }
};

std::vector<Type> typesOf(const gfx::Path& path) {
    std::vector<Type> types;
    for (const auto& e : path.elements()) types.push_back(e.type);
    return types;
}

// The artwork decodes without error into the element structure the animations rely on, at its sizes.
TEST_F(MurvelAnimatedLoaderLayerTest, ArtworkHasTheExpectedForm) {
    std::vector<Type> mark{Type::moveTo};
    mark.insert(mark.end(), 12, Type::curveTo);
    double previousWidth = 1e9;
    for (std::string_view frame : MurvelAnimatedLoaderLayer::markFrames()) {
        SVGPathDecoder decoder(3072, 0);
        gfx::Path path = decoder.pathFromString(frame, 3072);
        EXPECT_EQ(decoder.lastError(), "");
        EXPECT_EQ(typesOf(path), mark);
        gfx::Rect b = path.bounds();
        EXPECT_LT(b.width(), previousWidth);  // each frame smaller than the one before
        previousWidth = b.width();
        // 1536 is the middle of the 3072-unit artwork, so the mark shrinks roughly in place.
        EXPECT_NEAR(b.midX(), 1536, 60);
        EXPECT_NEAR(b.midY(), 1536, 60);
    }
    // Two outlines of four curves each, the outer edge and the edge of the hole.
    std::vector<Type> ring{Type::moveTo};
    ring.insert(ring.end(), 4, Type::curveTo);
    ring.push_back(Type::moveTo);
    ring.insert(ring.end(), 4, Type::curveTo);
    // Origin and size, so the first ring runs from 300 to 2790 and the second from 465 to 2620.
    const gfx::Rect spans[] = {{300, 300, 2490, 2490}, {465, 465, 2155, 2155}};
    for (int i = 0; i < 2; ++i) {
        SVGPathDecoder decoder(3072, 0);
        gfx::Path path = decoder.pathFromString(MurvelAnimatedLoaderLayer::ringFrames()[i], 3072);
        EXPECT_EQ(decoder.lastError(), "");
        EXPECT_EQ(typesOf(path), ring);
        gfx::Rect b = path.bounds();
        EXPECT_NEAR(b.minX(), spans[i].minX(), 1);
        EXPECT_NEAR(b.maxX(), spans[i].maxX(), 1);
        EXPECT_NEAR(b.minY(), spans[i].minY(), 1);
        EXPECT_NEAR(b.maxY(), spans[i].maxY(), 1);
        EXPECT_FALSE(path.contains({1536, 1536}));  // the ring has a hole
    }
}

TEST_F(MurvelAnimatedLoaderLayerTest, MakePathFitsTheSmallerSideAtTheOrigin) {
    const char* square = "M0,0L3072,0L3072,3072L0,3072Z";
    // The smaller side, 40, sets the scale of 40 / 3072, and the square sits at the rectangle's
    // origin instead of being centred in its width of 60.
    EXPECT_EQ(MurvelAnimatedLoaderLayer::makePath(square, 0, {10, 20, 60, 40}, 3072).bounds(),
              (gfx::Rect{10, 20, 40, 40}));
    auto turned =
        MurvelAnimatedLoaderLayer::makePath("M0,0", std::numbers::pi / 2, {10, 20, 30, 90}, 3072).elements();
    ASSERT_EQ(turned.size(), 1u);
    // The fitted side is 30 here, and the artwork's top left corner lands at (10 + 30, 20), the
    // top right: a quarter turn clockwise about the middle of the fitted square.
    EXPECT_NEAR(turned[0].points[0].x, 40, 1e-2);
    EXPECT_NEAR(turned[0].points[0].y, 20, 1e-2);
}

TEST_F(MurvelAnimatedLoaderLayerTest, MarkMorphsThroughTenOutlinesAndBack) {
    auto layer = MurvelAnimatedLoaderLayer::create();
    // Set before the animation is created, since the outlines checked below are fitted to this
    // box.
    layer->setFrame({0, 0, 40, 40});
    layer->createAnimation1(0.5);
    auto a = animation(*layer, "path");
    ASSERT_TRUE(a);
    expectLooping(*a, 0.5);
    EXPECT_EQ(a->calculationMode, "cubic");
    ASSERT_EQ(a->values.size(), 10u);
    const auto& frames = MurvelAnimatedLoaderLayer::markFrames();
    // The list runs through frames 0 to 4 upright, then 4 to 0 turned by a quarter. Values 4 and 5
    // are thus the smallest frame before and after the turn, and value 9 is the first frame
    // turned.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        expectSamePath(std::get<gfx::Path>(a->values[i]),
                       MurvelAnimatedLoaderLayer::makePath(frames[i], 0, {0, 0, 40, 40}, 3072));
        expectSamePath(
            std::get<gfx::Path>(a->values[9 - i]),
            MurvelAnimatedLoaderLayer::makePath(frames[i], std::numbers::pi / 2, {0, 0, 40, 40}, 3072));
    }
    ASSERT_TRUE(layer->path());
    expectSamePath(*layer->path(), std::get<gfx::Path>(a->values[0]));

    // On the clock: the first outline at the start, the last at the end of one pass, the first again after
    // the reverse pass; in between an outline of the same form that is none of the key outlines.
    expectSamePath(*layer->presentationPath(), std::get<gfx::Path>(a->values[0]));
    advance(0.25);
    gfx::Path middle = *layer->presentationPath();
    EXPECT_EQ(typesOf(middle), typesOf(std::get<gfx::Path>(a->values[0])));
    // Halfway, the outline lies between the smallest frame and its turned copy; the width shows
    // that blending has not collapsed it.
    EXPECT_GT(middle.bounds().width(), 1);
    advance(0.25);
    expectSamePath(*layer->presentationPath(), std::get<gfx::Path>(a->values[9]));
    advance(0.5);
    expectSamePath(*layer->presentationPath(), std::get<gfx::Path>(a->values[0]));
    advance(1000);
    EXPECT_TRUE(animation(*layer, "path"));  // still running
}

TEST_F(MurvelAnimatedLoaderLayerTest, ColoursPulse) {
    auto mark = MurvelAnimatedLoaderLayer::create();
    mark->createColorAnimation1(0.5);
    auto a = animation(*mark, "fillColor");
    ASSERT_TRUE(a);
    expectLooping(*a, 0.5);
    EXPECT_EQ(a->calculationMode, "linear");
    expectColor(mark->presentation().fillColor, 204, 204, 204, 1);
    advance(0.25);
    expectColor(mark->presentation().fillColor, 135, 140, 149, 1);
    // The grey is back after a single forward pass, so the colours themselves go there and back
    // within 0.5 s.
    advance(0.25);
    expectColor(mark->presentation().fillColor, 204, 204, 204, 1);

    auto ring = MurvelAnimatedLoaderLayer::create();
    ring->setFrame({0, 0, 40, 40});
    ring->createAnimation2(0.25);
    ring->createColorAnimation2(0.25);
    auto outline = animation(*ring, "path");
    ASSERT_TRUE(outline);
    expectLooping(*outline, 0.25);
    EXPECT_EQ(outline->calculationMode, "cubic");
    ASSERT_EQ(outline->values.size(), 2u);
    expectSamePath(*ring->path(), MurvelAnimatedLoaderLayer::makePath(
                                      MurvelAnimatedLoaderLayer::ringFrames()[0], 0, {0, 0, 40, 40}, 3072));
    expectColor(ring->presentation().fillColor, 165, 167, 173, 0.2);
    advance(0.25);
    expectColor(ring->presentation().fillColor, 135, 140, 149, 1);
    // Unlike the mark, the ring reaches its far colour at the end of a pass and needs the reverse
    // pass to return.
    advance(0.25);
    expectColor(ring->presentation().fillColor, 165, 167, 173, 0.2);
}

}  // namespace
}  // namespace murvel
