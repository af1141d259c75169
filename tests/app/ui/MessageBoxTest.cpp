// Message boxes: outlets for the animators and swipe-to-close, the keyboard rule, the modal forms, the
// multi-step navigation and the push animator between steps.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/BlurredModalMessageBoxViewController.h"
#include "ui/CloseableModalMessageBoxViewController.h"
#include "ui/HintBoxView.h"
#include "ui/PopupMessageBoxAnimator.h"
#include "ui/PopupNavigationController.h"
#include "ui/PushMessageBoxAnimator.h"
#include "ui/PushMessageBoxViewController.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/LayoutConstraint.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// A scene: a 200 x 200 box centred in the view, moved by a centre-line constraint, over an optional
// background.
template <class Base>
struct Scene : Base {
    // Read once in viewDidLoad, so it must be set before the view is first used.
    bool withFade = false;
    int type = -1;  // transition type for steps; -1: the base's answer
    std::shared_ptr<views::View> box;
    // The outlets are connected before the base's viewDidLoad runs, as they would be for a scene
    // loaded from a storyboard. Calling the base first would let it run without a box.
    void viewDidLoad() override {
        auto root = this->view();
        if (withFade) {
            auto fade = views::View::create(root->bounds());
            fade->setBackgroundColor(gfx::Color(0, 0, 0, 0.4));
            root->addSubview(fade);
            this->setMessageBoxFadeView(fade);
        }
        // The tests' numbers follow from this frame on a screen of 390 x 844: the centre is (195,
        // 422) and the bottom edge is at 522.
        box = views::View::create({95, 322, 200, 200});
        box->setBackgroundColor(gfx::Color::white());
        root->addSubview(box);
        this->setMessageBoxView(box);
        this->setKeyboardAdjustmentConstraint(
            views::LayoutConstraint::install(box, views::LayoutAttribute::CenterY));
        Base::viewDidLoad();
    }
};

struct Step : Scene<PushMessageBoxViewController> {
    // A negative type falls through to the base, which answers 0 for true and 1 for false. Other
    // values are returned for both directions, so a step with type 2 uses it when pushed and when
    // popped.
    int transitionTypeForAction(bool action) override {
        return type < 0 ? PushMessageBoxViewController::transitionTypeForAction(action) : type;
    }
};

class MessageBoxTest : public test::UiTest {
protected:
    // Scenes are registered statically and would outlive the test, so they are cleared before the
    // fixture goes down.
    void TearDown() override {
        views::Storyboard::clearRegistry();
        UiTest::TearDown();
    }
    // Each call registers its own type under the same name. The unchecked cast relies on the
    // newest registration being the one instantiated, as when one test asks for two different
    // forms.
    template <class T>
    std::shared_ptr<T> fromScene() {
        views::Storyboard::registerScene("Boxes", "box", [] { return std::make_shared<T>(); });
        return std::static_pointer_cast<T>(views::Storyboard("Boxes").instantiate("box"));
    }
};

TEST_F(MessageBoxTest, StaysTwentyPointsAboveTheKeyboard) {
    // The box's bottom may reach 844 - keyboard height - 20. A height of 302 gives 522, where the
    // box already ends; 303 gives 521, one point up; 336 gives 488, so the box moves by 34.
    auto dialog = fromScene<Scene<ModalMessageBoxViewController>>();
    EXPECT_EQ(dialog->transitioningDelegate(), PopupMessageBoxAnimator::getSingletonInstance());
    root->present(dialog, false);
    auto& app = views::Application::shared();
    // The box's bottom is at 522: a keyboard of 302 leaves it exactly at the limit.
    app.showKeyboard(302, 0.25, 7);
    EXPECT_EQ(dialog->keyboardAdjustmentConstraint()->constant(), 0);
    EXPECT_EQ(dialog->box->center().y, 422);
    app.hideKeyboard();
    // Lets the hiding animation end before the next keyboard comes.
    advance(0.3);
    // One point more moves it up by one point.
    app.showKeyboard(303, 0.25, 7);
    EXPECT_EQ(dialog->keyboardAdjustmentConstraint()->constant(), -1);
    EXPECT_EQ(dialog->box->center().y, 421);
    app.hideKeyboard();
    advance(0.3);
    EXPECT_EQ(dialog->box->center().y, 422);
    // The usual keyboard: animated with its duration.
    app.showKeyboard(336, 0.4, 7);
    EXPECT_EQ(dialog->box->center().y, 422 - 34);
    // The model value jumps to its target at once, while the presentation layer travels there over
    // the 0.4 seconds. Only the presentation shows that the move is animated.
    EXPECT_NE(dialog->box->layer()->presentation().position.y, 422 - 34);
    advance(0.41);
    EXPECT_EQ(dialog->box->layer()->presentation().position.y, 422 - 34);
    EXPECT_EQ(dialog->box->frame().maxY(), 844 - 336 - 20);
    app.hideKeyboard(0.25, 7);
    EXPECT_EQ(dialog->keyboardAdjustmentConstraint()->constant(), 0);
    advance(0.3);
    EXPECT_EQ(dialog->box->center().y, 422);

    // Once it has gone, the keyboard no longer moves it.
    root->dismiss(false);
    // The test still holds the dialog, so it is alive here and would move if it went on listening.
    app.showKeyboard(500);
    EXPECT_EQ(dialog->box->center().y, 422);
}

