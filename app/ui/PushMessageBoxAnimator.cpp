/*
 * Runs the move between two navigation steps as timed stages, each started by the end of the one
 * before. The delegate method answers one of two shared instances, and animateTransition on that
 * instance reads both controllers from the context, picks a move and hands it a closing callback.
 * The bounce moves pictures while the real views are hidden; the turn and the fade change the real
 * views themselves. Each move ends by running the callback, which reports the transition as
 * completed through cleanupTransition.
 */
#include "ui/PushMessageBoxAnimator.h"

#include <numbers>

#include "ui/PopupMessageBoxAnimatorProtocol.h"
#include "ui/PushMessageBoxViewController.h"
#include "ui/UIImageEffects.h"
#include "views/ImageView.h"
#include "views/Layer.h"
#include "views/TransitionContext.h"
#include "views/View.h"

namespace murvel {

namespace {

// The step's box, or its whole view when it names none.
std::shared_ptr<views::View> boxOf(views::ViewController& controller) {
    if (auto* step = dynamic_cast<PopupMessageBoxAnimatorProtocol*>(&controller)) {
        if (auto box = step->messageBoxView()) return box;
    }
    return controller.view();
}

// The layout pass comes first because an arriving box may not have been laid out yet, and the
// picture takes its size and content from the box at that moment. The caller adds the picture to
// the container and removes it again.
std::shared_ptr<views::ImageView> pictureOf(const std::shared_ptr<views::View>& box) {
    box->layoutIfNeeded();
    return std::make_shared<views::ImageView>(UIImageEffects::takeSnapshotOfViewRender(*box));
}

// Runs `then` whether or not the animation reports that it finished, so an interrupted stage still
// leads on to the next one and to the closing callback. `then` must not be empty, since it is
// called unchecked.
void stage(double duration, views::AnimationOptions curve, std::function<void()> changes,
           std::function<void()> then) {
    views::View::animate(duration, 0, curve, changes, [then = std::move(then)](bool) { then(); });
}

// The axis is y, so the box swings like a door; at pi / 2 it stands edge-on and shows no width.
gfx::Transform3D turned(double radians) {
    return gfx::Transform3D::makeRotation(radians, 0, 1, 0);
}

}  // namespace

std::shared_ptr<views::AnimatedTransitioning> PushMessageBoxAnimator::animationControllerForOperation(
    views::NavigationController&, views::NavigationOperation operation, views::ViewController&,
    views::ViewController&) {
    switch (operation) {
        case views::NavigationOperation::Push:
            return getSingletonInstance();
        case views::NavigationOperation::Pop:
            return dismissingInstance();
        default:
            return nullptr;
    }
}

// The stages of each move have to add up to this: the bounce takes 0.075 + 0.05 + 0.2 + 0.175, the
// turn 0.25 + 0.25 and the fade 0.5.
double PushMessageBoxAnimator::transitionDuration(views::TransitionContext*) {
    return 0.5;
}

void PushMessageBoxAnimator::animateTransition(views::TransitionContext& context) {
    // An owning pointer to the context, captured by `done`, keeps it alive until the last stage
    // has ended, long after this call has returned.
    auto ctx = context.shared_from_this();
    auto from = context.viewControllerForKey(views::TransitionKey::From);
    auto to = context.viewControllerForKey(views::TransitionKey::To);
    auto fromView = context.viewForKey(views::TransitionKey::From);
    auto toView = context.viewForKey(views::TransitionKey::To);
    // With a controller missing there is nothing to move, but the transition must still be
    // reported as completed.
    if (!from || !to) {
        context.completeTransition(true);
        return;
    }
    // A step that is no message-box step moves like the base step does.
    bool push = isPushInstance();
    // The step on top decides both ways: the arriving one for a push, the leaving one for a pop.
    // One controller thus chooses its own entrance and exit.
    auto* asker = dynamic_cast<PushMessageBoxViewController*>(push ? to.get() : from.get());
    int type = asker ? asker->transitionTypeForAction(push) : (push ? 0 : 1);
    auto container = context.containerView();
    // The new view joins the container before any move starts; for the bounce the pictures are
    // added later and so lie above it.
    if (toView) container->addSubview(toView);
    auto self = push ? getSingletonInstance() : dismissingInstance();
    auto done = [self, ctx, fromView, to] { self->cleanupTransition(*ctx, fromView, *to); };
    switch (type) {
        case 0:
            animateBounceLeftContainer(container, *from, *to, done);
            break;
        case 1:
            animateBounceRightContainer(container, *from, *to, done);
            break;
        case 2:
            animateZRotateContainer(container, *from, *to, done);
            break;
        default:
            animateFadeOutContainer(container, *from, *to, done);
            break;
    }
}

void PushMessageBoxAnimator::animateBounceLeftContainer(const std::shared_ptr<views::View>& container,
                                                        views::ViewController& from,
                                                        views::ViewController& to, Completion completion) {
    animateBounce(container, from, to, true, std::move(completion));
}

void PushMessageBoxAnimator::animateBounceRightContainer(const std::shared_ptr<views::View>& container,
                                                         views::ViewController& from,
                                                         views::ViewController& to, Completion completion) {
    animateBounce(container, from, to, false, std::move(completion));
}

void PushMessageBoxAnimator::animateBounce(const std::shared_ptr<views::View>& container,
                                           views::ViewController& from, views::ViewController& to,
                                           bool leftwards, Completion completion) {
    // s: +1 when the new box comes in from the right and pushes the old one out to the left.
    const double s = leftwards ? 1 : -1;
    auto toView = to.view();
    const double W = toView->bounds().width(), H = toView->bounds().height();
    auto fromBox = boxOf(from);
    auto toBox = boxOf(to);
    // Both pictures are taken before the real views are hidden further down.
    auto F = pictureOf(fromBox);
    auto T = pictureOf(toBox);

    const double fw = F->frame().width(), tw = T->bounds().width();
    // Anchored at its outer edge, the old picture later shrinks away from the new box. Moving the
    // anchor would shift the picture, so the centre is set to that same edge: 160 - 140 = 20,
    // which leaves it exactly over the real box.
    F->layer()->setAnchorPoint({leftwards ? 0.0 : 1.0, 0.5});
    F->setCenter({fromBox->center().x - s * fw / 2, fromBox->center().y});
    container->addSubview(F);
    T->setTransform(gfx::AffineTransform::makeScale(0.9, 1.03));
    // 0.45 * tw is half the width at scale 0.9, so the new picture starts just outside the
    // container: its centre is 160 + 160 + 126 = 446 and its left edge 320.
    T->setCenter({W / 2 + s * (W / 2 + 0.45 * tw), H / 2});
    container->addSubview(T);
    fromBox->setHidden(true);
    toView->setHidden(true);

    // Shows the real views again before completion is reported. The old box must be unhidden too,
    // or its step would come back without it after a later pop.
    auto finish = [F, T, fromBox, toView, completion = std::move(completion)] {
        F->removeFromSuperview();
        T->removeFromSuperview();
        fromBox->setHidden(false);
        toView->setHidden(false);
        if (completion) completion();
    };
    // The stages are defined last to first because each captures the next. They capture by value,
    // as they run after this function has returned.
    auto stage4 = [=] {
        stage(
            0.175, views::AnimationOption::CurveEaseOut,
            [=] {
                // Fourth stage: the new picture springs back from the overshoot to the middle at
                // full size, while the old one ends wholly outside. Squashed to 252, its left edge
                // goes to -277.2 and its right edge to about -25.
                F->setCenter({W / 2 - s * (W / 2 + 1.1 * F->frame().width()), H / 2});
                T->setCenter({W / 2, H / 2});
                T->setTransform(gfx::AffineTransform::identity());
            },
            finish);
    };
    auto stage3 = [=] {
        stage(
            0.2, views::AnimationOption::CurveLinear,
            [=] {
                // Third stage: the new picture overshoots the middle by 40, and the old one
                // travels the same distance, so they stay in contact. dx must be read before the
                // new centre is set; here it is 120 - 398 = -278.
                double dx = (W / 2 - s * 40) - T->center().x;
                T->setCenter({W / 2 - s * 40, H / 2});
                F->setCenter({F->center().x + dx, F->center().y});
            },
            stage4);
    };
    auto stage2 = [=] {
        stage(
            0.05, views::AnimationOption::CurveLinear,
            [=] {
                // Second stage: the squash pulls the old picture's near edge in by 0.1 * fw, from
                // 300 to 272, and the new one follows by the same 28, from 426 to 398, keeping the
                // edges together.
                F->setTransform(gfx::AffineTransform::makeScale(0.9, 1.03));
                T->setCenter({T->center().x - s * 0.1 * fw, H / 2});
            },
            stage3);
    };
    stage(
        0.075, views::AnimationOption::CurveEaseIn,
        [=] {
            // First stage: the new picture runs up to the old box. Its centre goes to 160 + 140 +
            // 126 = 426, which puts its left edge at 300, the old box's right edge.
            T->setCenter({W / 2 + s * (fw / 2 + 0.45 * tw), H / 2});
        },
        stage2);
}

void PushMessageBoxAnimator::animateZRotateContainer(const std::shared_ptr<views::View>&,
                                                     views::ViewController& from, views::ViewController& to,
                                                     Completion completion) {
    auto fromView = from.view(), toView = to.view();
    auto fromBox = boxOf(from), toBox = boxOf(to);
    // The new step stays transparent until the old box is edge-on.
    toView->setAlpha(0);
    stage(
        0.25, views::AnimationOption::CurveEaseIn,
        [fromBox] { fromBox->layer()->setTransform(turned(std::numbers::pi / 2)); },
        [=] {
            // The steps are swapped while neither box shows any width, so the change is not seen.
            // Starting at -pi / 2 lets the new box go on turning in the same direction as the old
            // one.
            views::View::performWithoutAnimation([&] {
                fromView->setAlpha(0);
                toView->setAlpha(1);
                toBox->layer()->setTransform(turned(-std::numbers::pi / 2));
            });
            stage(
                0.25, views::AnimationOption::CurveEaseOut,
                [toBox] { toBox->layer()->setTransform(gfx::Transform3D::identity()); },
                [=] {
                    // The old step gets its alpha and transform back while the new one is in
                    // place, so it is upright and visible if it is shown again.
                    fromView->setAlpha(1);
                    fromBox->layer()->setTransform(gfx::Transform3D::identity());
                    if (completion) completion();
                });
        });
}

// A single animation on the old view alone, with no pictures and no second stage.
void PushMessageBoxAnimator::animateFadeOutContainer(const std::shared_ptr<views::View>&,
                                                     views::ViewController& from, views::ViewController&,
                                                     Completion completion) {
    auto fromView = from.view();
    views::View::animate(
        0.5, [fromView] { fromView->setAlpha(0); },
        [completion = std::move(completion)](bool) {
            if (completion) completion();
        });
}

void PushMessageBoxAnimator::cleanupTransition(views::TransitionContext& context,
                                               const std::shared_ptr<views::View>& fromView,
                                               views::ViewController&) {
    context.completeTransition(true);
    // After a push the old view is not removed here; after a pop the step has left, so its view
    // goes too.
    if (!isPushInstance() && fromView) fromView->removeFromSuperview();
}

}  // namespace murvel
