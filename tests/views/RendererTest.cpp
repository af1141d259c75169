#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "ViewsFixture.h"
#include "gfx/ImageComparison.h"
#include "gfx/Path.h"
#include "support/SourceTree.h"
#include "views/Compositor.h"
#include "views/GradientLayer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/PropertyAnimator.h"
#include "views/Renderer.h"
#include "views/ShapeLayer.h"
#include "views/Transaction.h"
#include "views/View.h"
#include "views/VisualEffectView.h"

using namespace views;

namespace {

class RendererTest : public views::test::ViewsTest {};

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
    auto reference = support::sourceTree() / "tests/views/data/demo_scene.png";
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
    EXPECT_EQ(start->pixelAt(2, 5).alpha, 1);  // still on the left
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
    auto animator =
        PropertyAnimator::create(1, AnimationCurve::Linear, [&] { blur->setEffect(std::nullopt); });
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

// Counts its drawings.
struct Counting : View {
    using View::View;
    int draws = 0;
    gfx::Color color = gfx::Color(0.2, 0.4, 0.8, 1);
    void drawRect(gfx::Context& c, const gfx::Rect& r) override {
        ++draws;
        c.setFillColor(color);
        c.fillEllipse(r);
    }
};

// Equal pixels, or (`tolerance` > 0) pixels where anti-aliasing of rotated bitmaps cut at another row may
// move a channel by that many 255ths.
bool samePixels(const gfx::Image& a, const gfx::Image& b, int tolerance = 0) {
    auto result = gfx::ImageComparison::compare(a, b, tolerance);
    return result.sameSize && result.differingFraction == 0;
}

// A bitmap of one colour at scale 2: a rectangle filling it, or the oval within it.
std::shared_ptr<gfx::Image> plain(gfx::Color color, gfx::Size size, bool round = false) {
    gfx::BitmapContext bitmap(size, 2, true);
    bitmap.setFillColor(color);
    if (round) {
        bitmap.fillEllipse({{0, 0}, size});
    } else {
        bitmap.fillRect({{0, 0}, size});
    }
    return bitmap.makeImage();
}

class CompositorTest : public RendererTest {
protected:
    gfx::BitmapContext target{{120, 90}, 2, true};
    Compositor compositor;
    std::vector<Compositor::PixelRect> frame(View& root) {
        root.layoutIfNeeded();
        return compositor.renderFrame(*root.layer(), target, gfx::Color::black());
    }
    // What a full drawing from scratch gives, on the same black ground.
    static std::shared_ptr<gfx::Image> fresh(View& root) {
        gfx::BitmapContext bitmap({120, 90}, 2, true);
        Compositor scratch;
        root.layoutIfNeeded();
        scratch.renderFrame(*root.layer(), bitmap, gfx::Color::black());
        return bitmap.makeImage();
    }
};

TEST_F(CompositorTest, KeepsDrawingsUntilTheirContentChangesAndRepaintsOnlyTheDamage) {
    auto root = demoScene();
    auto dot = std::make_shared<Counting>(gfx::Rect{4, 4, 12, 12});
    root->addSubview(dot);
    EXPECT_FALSE(frame(*root).empty());
    int drawn = dot->draws;
    EXPECT_EQ(drawn, 1 + 1);  // the one-pixel probe, then the store
    EXPECT_TRUE(frame(*root).empty()) << "nothing changed, nothing repainted";

    // Moving by whole pixels reuses the drawing; the damage covers where it was and where it is.
    dot->setCenter({20, 30});
    auto damage = frame(*root);
    EXPECT_EQ(dot->draws, drawn);
    ASSERT_FALSE(damage.empty());
    int64_t pixels = 0;
    for (auto& r : damage) pixels += int64_t(r.width) * r.height;
    EXPECT_LT(pixels, 120 * 90 * 4 / 2);
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root)));

    // A change of content draws it again.
    dot->color = gfx::Color(1, 0.5, 0, 1);
    dot->setNeedsDisplay();
    EXPECT_FALSE(frame(*root).empty());
    EXPECT_EQ(dot->draws, drawn + 1);
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root)));
}

