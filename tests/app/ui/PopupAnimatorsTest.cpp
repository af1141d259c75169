// The pop, message-box pop and cross-fade animators and the modal bases that choose them.
#include <gtest/gtest.h>

#include <typeinfo>

#include "UiFixture.h"
#include "ui/FadeAnimator.h"
#include "ui/ModalFadeViewController.h"
#include "ui/ModalPopupViewController.h"
#include "ui/PopupAnimator.h"
#include "ui/PopupMessageBoxAnimator.h"
#include "ui/PopupMessageBoxAnimatorProtocol.h"
#include "views/ImageView.h"
#include "views/Storyboard.h"
#include "views/TransitionContext.h"
#include "views/VisualEffectView.h"

namespace murvel {
namespace {

// Presents controllers through three animators and steps a manual clock just short of and just
// past the ends of their stages. Two kinds of value are read: a view's own transform, alpha and
// effect already hold the end of the running stage, while layer()->presentation() tells what shows
// at that moment. The animators are shared instances that also serve as transitioning delegates.
// present() starts a transition and `presented` records its completion; dismissals use a flag of
// their own or look at the root's presented controller.
class PopupAnimatorsTest : public test::UiTest {
protected:
    void TearDown() override {
        views::Storyboard::clearRegistry();
        UiTest::TearDown();
    }
    // Presents `controller` with animation; `presented` turns true when the presentation has completed.
    void present(const std::shared_ptr<views::ViewController>& controller) {
        // Reset on each call, since a true left by an earlier presentation would hide one that
        // never completes.
        presented = false;
        root->present(controller, true, [this] { presented = true; });
    }
    template <class Animator>
    void expectEndsOnItsDuration();
    bool presented = false;
};

// Each animator's presentation and dismissal end when the duration it reports has passed, not before and
// not long after: what waits on a transition may rely on the figure.
template <class Animator>
void PopupAnimatorsTest::expectEndsOnItsDuration() {
    SCOPED_TRACE(typeid(Animator).name());
    auto controller = std::make_shared<views::ViewController>();
    controller->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    controller->setTransitioningDelegate(Animator::getSingletonInstance());
    // `done` turns true when `seconds` have passed, not before.
    auto expectDoneAfter = [this](double seconds, const bool& done) {
        // A duration of 0.35 s would be checked at 0.34 and 0.36. `done` is a reference because
        // the completion changes the flag while the clock advances.
        advance(seconds - 0.01);
        EXPECT_FALSE(done);
        advance(0.02);
        EXPECT_TRUE(done);
    };
    present(controller);
    expectDoneAfter(Animator::getSingletonInstance()->transitionDuration(nullptr), presented);
    EXPECT_EQ(root->presentedViewController(), controller);

    bool dismissed = false;
    controller->dismiss(true, [&] { dismissed = true; });
    // The dismissing instance is asked for its own duration, as it need not equal that of the
    // presentation.
    expectDoneAfter(Animator::dismissingInstance()->transitionDuration(nullptr), dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PopupAnimatorsTest, PresentationsAndDismissalsEndOnTheirDuration) {
    expectEndsOnItsDuration<PopupAnimator>();
    expectEndsOnItsDuration<PopupMessageBoxAnimator>();
    expectEndsOnItsDuration<FadeAnimator>();
}

TEST_F(PopupAnimatorsTest, PopupFromItsScenePopsAPictureThenShowsTheLiveView) {
    views::Storyboard::registerScene("Popups", "popup",
                                     [] { return std::make_shared<ModalPopupViewController>(); });
    auto popup = views::Storyboard("Popups").instantiate("popup");
    EXPECT_EQ(popup->modalPresentationStyle(), views::ModalPresentationStyle::Custom);
    EXPECT_EQ(popup->transitioningDelegate(), PopupAnimator::getSingletonInstance());
    // Loaded and coloured before presenting, because the pop's picture of the view exists as soon
    // as present() returns.
    popup->loadViewIfNeeded();
    popup->view()->setBackgroundColor(gfx::Color(0, 0, 1, 1));

    present(popup);
    auto toView = popup->view();
    auto container = toView->superview();
    ASSERT_TRUE(container);
    // The picture lies at the back, with the live view, still transparent, above it.
    ASSERT_EQ(container->subviews().size(), 2u);
    auto pop = std::dynamic_pointer_cast<views::ImageView>(container->subviews()[0]);
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->image());
    EXPECT_EQ(pop->bounds().size, (gfx::Size{390, 844}));
    EXPECT_EQ(pop->transform(),
              gfx::AffineTransform::makeScale(1.05, 1.05));  // model at the first stage's end
    EXPECT_EQ(pop->layer()->presentation().opacity, 0);
    EXPECT_EQ(toView->alpha(), 0);
    // The first stage, up to the overshoot of 1.05, ends between 0.19 and 0.21 s; the settling to
    // full size ends by 0.36 s.
    advance(0.19);
    EXPECT_EQ(pop->transform(), gfx::AffineTransform::makeScale(1.05, 1.05));
    advance(0.02);
    EXPECT_EQ(pop->transform(), gfx::AffineTransform::identity());  // settling
    EXPECT_EQ(toView->alpha(), 0);
    EXPECT_FALSE(presented);
    advance(0.15);
    EXPECT_TRUE(presented);
    // Live view and picture change places at the end; a live view shown earlier would be seen
    // together with the scaled picture.
    EXPECT_EQ(toView->alpha(), 1);
    EXPECT_EQ(pop->superview(), nullptr);

    bool dismissed = false;
    popup->dismiss(true, [&] { dismissed = true; });
    // The model alpha drops at once; the dismissal itself completes between 0.34 and 0.36 s.
    EXPECT_EQ(toView->alpha(), 0);
    advance(0.34);
    EXPECT_FALSE(dismissed);
    advance(0.02);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(toView->superview(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PopupAnimatorsTest, CrossFadeInAndOut) {
    views::Storyboard::registerScene("Popups", "wait",
                                     [] { return std::make_shared<ModalFadeViewController>(); });
    auto overlay = views::Storyboard("Popups").instantiate("wait");
    EXPECT_EQ(overlay->transitioningDelegate(), FadeAnimator::getSingletonInstance());
    present(overlay);
    EXPECT_EQ(overlay->view()->layer()->presentation().opacity, 0);
    advance(0.24);
    EXPECT_FALSE(presented);
    advance(0.02);
    EXPECT_TRUE(presented);
    // The presentation leaves the class in charge of the dismissal as well.
    EXPECT_EQ(overlay->transitioningDelegate(), FadeAnimator::getSingletonInstance());
    overlay->dismiss(true);
    advance(0.26);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A message box controller with a choice of backgrounds. `fade` must be set before the view loads,
// since viewDidLoad builds the background from it and adds it first, so that the box lies on top.
// With None the background stays null, and messageBoxFadeView() returns that null.
struct Box : views::ViewController, PopupMessageBoxAnimatorProtocol {
    enum class Fade { None, Plain, Blur } fade = Fade::None;
    // Centred in the 390 by 844 screen: (390 - 200) / 2 = 95 and (844 - 200) / 2 = 322.
    std::shared_ptr<views::View> box = views::View::create({95, 322, 200, 200});
    std::shared_ptr<views::View> background;
    void viewDidLoad() override {
        if (fade == Fade::Blur) background = views::VisualEffectView::create(views::BlurEffect{});
        if (fade == Fade::Plain) background = views::View::create();
        if (background) {
            background->setFrame(view()->bounds());
            view()->addSubview(background);
        }
        view()->addSubview(box);
    }
    std::shared_ptr<views::View> messageBoxView() override { return box; }
    std::shared_ptr<views::View> messageBoxFadeView() override { return background; }
};

TEST_F(PopupAnimatorsTest, MessageBoxPopVariants) {
    auto animator = PopupMessageBoxAnimator::getSingletonInstance();
    auto scale = [](double s) { return gfx::AffineTransform::makeScale(s, s); };

    // A blur background: the box fades in with the blur, the blur view keeps its alpha.
    auto blurred = std::make_shared<Box>();
    blurred->fade = Box::Fade::Blur;
    blurred->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    blurred->setTransitioningDelegate(animator);
    present(blurred);
    // Fetched after present(), which has loaded the view; until then the background is null.
    auto blur = std::static_pointer_cast<views::VisualEffectView>(blurred->background);
    EXPECT_EQ(blurred->box->layer()->presentation().opacity, 0);
    EXPECT_EQ(blurred->box->transform(), scale(1.05));
    EXPECT_EQ(blur->effect(), views::BlurEffect{views::BlurEffectStyle::Light});
    // The blur grows through its effect amount, from 0 here to 1 at the end, while the view's
    // alpha stays at 1.
    EXPECT_EQ(blur->effectAmount(), 0);
    EXPECT_EQ(blur->alpha(), 1);
    EXPECT_EQ(blurred->view()->alpha(), 1);
    advance(0.36);
    EXPECT_TRUE(presented);
    EXPECT_EQ(blurred->box->transform(), gfx::AffineTransform::identity());
    EXPECT_EQ(blur->effectAmount(), 1);
    // On the way out the box fades without shrinking and the blur goes.
    blurred->dismiss(true);
    // Read right after dismiss(), so these are the values the animation is heading for.
    EXPECT_EQ(blurred->box->alpha(), 0);
    EXPECT_EQ(blurred->box->transform(), gfx::AffineTransform::identity());
    EXPECT_EQ(blur->effect(), std::nullopt);
    advance(0.36);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A plain background fades in while the box pops.
    auto plain = std::make_shared<Box>();
    plain->fade = Box::Fade::Plain;
    plain->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    plain->setTransitioningDelegate(animator);
    present(plain);
    EXPECT_EQ(plain->background->layer()->presentation().opacity, 0);
    // The box is opaque from the start, unlike over a blur, and pops by its scale alone.
    EXPECT_EQ(plain->box->layer()->presentation().opacity, 1);
    EXPECT_EQ(plain->box->transform(), scale(1.05));
    advance(0.36);
    // Removed without animation, so the root is free for the next presentation at once.
    root->dismiss(false);

    // No fade view: the whole view fades in while the box pops.
    auto bare = std::make_shared<Box>();
    bare->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    bare->setTransitioningDelegate(animator);
    present(bare);
    // The fade belongs to the whole view here, so the box appears together with its surroundings.
    EXPECT_EQ(bare->view()->layer()->presentation().opacity, 0);
    EXPECT_EQ(bare->box->transform(), scale(1.05));
    advance(0.36);
    root->dismiss(false);

    // A controller without the protocol pops its whole view.
    auto other = std::make_shared<views::ViewController>();
    other->setModalPresentationStyle(views::ModalPresentationStyle::Custom);
    other->setTransitioningDelegate(animator);
    present(other);
    EXPECT_EQ(other->view()->transform(), scale(1.05));
    EXPECT_EQ(other->view()->layer()->presentation().opacity, 0);
    // The stage boundary falls at 0.2 s: the view is settling but the transition is not complete.
    advance(0.2);
    EXPECT_EQ(other->view()->transform(), gfx::AffineTransform::identity());
    EXPECT_FALSE(presented);
    advance(0.16);
    EXPECT_TRUE(presented);
    EXPECT_EQ(other->transitioningDelegate(), animator);
}

}  // namespace
}  // namespace murvel