TEST_F(MessageBoxTest, KeyboardDuringThePopInKeepsTheMargin) {
    // The pop-in scales the box (0.9, then 1.05, then 1): the scale must not count in the box's bottom.
    for (double at : {0.0, 0.1, 0.25}) {
        // A new dialog for each moment, so that the keyboard meets each pop-in at a different
        // point of its scaling.
        auto dialog = fromScene<Scene<ModalMessageBoxViewController>>();
        root->present(dialog, true);
        advance(at);
        auto& app = views::Application::shared();
        // At scale 0.9 the box is 180 tall and ends at 512, which would give a move of 24 instead
        // of 34. At 1.05 it ends at 527 and would move 39.
        app.showKeyboard(336, 0.25, 7);
        advance(1);
        // The frame includes the transform, so the margin below can be compared only once the
        // scale is back to 1.
        EXPECT_EQ(dialog->box->transform(), gfx::AffineTransform());
        EXPECT_EQ(dialog->box->frame().maxY(), 844 - 336 - 20) << at;
        app.hideKeyboard(0.25, 7);
        advance(0.3);
        root->dismiss(false);
    }
}

TEST_F(MessageBoxTest, KeyboardNotificationPostedDirectly) {
    auto dialog = fromScene<Scene<ModalMessageBoxViewController>>();
    root->present(dialog, false);
    base::Dictionary info{
        {views::AppNotification::KeyboardFrameEndKey, views::Application::valueFromRect({0, 524, 390, 320})},
        {views::AppNotification::KeyboardAnimationDurationKey, 0.25},
        {views::AppNotification::KeyboardAnimationCurveKey, 7}};
    // Posting without the application's keyboard call makes the dictionary the only source of the
    // height.
    base::NotificationCenter::defaultCenter().post(views::AppNotification::KeyboardWillShow, nullptr, info);
    EXPECT_EQ(dialog->box->frame().maxY(), 844 - 320 - 20);
    // In landscape the keyboard's width counts.
    views::Application::shared().setStatusBarOrientation(views::InterfaceOrientation::LandscapeLeft);
    // Hiding first puts the box back at the centre, so the next move is measured from there. The
    // same 390 x 320 rectangle now counts as 390 high, which puts the bottom at 434.
    base::NotificationCenter::defaultCenter().post(views::AppNotification::KeyboardWillHide, nullptr, info);
    base::NotificationCenter::defaultCenter().post(views::AppNotification::KeyboardWillShow, nullptr, info);
    EXPECT_EQ(dialog->box->frame().maxY(), 844 - 390 - 20);
    // Missing keys: no keyboard height, nothing moves.
    base::NotificationCenter::defaultCenter().post(views::AppNotification::KeyboardWillHide, nullptr);
    // Without a dictionary the height counts as 0. The limit is then far below the box, which
    // stays at the centre the hide returned it to.
    base::NotificationCenter::defaultCenter().post(views::AppNotification::KeyboardWillShow, nullptr);
    EXPECT_EQ(dialog->box->center().y, 422);
}