TEST_F(CompositorTest, LayersShowingTheSameImageAlikeShareOnePicture) {
    auto root = View::create({0, 0, 120, 90});
    root->setBackgroundColor(gfx::Color::white());
    auto photo = [](gfx::Color color) {
        gfx::BitmapContext bitmap({7, 5}, 1, true);
        bitmap.setFillColor(color);
        bitmap.fillEllipse({1, 1, 5, 3});
        return bitmap.makeImage();
    };
    auto red = photo(gfx::Color(1, 0, 0, 1)), blue = photo(gfx::Color(0, 0, 1, 1));
    std::vector<std::shared_ptr<ImageView>> thumbnails;
    for (int i = 0; i < 3; ++i) {
        auto view = std::make_shared<ImageView>(red);
        view->setFrame({4.0 + i * 30, 10, 24, 16});  // whole pixels apart: the same picture each
        view->setContentMode(ContentMode::ScaleAspectFill);
        view->layer()->setCornerRadius(4);
        view->setClipsToBounds(true);
        root->addSubview(view);
        thumbnails.push_back(view);
    }
    frame(*root);
    for (auto& view : thumbnails) view->setImage(blue);
    frame(*root);
    EXPECT_EQ(compositor.lastStats().storesDrawn, 1u) << "one picture for three layers";
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root)));

    // Back to an image still shown elsewhere: nothing to draw. Another size, or a layer asked to display
    // again, draws its own.
    thumbnails[0]->setImage(red);
    frame(*root);
    thumbnails[1]->setImage(red);
    frame(*root);
    EXPECT_EQ(compositor.lastStats().storesDrawn, 0u);
    thumbnails[2]->setFrame({64, 10, 20, 16});
    thumbnails[0]->layer()->setNeedsDisplay();
    frame(*root);
    EXPECT_EQ(compositor.lastStats().storesDrawn, 2u);
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root)));
}

TEST_F(CompositorTest, HiddenAndOffWindowLayersCostNothing) {
    auto root = View::create({0, 0, 120, 90});
    root->setBackgroundColor(gfx::Color::white());
    auto hidden = std::make_shared<Counting>(gfx::Rect{10, 10, 20, 20});
    hidden->setHidden(true);
    auto away = std::make_shared<Counting>(gfx::Rect{500, 10, 20, 20});
    auto clipped = View::create({0, 0, 60, 90});
    clipped->setClipsToBounds(true);
    auto outside = std::make_shared<Counting>(gfx::Rect{70, 10, 20, 20});
    clipped->addSubview(outside);
    for (auto& v : std::vector<std::shared_ptr<View>>{hidden, away, clipped}) root->addSubview(v);
    frame(*root);
    EXPECT_EQ(hidden->draws + away->draws + outside->draws, 0);
    EXPECT_EQ(compositor.lastStats().operations, 1u);  // the white ground

    // Their changes repaint nothing.
    away->setNeedsDisplay();
    away->setCenter({600, 40});
    hidden->setNeedsDisplay();
    EXPECT_TRUE(frame(*root).empty());
    EXPECT_EQ(hidden->draws + away->draws + outside->draws, 0);
}

TEST_F(CompositorTest, KeptFramesMatchFreshDrawingsThroughChanges) {
    auto root = demoScene();
    auto grid = View::create({0, 0, 120, 90});
    std::vector<std::shared_ptr<View>> cells;
    for (int i = 0; i < 12; ++i) {
        auto cell =
            std::make_shared<Counting>(gfx::Rect{double(i % 4) * 28 + 4, double(i / 4) * 28 + 4, 24, 24});
        cell->layer()->setCornerRadius(i % 2 ? 5 : 0);
        cell->setBackgroundColor(gfx::Color(0.9, 0.9, double(i) / 12, 1));
        grid->addSubview(cell);
        cells.push_back(cell);
    }
    root->addSubview(grid);
    frame(*root);
    const std::vector<std::function<void()>> changes = {
        [&] {
            cells[1]->setCenter({cells[1]->center().x + 0.3, cells[1]->center().y});
        },  // by a fraction
        [&] { cells[2]->setBackgroundColor(gfx::Color(0, 0.5, 0, 1)); },
        [&] { cells[3]->setAlpha(0.4); },
        [&] { cells[4]->removeFromSuperview(); },
        [&] { grid->bringSubviewToFront(cells[5].get()); },
        [&] { cells[6]->setHidden(true); },
        [&] { cells[7]->setTransform(gfx::AffineTransform::makeRotation(0.3)); },
        [&] {
            grid->setBounds({0, 9, 120, 90});
        },  // scrolled
        [&] { cells[8]->layer()->setShadowOpacity(0.6); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        frame(*root);
        EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root), 2)) << "after change " << i;
    }
}

