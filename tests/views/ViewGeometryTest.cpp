#include <gtest/gtest.h>

#include <numbers>

#include "ViewsFixture.h"
#include "views/LayoutConstraint.h"
#include "views/View.h"
#include "views/Window.h"

using namespace views;

namespace {

class ViewGeometryTest : public views::test::ViewsTest {};

void expectPoint(gfx::Point actual, gfx::Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST_F(ViewGeometryTest, FrameBoundsAndCenterStayConsistent) {
    auto v = View::create({10, 20, 100, 50});
    EXPECT_EQ(v->bounds(), gfx::Rect(0, 0, 100, 50));
    expectPoint(v->center(), {60, 45});
    v->setCenter({0, 0});
    EXPECT_EQ(v->frame(), gfx::Rect(-50, -25, 100, 50));
    v->setBounds({0, 0, 40, 40});
    EXPECT_EQ(v->frame(), gfx::Rect(-20, -20, 40, 40));
    // A scale keeps bounds and center; the frame is the transformed box.
    v->setTransform(gfx::AffineTransform::makeScale(2, 3));
    EXPECT_EQ(v->bounds().size, gfx::Size(40, 40));
    EXPECT_EQ(v->frame(), gfx::Rect(-40, -60, 80, 120));
    // Moving the anchor point moves the frame around the same position.
    auto l = Layer::create();
    l->setBounds({0, 0, 10, 10});
    l->setPosition({50, 50});
    l->setAnchorPoint({0, 0});
    EXPECT_EQ(l->frame(), gfx::Rect(50, 50, 10, 10));
}

TEST_F(ViewGeometryTest, ConvertsPointsThroughTransformsAndBoundsOrigins) {
    auto root = View::create({0, 0, 400, 400});
    auto a = View::create({100, 100, 100, 100});
    auto b = View::create({10, 10, 20, 20});
    root->addSubview(a);
    a->addSubview(b);
    expectPoint(b->convertPointTo({0, 0}, root.get()), {110, 110});

    // Rotate `a` by 90 degrees around its center (150, 150): its local (0,0) lands at (200, 100).
    a->setTransform(gfx::AffineTransform::makeRotation(std::numbers::pi / 2));
    expectPoint(a->convertPointTo({0, 0}, root.get()), {200, 100});
    expectPoint(b->convertPointTo({0, 0}, root.get()), {190, 110});
    // Round trip through the inverse.
    expectPoint(root->convertPointTo(b->convertPointTo({3, 7}, root.get()), b.get()), {3, 7});
    // Scrolling (bounds origin) shifts what subviews show.
    a->setTransform({});
    a->setBounds({0, 50, 100, 100});
    expectPoint(b->convertPointTo({0, 0}, root.get()), {110, 60});
    // Rects convert as bounding boxes.
    a->setBounds({0, 0, 100, 100});
    a->setTransform(gfx::AffineTransform::makeScale(2, 2));
    EXPECT_EQ(b->convertRectTo(b->bounds(), root.get()), gfx::Rect(70, 70, 40, 40));
    // Views of different trees share window coordinates (a root's bounds are its window's).
    auto other = View::create({5, 5, 10, 10});
    expectPoint(other->convertPointTo({1, 2}, b.get()), b->convertPointFrom({1, 2}, nullptr));
}

TEST_F(ViewGeometryTest, ASublayerTransformScalesAboutTheVisibleCentreForPointsAndHits) {
    auto root = View::create({0, 0, 400, 400});
    auto canvas = View::create({0, 0, 200, 200});
    auto disc = View::create({0, 0, 40, 40});
    root->addSubview(canvas);
    canvas->addSubview(disc);
    canvas->setBounds({100, 100, 200, 200});  // scrolled: the visible centre is (200, 200) in content terms
    disc->setCenter({240, 200});
    canvas->layer()->setSublayerTransform(gfx::Transform3D::makeScale(0.5, 0.5, 1));
    // Drawn at half its distance from the visible centre, at half its size.
    expectPoint(disc->convertPointTo({20, 20}, root.get()), {120, 100});
    expectPoint(root->convertPointTo({120, 100}, disc.get()), {20, 20});
    EXPECT_EQ(root->hitTest({125, 100}, nullptr), disc);
    EXPECT_EQ(root->hitTest({135, 100}, nullptr), canvas);
}

TEST_F(ViewGeometryTest, SubviewOrderFollowsInsertionAndMatchesSublayers) {
    auto root = View::create();
    auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a.get());
    root->insertSubviewAbove(d, a.get());
    auto order = [&] {
        std::vector<View*> v;
        for (auto& s : root->subviews()) v.push_back(s.get());
        return v;
    };
    EXPECT_EQ(order(), (std::vector<View*>{c.get(), a.get(), d.get(), b.get()}));
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(order(), (std::vector<View*>{b.get(), a.get(), d.get(), c.get()}));
    std::vector<Layer*> layers;
    for (auto& l : root->layer()->sublayers()) layers.push_back(l.get());
    EXPECT_EQ(layers,
              (std::vector<Layer*>{b->layer().get(), a->layer().get(), d->layer().get(), c->layer().get()}));
    // Re-adding to another parent moves it; removal clears the superview.
    auto other = View::create();
    other->addSubview(a);
    EXPECT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(a->superview(), other);
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->layer()->superlayer(), nullptr);
    // A view cannot become its own ancestor's subview.
    d->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
}

