// The half-height sheet: its presentation over a blurred picture, its dismissal and the drag-down rules.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/ModalHalfSlideViewController.h"
#include "views/ImageView.h"
#include "views/PercentDrivenInteractiveTransition.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// Drives the sheet through presentation, dismissal and drags on a clock that advance() moves by
// hand, so an animation can be inspected at a known time. SetUp registers a scene that builds the
// sheet, instantiates it and paints the root view plain red, which gives the blurred background
// picture a predictable colour. Tests that need a sheet at rest call presentSheet() first; the
// others check the release rules, the sheet's setup or the running animation directly.
class ModalHalfSlideTest : public test::UiTest {
protected:
    std::shared_ptr<ModalHalfSlideViewController> sheet;
    void SetUp() override {
        UiTest::SetUp();
        root->view()->setBackgroundColor(gfx::Color(1, 0, 0, 1));
        views::Storyboard::registerScene("Sheets", "sheet",
                                         [] { return std::make_shared<ModalHalfSlideViewController>(); });
        sheet = std::static_pointer_cast<ModalHalfSlideViewController>(
            views::Storyboard("Sheets").instantiate("sheet"));
    }
    void TearDown() override {
        sheet.reset();
        // The registry is static, so a scene left in it would still be registered when the next
        // test starts.
        views::Storyboard::clearRegistry();
        UiTest::TearDown();
    }
    void presentSheet() {
        root->present(sheet, true);
        // Just past the 0.6 s transition, so callers start with the presentation finished.
        advance(0.61);
    }
};

TEST_F(ModalHalfSlideTest, ReleaseRules) {
    struct Case {
        double velocity, progress;
        bool finishes;
    } cases[] = {
        {1000.1, 0.05, true},                  // a fast fling closes even when it moved little
        {1000, 0.05, false},                   // not faster than 1000: under a tenth springs back
        {500, 0.0999, false}, {0, 0.1, true},  // a slow release past a tenth closes
        {-100, 0.5, true},                     // an upward speed of exactly 100 still closes
        {-100.1, 0.5, false},                  // faster upwards springs back
    };
    for (auto& c : cases) {
        EXPECT_EQ(ModalHalfSlideViewController::releaseFinishesDismissal(c.velocity, c.progress), c.finishes)
            << c.velocity << " " << c.progress;
    }
}

TEST_F(ModalHalfSlideTest, SetsItselfUpWhenLoaded) {
    EXPECT_TRUE(sheet->swipeToCloseEnabled());
    EXPECT_EQ(sheet->modalPresentationStyle(), views::ModalPresentationStyle::Custom);
    // The sheet acts as its own delegate; the cast selects its TransitioningDelegate base, whose
    // address may differ from that of the whole object.
    EXPECT_EQ(sheet->transitioningDelegate().get(), static_cast<views::TransitioningDelegate*>(sheet.get()));
    // Asked before this test calls view(), so that call cannot be what loaded it.
    EXPECT_TRUE(sheet->isViewLoaded());
    EXPECT_EQ(sheet->view()->gestureRecognizers().size(), 1u);
    EXPECT_EQ(sheet->transitionDuration(nullptr), 0.6);
    EXPECT_EQ(sheet->interactionControllerForPresentation(sheet), nullptr);
}

TEST_F(ModalHalfSlideTest, SlidesUpOverABlurredDarkenedPictureAndDownAgain) {
    // No time passes until the first advance(), so the checks before it see the first frame.
    root->present(sheet, true);
    auto container = sheet->view()->superview();
    ASSERT_TRUE(container);
    auto background = sheet->backgroundImageView();
    ASSERT_TRUE(background);
    EXPECT_EQ(container->subviews().front(), background);
    ASSERT_TRUE(background->image());
    // Red darkened by black at 0.2.
    gfx::Color c = background->image()->pixelAt(100, 100);
    // Blurring an even red leaves it unchanged; the black then gives 1 * (1 - 0.2) = 0.8.
    EXPECT_NEAR(c.red, 0.8, 0.02);
    EXPECT_NEAR(c.green, 0, 0.02);
    EXPECT_EQ(background->layer()->presentation().opacity, 0);
    // The sheet starts one full view height, 844 points, below its place.
    EXPECT_NEAR(sheet->view()->layer()->presentation().transform.toAffine().ty, 844, 1e-6);
    advance(0.61);
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->view()->transform(), gfx::AffineTransform::identity());
    EXPECT_EQ(background->alpha(), 1);

    bool dismissed = false;
    sheet->dismiss(true, [&] { dismissed = true; });
    advance(0.1);
    EXPECT_EQ(background->layer()->presentation().opacity, 1);  // the delay
    advance(0.31);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(background->superview(), nullptr);
    EXPECT_EQ(sheet->backgroundImageView(), nullptr);
}

TEST_F(ModalHalfSlideTest, DragDownClosesOrSpringsBack) {
    presentSheet();
    auto background = sheet->backgroundImageView();
    // A slow drag past a tenth of the height closes.
    auto t = driver.touchDown({195, 600});
    driver.touchMove(t, {195, 610});
    ASSERT_TRUE(sheet->interactionController());
    for (int i = 1; i <= 10; ++i) driver.touchMove(t, {195, 610 + 15.0 * i}, 0.1);
    // Progress counts from the touch-down, including the 10 points that started the gesture: 610 +
    // 150 - 600 = 160 points.
    EXPECT_NEAR(sheet->interactionController()->percentComplete(), 160.0 / 844, 1e-9);
    // The moves ran at 15 points per 0.1 s, 150 a second, so the progress of about 0.19 decides,
    // not the speed.
    driver.touchUp(t, 0.2);
    EXPECT_EQ(sheet->interactionController(), nullptr);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(background->superview(), nullptr);
}

TEST_F(ModalHalfSlideTest, ShortOrCancelledDragSpringsBackAndDisabledDoesNothing) {
    presentSheet();
    auto background = sheet->backgroundImageView();
    // Both rounds use the same sheet, so the second also shows that a sheet that sprang back can
    // be dragged again.
    for (bool cancel : {false, true}) {
        auto t = driver.touchDown({195, 600});
        driver.touchMove(t, {195, 610});
        driver.touchMove(t, {195, 650}, 0.5);  // 40 points: under a tenth, slowly
        if (cancel) {
            driver.touchCancel(t);
        } else {
            driver.touchUp(t, 0.2);
        }
        advance(1);
        EXPECT_EQ(root->presentedViewController(), sheet) << cancel;
        EXPECT_EQ(sheet->view()->transform(), gfx::AffineTransform::identity());
        EXPECT_EQ(sheet->backgroundImageView(), background);
        EXPECT_EQ(background->alpha(), 1);
        EXPECT_TRUE(background->superview());
    }
    sheet->enableSwipeToClose(false);
    auto t = driver.touchDown({195, 600});
    driver.touchMove(t, {195, 610});
    EXPECT_EQ(sheet->interactionController(), nullptr);
    // 190 points in 0.05 s is 3800 a second, a fling that would close the sheet with the swipe
    // enabled.
    driver.touchMove(t, {195, 800}, 0.05);
    driver.touchUp(t, 0.01);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), sheet);
}

}  // namespace
}  // namespace murvel