TEST_F(CompositorTest, MovingLayersKeepTheirBitmapsUntilTheyRestOrTheirContentChanges) {
    auto root = View::create({0, 0, 120, 90});
    root->setBackgroundColor(gfx::Color::white());
    auto leaf = std::make_shared<Counting>(gfx::Rect{10, 10, 24, 24});
    root->addSubview(leaf);
    // Half transparent with a sublayer: drawn as one bitmap with what it holds.
    auto group = View::create({60, 20, 30, 30});
    group->setAlpha(0.6);
    group->setBackgroundColor(gfx::Color(0, 0.5, 0, 1));
    auto inner = std::make_shared<Counting>(gfx::Rect{5, 5, 20, 20});
    group->addSubview(inner);
    root->addSubview(group);
    frame(*root);
    auto draws = [&] { return std::pair{leaf->draws, inner->draws}; };

    double step = 0;
    auto move = [&](double scale) {
        step += 1;
        auto t = gfx::AffineTransform::makeScale(scale, scale);
        leaf->setTransform(t);
        group->setTransform(t.rotated(0.01 * step));
        leaf->setCenter({22 + 0.37 * step, 22});
        group->setCenter({75, 35 + 0.41 * step});
        frame(*root);
    };
    // The first move draws exactly where the layers land; while they keep moving and scaling (within a
    // half again of that), the bitmaps are shown transformed.
    move(1.05);
    auto moved = draws();
    for (double scale : {1.1, 1.25, 1.4, 1.5}) {
        move(scale);
        EXPECT_EQ(draws(), moved) << "at " << scale;
        EXPECT_EQ(compositor.lastStats().storesDrawn, 0u) << "at " << scale;
        EXPECT_GT(compositor.lastStats().damagedPixels, 0);
    }
    // Grown well past the bitmap's scale: made again, so as not to show soft.
    move(1.75);
    EXPECT_EQ(draws(), std::pair(moved.first + 1, moved.second + 1));
    moved = draws();

    // A change of content while moving draws that content again, in a group too.
    move(1.8);
    leaf->color = gfx::Color(1, 0.5, 0, 1);
    leaf->setNeedsDisplay();
    inner->color = gfx::Color(0.5, 0, 1, 1);
    inner->setNeedsDisplay();
    move(1.85);
    EXPECT_EQ(draws(), std::pair(moved.first + 1, moved.second + 1));
    moved = draws();
    move(1.9);
    EXPECT_EQ(draws(), moved);

    // At rest: drawn exactly once more, as a fresh drawing shows it, and kept from then on.
    frame(*root);
    auto rested = draws();
    EXPECT_EQ(rested, std::pair(moved.first + 1, moved.second + 1));
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root), 2));
    EXPECT_TRUE(frame(*root).empty());
    EXPECT_EQ(draws(), rested);
}