TEST_F(MessageBoxTest, SwipeFadesTheBackgroundOrTheWholeView) {
    for (bool withFade : {false, true}) {
        auto dialog = std::make_shared<Scene<ModalMessageBoxViewController>>();
        dialog->withFade = withFade;
        // This dialog is made directly and not from a scene, so its presentation style is set by
        // hand.
        dialog->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
        root->present(dialog, false);
        EXPECT_EQ(dialog->swipeToCloseSwipeView(), dialog->box);
        auto t = driver.touchDown({195, 422});
        driver.touchMove(t, {195, 432});
        // The short first move starts the drag; this one carries it 200 points further, where the
        // faded view is at half alpha.
        driver.touchMove(t, {195, 632});
        auto faded = withFade ? dialog->messageBoxFadeView() : dialog->view();
        EXPECT_DOUBLE_EQ(faded->alpha(), 0.5) << withFade;
        driver.touchUp(t, 0.5);
        advance(1);
        // Letting go here does not close the box, and the faded view returns to full alpha.
        EXPECT_EQ(faded->alpha(), 1);
        root->dismiss(false);
    }
}

TEST_F(MessageBoxTest, CloseableAndBlurredForms) {
    auto closeable = fromScene<Scene<CloseableModalMessageBoxViewController>>();
    // The shadow is there as soon as the view is loaded, before the box is presented.
    closeable->loadViewIfNeeded();
    EXPECT_EQ(closeable->box->layer()->shadowOpacity(), 0.4);
    EXPECT_EQ(closeable->box->layer()->shadowRadius(), 8);
    EXPECT_EQ(closeable->box->layer()->shadowOffset(), (gfx::Size{0, 0}));
    root->present(closeable, false);
    closeable->closeButtonPressed(nullptr);
    EXPECT_EQ(root->presentedViewController(), closeable);  // animated out
    advance(0.36);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    struct Blurred : Scene<BlurredModalMessageBoxViewController> {
        std::shared_ptr<views::ImageView> picture;
        // The picture is added before the scene's own views, so it lies under the box, and its
        // outlet is connected before the base's viewDidLoad runs.
        void viewDidLoad() override {
            picture = std::make_shared<views::ImageView>(view()->bounds());
            view()->addSubview(picture);
            setBlurView(picture);
            Scene<BlurredModalMessageBoxViewController>::viewDidLoad();
        }
    };
    // One even colour stays the same under a blur, so the pixel read later shows only the white
    // laid over it: red goes from 0 to 0.5, and blue stays at 1.
    root->view()->setBackgroundColor(gfx::Color(0, 0, 1, 1));
    auto blurred = fromScene<Blurred>();
    root->present(blurred, false);
    ASSERT_TRUE(blurred->picture->image());
    gfx::Color c = blurred->picture->image()->pixelAt(300, 300);
    EXPECT_NEAR(c.red, 0.5, 0.02);  // blue under white at 0.5
    EXPECT_NEAR(c.blue, 1, 0.02);
}

TEST_F(MessageBoxTest, StepsAndTheirNavigation) {
    PushMessageBoxViewController plain;
    EXPECT_EQ(plain.transitionTypeForAction(true), 0);
    EXPECT_EQ(plain.transitionTypeForAction(false), 1);

    // The factory captures this step, so the test can compare the navigation's outlets with the
    // very same box.
    auto first = std::make_shared<Step>();
    first->withFade = true;
    views::Storyboard::registerScene("Boxes", "steps",
                                     [first] { return std::make_shared<PopupNavigationController>(first); });
    auto nav =
        std::static_pointer_cast<PopupNavigationController>(views::Storyboard("Boxes").instantiate("steps"));
    EXPECT_EQ(nav->modalPresentationStyle(), views::ModalPresentationStyle::Custom);
    EXPECT_EQ(nav->transitioningDelegate(), PopupMessageBoxAnimator::getSingletonInstance());
    // The delegate is held weakly, so the animator must be kept alive by its singleton and not by
    // the navigation.
    EXPECT_EQ(nav->delegate.lock(), PushMessageBoxAnimator::getSingletonInstance());
    root->present(nav, true);
    advance(0.36);
    EXPECT_EQ(nav->messageBoxView(), first->box);
    auto second = std::make_shared<Step>();
    nav->pushViewController(second, false);
    EXPECT_EQ(nav->messageBoxView(), first->box);  // still the root step's
    EXPECT_EQ(nav->messageBoxFadeView(), first->messageBoxFadeView());
    // Without a root step there is no box to hand on, and the answer is null.
    PopupNavigationController empty;
    EXPECT_EQ(empty.messageBoxView(), nullptr);
}

