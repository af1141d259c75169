// The activity indicator, the pull indicators, the wait overlay and the wait screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiFixture.h"
#include "base/NotificationCenter.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/MurvelRefreshControl.h"
#include "ui/MurvelReloadView.h"
#include "ui/MurvelWaitView.h"
#include "ui/MurvelWaitViewController.h"
#include "views/AppNotification.h"
#include "views/KeyframeAnimation.h"
#include "views/ScrollView.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// The indicators draw with layers and keyframe animations, so these tests look at layers, their
// animations and their order rather than at pixels. The helpers find animations by key path, which
// keeps the tests independent of the keys they are stored under.
class IndicatorsTest : public test::UiTest {
protected:
    // The storyboard registry is reached through static calls and would outlast the test, so it is
    // emptied here, before the base class takes its own parts down.
    void TearDown() override {
        views::Storyboard::clearRegistry();
        UiTest::TearDown();
    }
    // Sorted, so the expected lists do not depend on the order in which animations were added.
    static std::vector<std::string> keyPathsOf(const views::Layer& layer) {
        std::vector<std::string> paths;
        for (const auto& key : layer.animationKeys()) paths.push_back(layer.animationForKey(key)->keyPath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // Gives 0 when no animation changes the path, which matches none of the expected durations.
    static double pathDuration(const views::Layer& layer) {
        for (const auto& key : layer.animationKeys())
            if (layer.animationForKey(key)->keyPath == "path") return layer.animationForKey(key)->duration;
        return 0;
    }
    // A layer that is not among the sublayers gives the list's size, one past the last index.
    static size_t indexOf(const views::Layer& parent, const views::Layer* child) {
        const auto& list = parent.sublayers();
        return std::find_if(list.begin(), list.end(), [&](auto& l) { return l.get() == child; }) -
               list.begin();
    }
};

TEST_F(IndicatorsTest, ActivityIndicatorRunsWhileVisible) {
    auto indicator = MurvelActivityIndicator::create({0, 0, 45, 45});
    root->view()->addSubview(indicator);
    indicator->startAnimating();
    ASSERT_TRUE(indicator->murvelLayer1() && indicator->murvelLayer2());
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_EQ(indicator->murvelLayer1()->frame(), (gfx::Rect{0, 0, 45, 45}));
    // The second layer's path runs at twice the speed of the first.
    EXPECT_EQ(pathDuration(*indicator->murvelLayer1()), 0.5);
    EXPECT_EQ(pathDuration(*indicator->murvelLayer2()), 0.25);
    const views::Layer& host = *indicator->layer();
    // Sublayers are drawn in order, so the first layer must lie beneath the second.
    EXPECT_LT(indexOf(host, indicator->murvelLayer1().get()), indexOf(host, indicator->murvelLayer2().get()));
    EXPECT_EQ(keyPathsOf(*indicator->murvelLayer1()), (std::vector<std::string>{"fillColor", "path"}));

    // Showing a running indicator rebuilds both layers; a layout pass does too.
    auto mark = indicator->murvelLayer1();
    indicator->setHidden(false);
    EXPECT_NE(indicator->murvelLayer1(), mark);
    // mark keeps the replaced layer alive, so the test can see that it has left the host and that
    // its animations were removed.
    EXPECT_FALSE(mark->superlayer());
    EXPECT_TRUE(mark->animationKeys().empty());
    mark = indicator->murvelLayer1();
    // Marking and then laying out runs the pass at once instead of waiting for the next frame.
    indicator->setNeedsLayout();
    indicator->layoutIfNeeded();
    EXPECT_NE(indicator->murvelLayer1(), mark);

    // Hiding stops the indicator and drops both layers, so the next start builds new ones.
    indicator->setHidden(true);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_FALSE(indicator->murvelLayer1());
    EXPECT_FALSE(indicator->murvelLayer2());
    indicator->stopAnimating();  // already stopped: only hides
    EXPECT_TRUE(indicator->isHidden());
    indicator->layoutIfNeeded();
    EXPECT_FALSE(indicator->murvelLayer1());  // a hidden one stays stopped

    indicator->useSolidColor(gfx::Color{1, 0, 0, 1});
    EXPECT_FALSE(indicator->murvelLayer1());  // takes effect at the next start
    // With a solid colour the fill animation is left out. Otherwise its animated value would cover
    // the fixed colour on screen.
    indicator->startAnimating();
    for (const auto& l : {indicator->murvelLayer1(), indicator->murvelLayer2()}) {
        EXPECT_EQ(l->fillColor(), (gfx::Color{1, 0, 0, 1}));
        EXPECT_EQ(keyPathsOf(*l), std::vector<std::string>{"path"});
    }
}

TEST_F(IndicatorsTest, ActivityIndicatorFromASceneRestartsWhenTheApplicationIsBack) {
    auto indicator = MurvelActivityIndicator::create({0, 0, 45, 45});
    indicator->useSolidColor(gfx::Color{1, 0, 0, 1});
    indicator->awakeFromNib();
    // Waking from a scene discards a colour set earlier, so a solid colour has to be chosen after
    // awakeFromNib.
    EXPECT_FALSE(indicator->solidColor());
    EXPECT_EQ(indicator->backgroundColor(), gfx::Color::clear());
    root->view()->addSubview(indicator);
    // Nothing here calls startAnimating; being woken from the scene, added and laid out is enough
    // to get the layers.
    indicator->layoutIfNeeded();
    auto mark = indicator->murvelLayer1();
    ASSERT_TRUE(mark);
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive);
    // The loop is drained and a layout pass forced before the comparison, so a rebuild put off to
    // either has happened.
    runUntilIdle();
    indicator->layoutIfNeeded();
    EXPECT_NE(indicator->murvelLayer1(), mark);
}

TEST_F(IndicatorsTest, RefreshControlFollowsThePull) {
    auto scroll = views::ScrollView::create({0, 0, 320, 480});
    root->view()->addSubview(scroll);
    auto control = MurvelRefreshControl::create();
    scroll->addSubview(control);
    control->layoutIfNeeded();
    ASSERT_TRUE(control->murvelLayer1() && control->murvelLayer2());
    // The container is 50 square and the logo 40, which leaves 5 on each side.
    EXPECT_EQ(control->murvelLayer1()->frame(), (gfx::Rect{5, 5, 40, 40}));  // the logo centred
    // Both layers belong to the container, so the one transform that follows the pull scales the
    // whole logo.
    EXPECT_EQ(control->murvelLayer1()->superlayer().get(), control->containerView()->layer().get());
    EXPECT_EQ(pathDuration(*control->murvelLayer2()), 0.25);
    EXPECT_EQ(control->spinner()->alpha(), 0);
    EXPECT_EQ(control->containerView()->frame().size, (gfx::Size{50, 50}));

    // The offset is added to the logo's vertical centre in each of the cases below.
    control->setYOffset(7);
    struct Case {
        // The scale is pull / 50 + 0.05 and stops at 1.35: a pull of 30 gives 0.65, and 65 already
        // reaches the limit. The centre is half the pull, counted as at least 50, plus the offset
        // of 7: 25 + 7 = 32, and 32.5 + 7 = 39.5.
        double pull, scale, centerY;
    } cases[] = {{20, 0.45, 32}, {30, 0.65, 32},   {40, 0.85, 32},
                 {50, 1.05, 32}, {65, 1.35, 39.5}, {100, 1.35, 57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pull);
        // Pulling down shows as a negative offset.
        scroll->setContentOffset({0, -c.pull});
        gfx::AffineTransform t = control->containerView()->transform();
        EXPECT_NEAR(t.a, c.scale, 1e-9);
        EXPECT_NEAR(t.d, c.scale, 1e-9);
        EXPECT_EQ(control->containerView()->center(), (gfx::Point{160, c.centerY}));
    }
    // The inset moves the resting place to -10, so the pull is counted from there and not from 0.
    scroll->setContentInset({10, 0, 0, 0});
    scroll->setContentOffset({0, -40});  // a pull of 30 beyond the inset
    EXPECT_NEAR(control->containerView()->transform().a, 0.65, 1e-9);
    // At -10 the pull is 0, which would shrink the logo to 0.05 if it were still applied. Instead
    // the last scale is kept.
    for (double offset : {-10.0, 0.0, 200.0}) {  // not pulled: the logo stays
        scroll->setContentOffset({0, offset});
        EXPECT_NEAR(control->containerView()->transform().a, 0.65, 1e-9);
    }
    // Moved elsewhere, it no longer follows the old list.
    auto other = views::ScrollView::create({0, 0, 320, 480});
    // Adding the control to another list has to end its watch on the first and begin one on the
    // second. If the old watch stayed, the pull of 100 on the first list would scale the logo to
    // 1.35.
    other->addSubview(control);
    scroll->setContentOffset({0, -100});
    EXPECT_NEAR(control->containerView()->transform().a, 0.65, 1e-9);
    other->setContentOffset({0, -100});
    EXPECT_NEAR(control->containerView()->transform().a, 1.35, 1e-9);
}

TEST_F(IndicatorsTest, ReloadViewGrowsWithThePullAndPops) {
    auto scroll = views::ScrollView::create({0, 0, 320, 480});
    auto holder = views::View::create({0, 0, 320, 0});
    auto reload = MurvelReloadView::create();
    holder->addSubview(reload);
    scroll->addSubview(holder);
    root->view()->addSubview(scroll);
    EXPECT_EQ(reload->superEllipseImageView()->image(), gfx::Image::imageNamed("super_elipse"));
    EXPECT_EQ(reload->superEllipseImageView()->alpha(), 0);
    struct Case {
        // The picture is pull - 30 high, up to 50, and fades in between pulls of 40 and 50: at 45
        // it is 15 high with alpha 0.5.
        double pull, height, alpha;
    } cases[] = {{35, 5, 0}, {40, 10, 0}, {45, 15, 0.5}, {50, 20, 1}, {80, 50, 1}, {120, 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pull);
        scroll->setContentOffset({0, -c.pull});
        // The view is told about the scrolling by this call, made by hand after each change of
        // offset.
        reload->controlDidScroll(*scroll);
        EXPECT_EQ(reload->frame(), (gfx::Rect{0, 0, 320, c.pull}));
        // The picture is centred in the pulled height: at a pull of 45 it is 15 high and starts at
        // 15.
        EXPECT_EQ(reload->superEllipseImageView()->frame(),
                  (gfx::Rect{0, (c.pull - c.height) / 2, 320, c.height}));
        EXPECT_DOUBLE_EQ(reload->superEllipseImageView()->alpha(), c.alpha);
    }
    reload->startAnimation();  // pulled 120
    auto image = reload->superEllipseImageView();
    EXPECT_EQ(image->image(), gfx::Image::imageNamed("splash_screen_logo"));
    ASSERT_TRUE(image->image());
    // The logo first takes a height of 70, centred in the 120 left from the last case: (120 - 70)
    // / 2 = 25.
    EXPECT_EQ(image->frame(), (gfx::Rect{0, 25, 320, 70}));
    advance(0.2);
    // The second step has begun, so the frame already holds its end value of 50 high while the
    // movement on screen is still to come.
    EXPECT_EQ(image->frame(), (gfx::Rect{0, 35, 320, 50}));
    advance(0.1);
    // Read from the presentation, the height is halfway between 70 and 50.
    EXPECT_NEAR(image->layer()->presentation().bounds.height(), 60, 1e-3);
}

TEST_F(IndicatorsTest, WaitViewPlacement) {
    auto parent = views::View::create({0, 0, 320, 480});
    root->view()->addSubview(parent);
    struct Case {
        bool modal;
        // The small overlay is 90 square and centred, (320 - 90) / 2 = 115 and (480 - 90) / 2 =
        // 195; the modal one fills its parent.
        gfx::Rect frame;
    } cases[] = {{false, {115, 195, 90, 90}}, {true, {0, 0, 320, 480}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modal);
        auto wait = MurvelWaitView::create(true, c.modal);
        // The overlay starts hidden with its indicator already running, and the first layout pass
        // in a parent shows it.
        EXPECT_TRUE(wait->isHidden());
        EXPECT_TRUE(wait->activityIndicator()->isAnimating());
        parent->addSubview(wait);
        EXPECT_EQ(wait->frame(), c.frame);
        parent->layoutIfNeeded();
        EXPECT_FALSE(wait->isHidden());
        // Both parts are centred in the overlay's own coordinates, so only its size counts and not
        // its origin.
        gfx::Point middle{c.frame.width() / 2, c.frame.height() / 2};
        EXPECT_EQ(wait->activityIndicator()->center(), middle);
        EXPECT_EQ(wait->glowView()->center(), middle);
        EXPECT_EQ(wait->glowView()->image(), gfx::Image::imageNamed("WhiteGlow"));
        // Two missing pictures would compare equal above, so the image itself is checked too.
        ASSERT_TRUE(wait->glowView()->image());
        // The modal overlay takes touches; the small one lets them through.
        auto hit = parent->hitTest({160, 240}, nullptr);
        ASSERT_TRUE(hit);
        // The point lies in the middle of both frames. On the modal overlay the hit may be one of
        // its subviews, so descendants count as well.
        EXPECT_EQ(hit.get() == wait.get() || hit->isDescendantOf(wait.get()), c.modal);

        wait->setSize({30, 30});
        // The glow is twice the size set, while the indicator takes it as it is.
        EXPECT_EQ(wait->glowView()->bounds().size, (gfx::Size{60, 60}));
        EXPECT_EQ(wait->activityIndicator()->bounds().size, (gfx::Size{30, 30}));
        wait->removeWaitView();
        EXPECT_FALSE(wait->superview());
        // Taking the overlay away must also stop the indicator, which would otherwise run on
        // unseen.
        EXPECT_FALSE(wait->activityIndicator()->isAnimating());
    }

    // Centred on another view, converted from that view's superview.
    auto target = views::View::create({20, 30, 100, 60});
    parent->addSubview(target);
    auto wait = MurvelWaitView::create(MurvelWaitView::NoGlow, MurvelWaitView::Modal);
    EXPECT_FALSE(wait->glowView());
    parent->addSubview(wait);
    // The target's middle is 20 + 50 = 70 and 30 + 30 = 60 in the parent. The modal overlay fills
    // that parent, so the same numbers hold inside it once layout has run.
    wait->centerOnView(target);
    wait->setIndicatorSize({20, 20});  // stored only; a modal overlay ignores it anyway
    parent->layoutIfNeeded();
    EXPECT_EQ(wait->activityIndicator()->center(), (gfx::Point{70, 60}));
    // The size of 45 is the indicator's own; the 20 asked for above has no effect here.
    EXPECT_EQ(wait->activityIndicator()->bounds().size, (gfx::Size{45, 45}));
}

TEST_F(IndicatorsTest, WaitScreenBlursTheScreenItCovers) {
    auto light = MurvelWaitViewController::createInstanceForLightAppearance();
    ASSERT_TRUE(light);
    EXPECT_FALSE(light->forDarkAppearance);
    // The light variant darkens what it covers with black, and the dark variant lightens it with
    // white, both at 0.15.
    EXPECT_EQ(light->blurTintColor(), (gfx::Color{0, 0, 0, 0.15}));
    EXPECT_EQ(light->modalPresentationStyle(), views::ModalPresentationStyle::Custom);
    auto dark = MurvelWaitViewController::createInstanceForDarkAppearance();
    EXPECT_TRUE(dark->forDarkAppearance);
    EXPECT_EQ(dark->blurTintColor(), (gfx::Color{1, 1, 1, 0.15}));

    // Blurring an even colour leaves it as it is, so away from the edges only the tint can change
    // the pixels.
    root->view()->setBackgroundColor(gfx::Color{0.2, 0.4, 0.8, 1});
    root->present(light, false);
    runUntilIdle();
    // The controller holds the image view weakly, so it has to be locked, and it is there only
    // once the view has been loaded.
    auto image = light->blurredImageView.lock();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->image());
    // The size is in points, while the pixel lookup below uses the pixel counts, which may differ
    // with the scale.
    EXPECT_EQ(image->image()->size(), root->view()->bounds().size);
    // A black tint at 0.15 over the blue.
    gfx::Color c =
        image->image()->pixelAt(image->image()->pixelWidth() / 2, image->image()->pixelHeight() / 2);
    // Black at 0.15 leaves 0.85 of each channel: blue falls from 0.8 to 0.68 and red from 0.2 to
    // 0.17.
    EXPECT_NEAR(c.blue, 0.8 * 0.85, 0.03);
    EXPECT_NEAR(c.red, 0.2 * 0.85, 0.03);
}

}  // namespace
}  // namespace murvel