TEST_F(CompositorTest, MovingImagesScaleFromTheirPictureWithoutBitmapsOfTheirOwn) {
    // A disc picture of 96 pixels shown at 24 points (48 pixels on this target), and one on a background,
    // which has a bitmap of its own whatever it does. Two such scenes: one shown frame after frame, the other
    // drawn afresh each time (bitmaps live on the layers, so one scene cannot serve both).
    gfx::BitmapContext picture({96, 96}, 1, false);
    picture.setFillColor(gfx::Color(0.1, 0.3, 0.9, 1));
    picture.fillEllipse({0, 0, 96, 96});
    picture.setFillColor(gfx::Color(1, 0.8, 0, 1));
    picture.fillRect({30, 20, 36, 56});
    struct Scene {
        std::shared_ptr<View> root;
        std::shared_ptr<ImageView> disc, backed;
    };
    auto makeScene = [&] {
        // An image of its own each: layers showing one image alike share their bitmaps.
        auto image = picture.makeImage();
        Scene scene{View::create({0, 0, 120, 90}), std::make_shared<ImageView>(image),
                    std::make_shared<ImageView>(image)};
        scene.root->setBackgroundColor(gfx::Color::white());
        scene.disc->setFrame({20, 20, 24, 24});
        scene.backed->setFrame({70, 20, 24, 24});
        scene.backed->setBackgroundColor(gfx::Color(0, 0, 0, 0.2));
        scene.root->addSubview(scene.disc);
        scene.root->addSubview(scene.backed);
        return scene;
    };
    Scene shown = makeScene(), reference = makeScene();
    auto change = [&](const std::function<void(Scene&)>& what) {
        what(shown);
        what(reference);
        frame(*shown.root);
    };
    frame(*shown.root);

    // Scaled from a tenth to twice its size while it moves: shown from the picture or a halved copy of it,
    // close to what an exact drawing shows.
    int step = 0;
    for (double scale : {0.9, 0.5, 0.25, 0.1, 0.3, 0.7, 1.2, 1.7, 2.0}) {
        ++step;
        change([&](Scene& scene) {
            scene.disc->setTransform(gfx::AffineTransform::makeScale(scale, scale));
            scene.disc->setCenter({40 + step * 0.7, 40 + step * 0.3});
        });
        if (step > 1) {
            EXPECT_EQ(compositor.lastStats().storesDrawn, 0u) << "at " << scale;
        }
        auto compared = gfx::ImageComparison::compare(*target.makeImage(), *fresh(*reference.root), 48);
        EXPECT_LT(compared.differingFraction, 0.01) << "at " << scale << ": " << compared.description();
    }
    // At rest: an exact bitmap, as a fresh drawing shows it.
    frame(*shown.root);
    EXPECT_EQ(compositor.lastStats().storesDrawn, 1u);
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*reference.root), 2));

    change([](Scene& scene) { scene.backed->setTransform(gfx::AffineTransform::makeScale(0.9, 0.9)); });
    change([](Scene& scene) { scene.backed->setTransform(gfx::AffineTransform::makeScale(0.4, 0.4)); });
    EXPECT_EQ(compositor.lastStats().storesDrawn, 1u) << "its background is drawn with it";

    // A new disc its owner grows frame by frame: shown from its picture from the first frame it shows in,
    // and drawn exactly once it is let rest.
    auto image = picture.makeImage();
    auto grown = std::make_shared<ImageView>(image), grownReference = std::make_shared<ImageView>(image);
    for (auto& disc : {grown, grownReference}) {
        disc->setFrame({60, 50, 24, 24});
        disc->layer()->setDrivenFrameByFrame(true);
    }
    shown.root->addSubview(grown);
    reference.root->addSubview(grownReference);
    for (double scale : {0.05, 0.2, 0.6, 1.0}) {
        change([&](Scene& scene) {
            auto& disc = &scene == &shown ? grown : grownReference;
            disc->setTransform(gfx::AffineTransform::makeScale(scale, scale));
        });
        EXPECT_EQ(compositor.lastStats().storesDrawn, 0u) << "at " << scale;
    }
    grown->layer()->setDrivenFrameByFrame(false);
    grownReference->layer()->setDrivenFrameByFrame(false);
    frame(*shown.root);
    EXPECT_EQ(compositor.lastStats().storesDrawn, 1u);
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*reference.root), 2));
}

TEST_F(CompositorTest, ImagesShownUnstoredAreStretchedStraightIntoTheFrame) {
    // A picture at a quarter of the target's density, stretched over most of the window as it fades in and
    // is replaced: no bitmap of the layer's own is ever made, and the frames match a scene that makes one.
    struct Unstored : Layer {
        bool showsContentsUnstored() const override { return true; }
    };
    auto picture = [](const gfx::Color& color) {
        gfx::BitmapContext bitmap({25, 20}, 1, false);
        bitmap.setFillColor(gfx::Color::white());
        bitmap.fillRect({0, 0, 25, 20});
        bitmap.setFillColor(color);
        bitmap.fillEllipse({3, 2, 18, 15});
        return bitmap.makeImage();
    };
    auto first = picture(gfx::Color(0.1, 0.3, 0.9, 1)), second = picture(gfx::Color(0.9, 0.5, 0.1, 1));
    auto makeScene = [](std::shared_ptr<ImageView> veil) {
        auto root = View::create({0, 0, 120, 90});
        root->setBackgroundColor(gfx::Color(0.2, 0.6, 0.3, 1));
        veil->setFrame({5, 5, 100, 80});
        veil->setContentMode(ContentMode::ScaleToFill);
        root->addSubview(veil);
        return root;
    };
    auto shownVeil = std::make_shared<ImageView>(std::make_shared<Unstored>());
    auto referenceVeil = std::make_shared<ImageView>(std::shared_ptr<gfx::Image>());
    auto shown = makeScene(shownVeil), reference = makeScene(referenceVeil);
    auto expectLikeTheReference = [&](const char* when) {
        EXPECT_EQ(compositor.lastStats().storesDrawn, 0u) << when;
        auto compared = gfx::ImageComparison::compare(*target.makeImage(), *fresh(*reference), 8);
        EXPECT_EQ(compared.differingFraction, 0) << when << ": " << compared.description();
    };
    for (auto& veil : {shownVeil, referenceVeil}) {
        veil->setImage(first);
        veil->setAlpha(0.5);
    }
    frame(*shown);
    expectLikeTheReference("half faded in");
    shownVeil->setAlpha(1);
    referenceVeil->setAlpha(1);
    frame(*shown);
    expectLikeTheReference("opaque");
    EXPECT_TRUE(frame(*shown).empty()) << "nothing changed: nothing repainted";
    shownVeil->setImage(second);
    referenceVeil->setImage(second);
    frame(*shown);
    expectLikeTheReference("another picture");
}

