#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "ViewsFixture.h"
#include "gfx/Path.h"
#include "views/GradientLayer.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/ShapeLayer.h"
#include "views/View.h"

using namespace views;

namespace {

class RendererTest : public views::test::ViewsTest {};

std::filesystem::path sourceDir() {
    const char* dir = std::getenv("MURVEL_SOURCE_DIR");
    return dir ? dir : ".";
}

// A small scene: a rounded card with a border and shadow, a rotated square, a half-transparent circle
// clipped by its parent, a gradient, a partly stroked ring and a view that draws itself.
std::shared_ptr<View> demoScene() {
    auto root = View::create({0, 0, 120, 90});
    root->setBackgroundColor(gfx::Color::white());
    auto card = View::create({10, 10, 60, 40});
    card->setBackgroundColor(gfx::Color::fromRGB255(54, 49, 76));
    card->layer()->setCornerRadius(8);
    card->layer()->setBorderWidth(2);
    card->layer()->setBorderColor(gfx::Color::fromRGB255(255, 200, 0));
    card->layer()->setShadowOpacity(0.5);
    card->layer()->setShadowOffset({2, 2});
    card->layer()->setShadowRadius(2);
    card->setClipsToBounds(true);
    root->addSubview(card);
    auto dot = View::create({40, 20, 40, 40});
    dot->setBackgroundColor(gfx::Color(1, 0, 0, 1));
    dot->layer()->setCornerRadius(20);
    dot->setAlpha(0.5);
    card->addSubview(dot);
    auto square = View::create({85, 10, 20, 20});
    square->setBackgroundColor(gfx::Color(0, 0.6, 0, 1));
    square->setTransform(gfx::AffineTransform::makeRotation(std::numbers::pi / 4));
    root->addSubview(square);
    auto gradient = GradientLayer::create();
    gradient->setFrame({10, 60, 60, 20});
    gradient->setColors({gfx::Color(0, 0, 1, 1), gfx::Color(0, 1, 1, 1)});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    root->layer()->addSublayer(gradient);
    auto ring = ShapeLayer::create();
    ring->setFrame({80, 45, 35, 35});
    ring->setPath(gfx::Path::ellipse({2, 2, 31, 31}));
    ring->setFillColor(gfx::Color::clear());
    ring->setStrokeColor(gfx::Color::black());
    ring->setLineWidth(3);
    ring->setStrokeEnd(0.75);
    root->layer()->addSublayer(ring);
    struct Cross : View {
        using View::View;
        void drawRect(gfx::Context& c, const gfx::Rect& r) override {
            c.setStrokeColor(gfx::Color(0.5, 0, 0.5, 1));
            c.setLineWidth(2);
            c.moveTo({0, 0});
            c.lineTo({r.width(), r.height()});
            c.moveTo({r.width(), 0});
            c.lineTo({0, r.height()});
            c.strokePath();
        }
    };
    root->addSubview(std::make_shared<Cross>(gfx::Rect{85, 55, 10, 10}));
    return root;
}

TEST_F(RendererTest, DemoSceneMatchesTheReferencePicture) {
    auto scene = demoScene();
    auto reference = sourceDir() / "tests/views/data/demo_scene.png";
    if (std::getenv("MURVEL_UPDATE_REFERENCES")) {
        ASSERT_TRUE(Renderer::renderToPNG(*scene, reference, 2));
    }
    auto result = Renderer::compareWithReference(*scene, reference, 2, 8);
    EXPECT_TRUE(result.sameSize) << result.description();
    EXPECT_LT(result.differingFraction, 0.002) << result.description();
}

TEST_F(RendererTest, DrawsPresentationValues) {
    auto root = View::create({0, 0, 20, 10});
    auto box = View::create({0, 0, 10, 10});
    box->setBackgroundColor(gfx::Color::black());
    root->addSubview(box);
    View::animate(1, 0, AnimationOption::CurveLinear, [&] { box->setCenter({15, 5}); });
    auto start = Renderer::snapshot(*root);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->pixelAt(2, 5).alpha, 1);   // still on the left
    EXPECT_EQ(start->pixelAt(17, 5).alpha, 0);
    advance(1);
    auto end = Renderer::snapshot(*root);
    EXPECT_EQ(end->pixelAt(2, 5).alpha, 0);
    EXPECT_EQ(end->pixelAt(17, 5).alpha, 1);
    // A hidden view and its subviews draw nothing.
    box->setHidden(true);
    EXPECT_EQ(Renderer::snapshot(*root)->pixelAt(17, 5).alpha, 0);
}

}  // namespace