TEST_F(MessageBoxTest, SuccessAndErrorMessagesCloseOnceWithOK) {
    using Show = void (PushMessageBoxViewController::*)(const std::string&, std::function<void()>);
    // Both messages have the same signature, so one loop over member pointers puts them through
    // the same checks.
    for (Show showMessage : {&PushMessageBoxViewController::showSuccessMessage,
                             &PushMessageBoxViewController::showErrorMessage}) {
        auto step = std::make_shared<Step>();
        root->present(step, false);
        int closed = 0;
        ((*step).*showMessage)("Your account is connected.", [&] { ++closed; });
        // The hint is the last subview, which puts it above everything else in the step.
        auto hint = std::dynamic_pointer_cast<HintBoxView>(step->view()->subviews().back());
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->frame(), step->view()->bounds());
        EXPECT_EQ(hint->backgroundColor(), gfx::Color::fromWhite(1, 0.4));  // a white veil, no blur
        EXPECT_FALSE(hint->image());
        auto ok = std::dynamic_pointer_cast<views::Button>(
            hint->boxView()->viewWithTag(HintBoxView::FirstButtonTag));
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->currentTitle(), "OK");
        stepFrames(40);
        // The tap goes through the window, so the button's centre is converted to window
        // coordinates first.
        driver.tap(ok->convertPointTo(ok->bounds().center(), nullptr));
        EXPECT_EQ(closed, 1);
        // A second close while the hint is still animating out must not call the block again. The
        // block has already run at the tap, before the hint leaves its superview.
        hint->closeButtonPressed();
        EXPECT_EQ(closed, 1);
        advance(0.31);
        EXPECT_FALSE(hint->superview());
        root->dismiss(false);
    }
}

class PushAnimatorTest : public MessageBoxTest {
protected:
    std::shared_ptr<Step> first = std::make_shared<Step>();
    std::shared_ptr<PopupNavigationController> nav;
    void SetUp() override {
        MessageBoxTest::SetUp();
        nav = std::make_shared<PopupNavigationController>(first);
        // No storyboard creates this controller, so awakeFromNib is called by hand before it is
        // presented.
        nav->awakeFromNib();
        root->present(nav, false);
    }
    // Counts from the topmost subview, so 0 is the last one. There must be more than fromTop
    // subviews, since the unsigned index would wrap below zero. The result is null when that
    // subview is not an image view.
    std::shared_ptr<views::ImageView> picture(size_t fromTop) {
        auto& subs = nav->view()->subviews();
        return std::dynamic_pointer_cast<views::ImageView>(subs[subs.size() - 1 - fromTop]);
    }
};

TEST_F(PushAnimatorTest, InstancesByOperation) {
    auto animator = PushMessageBoxAnimator::getSingletonInstance();
    EXPECT_TRUE(animator->isPushInstance());
    auto second = std::make_shared<Step>();
    // A push is run by the instance that was asked, a pop by the separate dismissing instance. For
    // no operation the answer is null, so no custom animation runs.
    EXPECT_EQ(
        animator->animationControllerForOperation(*nav, views::NavigationOperation::Push, *first, *second),
        animator);
    auto pop =
        animator->animationControllerForOperation(*nav, views::NavigationOperation::Pop, *second, *first);
    EXPECT_EQ(pop, PushMessageBoxAnimator::dismissingInstance());
    EXPECT_EQ(
        animator->animationControllerForOperation(*nav, views::NavigationOperation::None, *first, *second),
        nullptr);
    EXPECT_EQ(animator->transitionDuration(nullptr), 0.5);
}