TEST_F(CompositorTest, WhatAStretchedBitmapBlursPastItsEdgesIsRepaintedWhenItRests) {
    // While a layer moves, its bitmap is shown stretched from the size it was made at, and the filter blends
    // its edge pixels outwards, past the layer's bounds. A bar made in its own space while it turns small
    // comes back, stretched, to where its top edge falls on a whole pixel: the row above it is tinted in
    // that frame, and must be as a fresh drawing shows it once the bar rests.
    auto root = View::create({0, 0, 120, 90});
    root->setBackgroundColor(gfx::Color(0.2, 0.2, 0.3, 1));
    auto bar = View::create({10, 20, 23, 2});
    bar->setBackgroundColor(gfx::Color::white());
    bar->layer()->setCornerRadius(1);
    root->addSubview(bar);
    frame(*root);
    bar->setTransform(gfx::AffineTransform::makeRotation(0.3).scaled(0.85, 0.85));
    frame(*root);  // the first move: drawn at that size
    bar->setTransform(gfx::AffineTransform::identity());
    frame(*root);  // still moving: the small bitmap stretched back to full size
    frame(*root);  // at rest: drawn exactly again
    EXPECT_EQ(compositor.lastStats().storesDrawn, 1u);
    auto compared = gfx::ImageComparison::compare(*target.makeImage(), *fresh(*root), 0);
    EXPECT_EQ(compared.differingFraction, 0) << compared.description();
}

TEST_F(CompositorTest, LetsGoOfTheBitmapsOfLayersTakenOutOfTheTree) {
    auto root = View::create({0, 0, 120, 90});
    auto taken = std::make_shared<Counting>(gfx::Rect{10, 10, 24, 24});
    auto hidden = std::make_shared<Counting>(gfx::Rect{50, 10, 24, 24});
    for (auto& v : {taken, hidden}) root->addSubview(v);
    frame(*root);
    ASSERT_TRUE(taken->layer()->backingStore && hidden->layer()->backingStore);
    taken->removeFromSuperview();
    hidden->setHidden(true);
    for (int i = 0; i < 60; ++i) frame(*root);
    EXPECT_FALSE(taken->layer()->backingStore) << "out of the tree";
    EXPECT_TRUE(hidden->layer()->backingStore) << "still in the tree: kept for when it shows again";
}