// A touch goes to the view drawn in front: a higher zPosition before a later place among the subviews.
TEST_F(ViewGeometryTest, HitTestFollowsTheDrawingOrder) {
    auto root = View::create({0, 0, 300, 300});
    auto raised = View::create({0, 0, 200, 200});
    auto later = View::create({50, 50, 200, 200});
    root->addSubview(raised);
    root->addSubview(later);
    EXPECT_EQ(root->hitTest({100, 100}, nullptr), later);
    raised->layer()->setZPosition(2);
    EXPECT_EQ(root->hitTest({100, 100}, nullptr), raised);
    EXPECT_EQ(root->hitTest({220, 220}, nullptr), later);
    later->layer()->setZPosition(2);  // equal: the later one, as drawn
    EXPECT_EQ(root->hitTest({100, 100}, nullptr), later);
}

TEST_F(ViewGeometryTest, HitTestSkipsHiddenTransparentAndDisabledViews) {
    auto root = View::create({0, 0, 300, 300});
    auto back = View::create({0, 0, 200, 200});
    auto front = View::create({50, 50, 100, 100});
    root->addSubview(back);
    root->addSubview(front);
    EXPECT_EQ(root->hitTest({60, 60}, nullptr), front);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), back);
    EXPECT_EQ(root->hitTest({250, 250}, nullptr), root);
    EXPECT_EQ(root->hitTest({350, 10}, nullptr), nullptr);
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({60, 60}, nullptr), back);
    front->setHidden(false);
    front->setAlpha(0.005);
    EXPECT_EQ(root->hitTest({60, 60}, nullptr), back);
    front->setAlpha(1);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({60, 60}, nullptr), back);
    // A subview outside its superview's bounds is not reached (no clipping needed).
    auto outside = View::create({250, 0, 100, 100});
    back->addSubview(outside);
    EXPECT_EQ(root->hitTest({260, 10}, nullptr), root);
    // Transforms are honoured: a view scaled by 2 around its center is hit in its scaled area.
    front->setUserInteractionEnabled(true);
    front->setTransform(gfx::AffineTransform::makeScale(2, 2));
    EXPECT_EQ(root->hitTest({20, 20}, nullptr), front);
}

TEST_F(ViewGeometryTest, LayoutPassRunsTopDownOnlyWhereNeeded) {
    struct Counting : View {
        using View::View;
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto root = std::make_shared<Counting>(gfx::Rect{0, 0, 100, 100});
    auto child = std::make_shared<Counting>(gfx::Rect{0, 0, 50, 50});
    root->addSubview(child);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    child->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 2);
    // A size change asks for layout and applies autoresizing.
    auto flexible = View::create({10, 10, 80, 80});
    flexible->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    root->addSubview(flexible);
    root->setFrame({0, 0, 200, 150});
    EXPECT_EQ(flexible->frame(), gfx::Rect(10, 60, 180, 80));
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2);
}