TEST_F(PushAnimatorTest, PushBouncesLeftAndPopBouncesRight) {
    auto second = std::make_shared<Step>();
    nav->pushViewController(second, true);
    // While the steps change, two pictures stand in for them: the incoming one on top, the
    // outgoing one just below. The real box and view stay hidden until the end.
    auto T = picture(0), F = picture(1);
    ASSERT_TRUE(T && F);
    EXPECT_TRUE(first->box->isHidden());
    EXPECT_TRUE(second->view()->isHidden());
    // With the anchor on its left edge, the outgoing picture's centre reads as that edge: 95 at
    // rest, not 195.
    EXPECT_EQ(F->layer()->anchorPoint(), (gfx::Point{0, 0.5}));
    // Stage by stage (model values at the start of each stage).
    EXPECT_DOUBLE_EQ(T->center().x, 195 + 100 + 90);
    // A picture 200 wide is 180 wide at scale 0.9, so a centre at 385 puts its left edge at 295,
    // exactly the right edge of the resting box.
    EXPECT_EQ(T->transform(), gfx::AffineTransform::makeScale(0.9, 1.03));
    // Each wait ends just after a stage begins: 0.076, 0.126 and 0.326 seconds in all, then 0.501,
    // just past the duration of 0.5.
    advance(0.076);
    EXPECT_DOUBLE_EQ(T->center().x, 385 - 20);
    EXPECT_EQ(F->transform(), gfx::AffineTransform::makeScale(0.9, 1.03));
    advance(0.05);
    // The incoming picture overshoots the middle by 40 points, to 155, before it settles at 195.
    EXPECT_DOUBLE_EQ(T->center().x, 195 - 40);
    EXPECT_DOUBLE_EQ(F->center().x, 95 - 210);
    advance(0.2);
    EXPECT_EQ(T->center(), (gfx::Point{195, 422}));
    EXPECT_EQ(T->transform(), gfx::AffineTransform::identity());
    EXPECT_DOUBLE_EQ(F->center().x, -1.1 * 180);
    EXPECT_TRUE(nav->isTransitioning());
    advance(0.175);
    EXPECT_FALSE(nav->isTransitioning());
    // The pictures must go and the real views show again, or the steps would stay hidden on a
    // later pop.
    EXPECT_EQ(T->superview(), nullptr);
    EXPECT_EQ(F->superview(), nullptr);
    EXPECT_FALSE(first->box->isHidden());
    EXPECT_FALSE(second->view()->isHidden());
    EXPECT_EQ(nav->topViewController(), second);

    nav->popViewController(true);
    // The pop makes its own pictures, so both are fetched again. It mirrors the push: the anchor
    // is on the right edge, and the incoming centre at 5 puts its right edge at 95, the box's left
    // edge.
    T = picture(0), F = picture(1);
    EXPECT_EQ(F->layer()->anchorPoint(), (gfx::Point{1, 0.5}));
    EXPECT_DOUBLE_EQ(T->center().x, 195 - 100 - 90);
    advance(0.51);
    EXPECT_EQ(nav->topViewController(), first);
    EXPECT_EQ(second->view()->superview(), nullptr);
}

TEST_F(PushAnimatorTest, TurnEdgeOnBothWaysAndFade) {
    auto second = std::make_shared<Step>();
    second->type = 2;
    nav->pushViewController(second, true);
    // A quarter turn about the vertical axis shows the box edge on, with no visible width, which
    // hides the change from one step to the other.
    auto quarter = gfx::Transform3D::makeRotation(3.14159265358979323846 / 2, 0, 1, 0);
    EXPECT_EQ(second->view()->alpha(), 0);
    // The model already holds the end of the first half: the old box turned edge on, the new step
    // still invisible.
    EXPECT_EQ(first->box->layer()->transform(), quarter);
    // Just past the half of 0.25 seconds the alphas are swapped, and the new box's model is
    // already flat while it turns into view.
    advance(0.26);
    EXPECT_EQ(first->view()->alpha(), 0);
    EXPECT_EQ(second->view()->alpha(), 1);
    EXPECT_EQ(second->box->layer()->transform(), gfx::Transform3D::identity());
    advance(0.25);
    EXPECT_FALSE(nav->isTransitioning());
    // The step left behind gets its alpha and transform back, so it is ready to be shown when the
    // other one is popped.
    EXPECT_EQ(first->view()->alpha(), 1);
    EXPECT_EQ(first->box->layer()->transform(), gfx::Transform3D::identity());
    nav->popViewController(true);  // the popped step answers 2 again
    EXPECT_EQ(second->box->layer()->transform(), quarter);
    advance(0.51);
    EXPECT_EQ(nav->topViewController(), first);

    auto third = std::make_shared<Step>();
    // A type other than those above fades: the old step's model alpha is 0 at once, and the change
    // still takes the full 0.5 seconds, bracketed by 0.49 and 0.51.
    third->type = 7;
    nav->pushViewController(third, true);
    EXPECT_EQ(first->view()->alpha(), 0);
    advance(0.49);
    EXPECT_TRUE(nav->isTransitioning());
    advance(0.02);
    EXPECT_FALSE(nav->isTransitioning());
}

}  // namespace
}  // namespace murvel