TEST_F(CompositorTest, WhatOpaquePixelsCoverIsLeftOutWithoutChangingThePicture) {
    Transaction::begin();
    Transaction::setDisableActions(true);  // layers go where they are put at once
    // A white ground over the left half only: the right half shows the frame's background between discs.
    auto root = View::create({0, 0, 120, 90});
    auto ground = View::create({0, 0, 60, 90});
    ground->setBackgroundColor(gfx::Color::white());
    root->addSubview(ground);
    auto disc = [](gfx::Color color, double side) {
        gfx::BitmapContext bitmap({side, side}, 2, true);
        bitmap.setFillColor(color);
        bitmap.fillEllipse({0, 0, side, side});
        bitmap.setFillColor(gfx::Color(1, 1, 1, 0.6));  // a translucent mark over the opaque middle
        bitmap.fillRect({side / 3, side / 3, side / 3, 2});
        return bitmap.makeImage();
    };
    // A pile of discs, each partly over the one before, in a clipped column; some faded, one turned, one
    // wholly under a larger one above it.
    auto column = View::create({10, 5, 100, 80});
    column->setClipsToBounds(true);
    root->addSubview(column);
    std::vector<std::shared_ptr<Layer>> discs;
    for (int i = 0; i < 24; ++i) {
        auto layer = Layer::create();
        double side = 14 + (i * 7) % 11;
        layer->setContents(disc(gfx::Color(double(i % 5) / 4, 0.3, double(i % 3) / 2, 1), side));
        layer->setBounds({0, 0, side, side});
        layer->setPosition({10.0 + (i * 13) % 80, 6.0 + i * 3});
        if (i % 7 == 3) layer->setOpacity(0.5);
        if (i == 11) layer->setAffineTransform(gfx::AffineTransform::makeRotation(0.4));
        column->layer()->addSublayer(layer);
        discs.push_back(layer);
    }
    auto small = Layer::create();
    small->setContents(disc(gfx::Color(0, 0, 1, 1), 8));
    small->setFrame({40, 40, 8, 8});
    auto big = Layer::create();
    big->setContents(disc(gfx::Color(1, 0.5, 0, 1), 30));
    big->setFrame({29, 29, 30, 30});
    root->layer()->addSublayer(small);
    root->layer()->addSublayer(big);
    auto reference = [&] {
        gfx::BitmapContext bitmap({120, 90}, 2, true);
        bitmap.setFillColor(gfx::Color::black());
        bitmap.fillRect({0, 0, 120, 90});
        Compositor::draw(*root->layer(), bitmap);
        return bitmap.makeImage();
    };
    frame(*root);
    EXPECT_TRUE(samePixels(*target.makeImage(), *reference()));
    // Moved by whole and by half points, faded and brought up: only the damage is drawn again.
    for (int step = 0; step < 6; ++step) {
        for (size_t i = step % 2; i < discs.size(); i += 2) {
            auto p = discs[i]->position();
            discs[i]->setPosition({p.x + (step % 3 == 2 ? 0.5 : 3), p.y - 2});
        }
        discs[static_cast<size_t>(step * 3)]->setOpacity(step % 2 ? 1 : 0.7);
        column->layer()->addSublayer(discs[static_cast<size_t>(step * 4)]);
        frame(*root);
        EXPECT_TRUE(samePixels(*target.makeImage(), *reference())) << "after step " << step;
    }
    EXPECT_GT(compositor.lastStats().operationsHidden, 0u) << "the small disc under the large one";
    Transaction::commit();
}

TEST_F(CompositorTest, ABitmapCoveredInItsMiddleIsDrawnOnlyBesideIt) {
    Transaction::begin();
    Transaction::setDisableActions(true);
    auto root = View::create({0, 0, 120, 90});
    // A translucent band (drawn twice anywhere, it would come out darker) under an opaque block and an
    // opaque oval over the middle of its rows: those rows show on both sides of them (a sliver left of the
    // block), others across.
    auto band = Layer::create();
    band->setContents(plain(gfx::Color(0.9, 0.2, 0.1, 0.5), {110, 50}));
    band->setFrame({5, 20, 110, 50});
    auto block = Layer::create();
    block->setContents(plain(gfx::Color(0.1, 0.3, 0.9, 1), {60, 12}));
    block->setFrame({8, 14, 60, 12});
    auto oval = Layer::create();
    oval->setContents(plain(gfx::Color(0.2, 0.8, 0.3, 1), {80, 24}, true));
    oval->setFrame({20, 36, 80, 24});
    root->layer()->addSublayer(band);
    root->layer()->addSublayer(block);
    root->layer()->addSublayer(oval);
    // The bitmaps' pixels are measured once they have shown for a few frames.
    for (int i = 0; i < 4; ++i) {
        compositor.invalidate();
        frame(*root);
    }
    EXPECT_TRUE(samePixels(*target.makeImage(), *fresh(*root)));
    // Everything but most of the 120 x 12 pixels of the band under the block (and more under the oval).
    int64_t everything = 220 * 100 + 120 * 24 + 160 * 48;
    EXPECT_LT(compositor.lastStats().pixelsPlaced, everything - 100 * 8);
    Transaction::commit();
}