TEST_F(ViewGeometryTest, TintColorIsInheritedUntilSet) {
    auto root = View::create(), child = View::create();
    root->addSubview(child);
    EXPECT_EQ(child->tintColor(), gfx::Color::fromRGB255(0, 122, 255));
    root->setTintColor(gfx::Color::white());
    EXPECT_EQ(child->tintColor(), gfx::Color::white());
    child->setTintColor(gfx::Color::black());
    EXPECT_EQ(child->tintColor(), gfx::Color::black());
    EXPECT_EQ(root->viewWithTag(0), root);
    child->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), child);
}

TEST_F(ViewGeometryTest, ConstraintsPlaceItemsAndAnimateWithTheLayout) {
    auto container = View::create({0, 0, 390, 844});
    auto box = View::create({0, 0, 300, 200});
    container->addSubview(box);
    auto centerY =
        LayoutConstraint::create(box, LayoutAttribute::CenterY, container, LayoutAttribute::CenterY);
    container->addConstraint(centerY);
    container->addConstraint(
        LayoutConstraint::create(box, LayoutAttribute::CenterX, container, LayoutAttribute::CenterX));
    container->layoutIfNeeded();
    EXPECT_EQ(box->frame(), gfx::Rect(45, 322, 300, 200));

    // Lifted inside an animation: the model moves at once, the screen follows.
    centerY->setConstant(-100);
    EXPECT_TRUE(container->needsLayout());
    View::animate(0.5, 0, AnimationOption::CurveLinear, [&] { container->layoutIfNeeded(); });
    EXPECT_EQ(box->frame(), gfx::Rect(45, 222, 300, 200));
    advance(0.25);
    EXPECT_NEAR(box->layer()->presentation().position.y, 372, 1e-9);

    // A scaled item (a popup on its way in) is moved, never resized.
    box->setTransform(gfx::AffineTransform::makeScale(1.05, 1.05));
    centerY->setConstant(-50);
    container->layoutIfNeeded();
    box->setTransform(gfx::AffineTransform());
    EXPECT_EQ(box->frame(), gfx::Rect(45, 272, 300, 200));
    // Edges and sizes count without the scale: the item rests where the constraints say once it is gone.
    auto pinned = View::create({0, 0, 100, 100});
    container->addSubview(pinned);
    container->addConstraint(
        LayoutConstraint::create(pinned, LayoutAttribute::Bottom, container, LayoutAttribute::Top, 1, 500));
    container->addConstraint(
        LayoutConstraint::create(pinned, LayoutAttribute::Width, nullptr, LayoutAttribute::Width, 1, 120));
    pinned->setTransform(gfx::AffineTransform::makeScale(0.9, 0.9));
    container->layoutIfNeeded();
    EXPECT_EQ(pinned->layoutFrame(), gfx::Rect(0, 400, 120, 100));
    pinned->setTransform(gfx::AffineTransform());
    EXPECT_EQ(pinned->frame(), gfx::Rect(0, 400, 120, 100));

    // The stronger of two constraints on the same attribute wins; lowering its priority hands over.
    auto strip = View::create({0, 0, 390, 10});
    container->addSubview(strip);
    auto closed =
        LayoutConstraint::create(strip, LayoutAttribute::Height, nullptr, LayoutAttribute::Height, 1, 0);
    auto open =
        LayoutConstraint::create(strip, LayoutAttribute::Height, nullptr, LayoutAttribute::Height, 1, 40);
    closed->setPriority(750);
    open->setPriority(500);
    container->addConstraint(closed);
    container->addConstraint(open);
    container->layoutIfNeeded();
    EXPECT_EQ(strip->frame().height(), 0);
    closed->setPriority(250);
    container->layoutIfNeeded();
    EXPECT_EQ(strip->frame().height(), 40);
    container->removeConstraint(open.get());
    container->layoutIfNeeded();
    EXPECT_EQ(strip->frame().height(), 0);
}

}  // namespace
