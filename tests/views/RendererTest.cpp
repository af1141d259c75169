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
#include "views/PropertyAnimator.h"
#include "views/View.h"
#include "views/VisualEffectView.h"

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

// How far neighbouring pixels of a row differ on average (sharp stripes: large; blurred: small).
double roughness(const gfx::Image& image, int x0, int x1, int y) {
    double sum = 0;
    for (int x = x0; x + 1 < x1; ++x) sum += std::abs(image.pixelAt(x + 1, y).red - image.pixelAt(x, y).red);
    return sum / (x1 - x0 - 1);
}

TEST_F(RendererTest, VisualEffectViewBlursWhatIsBehindItAndFadesWithItsEffect) {
    struct Stripes : View {
        using View::View;
        void drawRect(gfx::Context& c, const gfx::Rect& r) override {
            c.setFillColor(gfx::Color::black());
            for (double x = 0; x < r.width(); x += 4) c.fillRect({x, 0, 2, r.height()});
        }
    };
    auto root = std::make_shared<Stripes>(gfx::Rect{0, 0, 80, 40});
    root->setBackgroundColor(gfx::Color::white());
    auto blur = VisualEffectView::create(BlurEffect{BlurEffectStyle::Light});
    blur->setFrame({40, 0, 40, 40});
    root->addSubview(blur);
    auto image = Renderer::snapshot(*root, 1);
    ASSERT_TRUE(image);
    double sharp = roughness(*image, 2, 38, 20), frosted = roughness(*image, 44, 76, 20);
    EXPECT_GT(sharp, 0.4);
    EXPECT_LT(frosted, 0.05);
    EXPECT_GT(image->pixelAt(60, 20).red, 0.5);  // the light wash lifts the grey

    // Half way through taking the effect away, half of the sharp stripes show again.
    auto animator = PropertyAnimator::create(1, AnimationCurve::Linear, [&] { blur->setEffect(std::nullopt); });
    animator->setFractionComplete(0.5);
    image = Renderer::snapshot(*root, 1);
    double half = roughness(*image, 44, 76, 20);
    EXPECT_GT(half, frosted + 0.15);
    EXPECT_LT(half, sharp - 0.15);
    animator->setFractionComplete(1);
    animator->startAnimation();
    advance(0.1);
    image = Renderer::snapshot(*root, 1);
    EXPECT_NEAR(roughness(*image, 44, 76, 20), sharp, 0.05);
}

}  // namespace