// Each band of rows drawn in parallel finds for itself what is covered in its rows: bitmaps that reach over
// the bands' edges are left out and drawn beside their cover just as one band drawing everything would.
TEST_F(CompositorTest, WhatIsCoveredIsFoundBandByBandWithTheSamePixels) {
    Transaction::begin();
    Transaction::setDisableActions(true);
    auto root = View::create({0, 0, 240, 180});
    // Translucent stripes (drawn twice anywhere, they would come out darker) under tall opaque blocks and
    // ovals, placed on odd device pixels so that cells and bands part rows unevenly.
    for (int i = 0; i < 6; ++i) {
        auto stripe = Layer::create();
        stripe->setContents(plain(gfx::Color(0.9, 0.2, 0.1 * i, 0.5), {230, 26}));
        stripe->setFrame({5, 3.5 + 29 * i, 230, 26});
        root->layer()->addSublayer(stripe);
    }
    for (int i = 0; i < 5; ++i) {
        auto cover = Layer::create();
        gfx::Size size{30 + 7.0 * i, 100 + 13.0 * i};
        cover->setContents(plain(gfx::Color(0.1, 0.2 * i, 0.9, 1), size, i % 2 == 1));
        cover->setFrame({{8 + 45.5 * i, 11.5 + 3 * i}, size});
        root->layer()->addSublayer(cover);
    }
    gfx::BitmapContext banded({240, 180}, 2, true), single({240, 180}, 2, true);
    Compositor parallel, serial;
    serial.setParallel(false);
    // The bitmaps' pixels are measured once they have shown for a few frames.
    for (int i = 0; i < 4; ++i) {
        parallel.invalidate();
        serial.invalidate();
        parallel.renderFrame(*root->layer(), banded, gfx::Color::black());
        serial.renderFrame(*root->layer(), single, gfx::Color::black());
    }
    ASSERT_GT(parallel.lastStats().bands, 1u);
    EXPECT_EQ(serial.lastStats().bands, 1u);
    // What the covers hide of the stripes (over 50,000 pixels) is left out.
    int64_t everything = 6 * 460 * 52;
    for (int i = 0; i < 5; ++i) everything += (60 + 14 * i) * (200 + 26 * i);
    EXPECT_LT(parallel.lastStats().pixelsPlaced, everything - 45'000);
    EXPECT_EQ(parallel.lastStats().operationsHidden, serial.lastStats().operationsHidden);
    EXPECT_TRUE(samePixels(*banded.makeImage(), *single.makeImage()));
    gfx::BitmapContext reference({240, 180}, 2, true);
    reference.setFillColor(gfx::Color::black());
    reference.fillRect({0, 0, 240, 180});
    Compositor::draw(*root->layer(), reference);
    EXPECT_TRUE(samePixels(*banded.makeImage(), *reference.makeImage()));
    Transaction::commit();
}

TEST_F(CompositorTest, ParallelBandsAreDeterministic) {
    auto root = demoScene();
    for (int i = 0; i < 30; ++i) {
        auto v =
            std::make_shared<Counting>(gfx::Rect{double(i % 6) * 19 + 0.4, double(i / 6) * 17 + 0.7, 15, 13});
        v->layer()->setCornerRadius(3);
        v->setBackgroundColor(gfx::Color(0.5, double(i) / 30, 0.3, 0.8));
        v->setTransform(gfx::AffineTransform::makeRotation(i % 3 ? 0 : 0.2));
        root->addSubview(v);
    }
    gfx::BitmapContext big({120, 90}, 4, true);  // large enough to be split
    Compositor parallel;
    parallel.renderFrame(*root->layer(), big);
    ASSERT_GT(parallel.lastStats().bands, 1u);
    gfx::BitmapContext single({120, 90}, 4, true);
    Compositor serial;
    serial.setParallel(false);
    serial.renderFrame(*root->layer(), single);
    EXPECT_EQ(serial.lastStats().bands, 1u);
    EXPECT_TRUE(samePixels(*big.makeImage(), *single.makeImage(), 2));
    // Run to run, the same pixels exactly.
    gfx::BitmapContext again({120, 90}, 4, true);
    Compositor second;
    second.renderFrame(*root->layer(), again);
    EXPECT_TRUE(samePixels(*big.makeImage(), *again.makeImage()));
}

}  // namespace
