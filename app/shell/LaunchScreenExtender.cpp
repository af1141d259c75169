/*
 * Lays a launch view over a host view and takes it away again on request or when a timer runs out.
 * attachToView() covers the view and arms the timer; detach() and the timer both end in
 * detachFromMainThread(). While the cover is up, the reveal container's swipe is switched off
 * class-wide.
 */
#include "shell/LaunchScreenExtender.h"

#include "base/DispatchQueue.h"
#include "base/Timer.h"
#include "shell/KpRevealViewController.h"
#include "shell/LaunchView.h"

namespace murvel {

LaunchScreenExtender& LaunchScreenExtender::getSingletonInstance() {
    static LaunchScreenExtender* shared = new LaunchScreenExtender();  // lives for the whole process
    return *shared;
}

void LaunchScreenExtender::attachToView(const std::shared_ptr<views::View>& view, double giveUpAfter) {
    attachFromMainThread(view);
    // The view is covered at once but the timer is armed from the queue, so a detach() called
    // right after this runs behind it and finds the timer to cancel.
    base::DispatchQueue::main()->async([this, giveUpAfter] {
        cancelGiveUp();
        giveUp_ = base::Timer::scheduledTimer(giveUpAfter, false, [this] { timeOutDetach(); });
    });
}

void LaunchScreenExtender::attachFromMainThread(const std::shared_ptr<views::View>& view) {
    firstTime_ = false;
    if (!view) return;
    launchView_ = LaunchView::interfaceFile();
    launchView_->setContentMode(views::ContentMode::ScaleAspectFill);
    launchView_->setFrame(view->frame());
    launchView_->layer()->setZPosition(1000);
    view->addSubview(launchView_);
    KpRevealViewController::ignoreSwipeToOpenGesture(true);
    std::weak_ptr<LaunchView> weak = launchView_;
    // Nothing is animated here: the 0.01 s delay starts the launch view's own animations just
    // after it has been added.
    views::View::animate(
        0, 0.01, views::AnimationOption::None, [] {},
        [weak](bool) {
            if (auto launch = weak.lock()) launch->startAnimation();
        });
}

void LaunchScreenExtender::detach() {
    base::DispatchQueue::main()->async([this] {
        cancelGiveUp();
        detachFromMainThread();
    });
}

void LaunchScreenExtender::cancelGiveUp() {
    if (giveUp_) giveUp_->invalidate();
    giveUp_.reset();
}

void LaunchScreenExtender::detachFromMainThread() {
    KpRevealViewController::ignoreSwipeToOpenGesture(false);
    // The fade sets alpha to 0 as it starts, so a second call during it stops here; the swipe is
    // given back first, even with no launch view attached.
    if (!launchView_ || launchView_->alpha() == 0) return;
    std::weak_ptr<LaunchView> fading = launchView_;
    views::View::animate(
        0.3, 0, views::AnimationOption::BeginFromCurrentState,
        [fading] {
            if (auto launch = fading.lock()) launch->setAlpha(0);
        },
        [this, fading](bool) {
            auto launch = fading.lock();
            if (!launch) return;
            launch->removeFromSuperview();
            // A newer launch view attached during the fade must stay, so the member is cleared
            // only if it still holds the faded one.
            if (launchView_ == launch) launchView_.reset();
        });
}

void LaunchScreenExtender::timeOutDetach() {
    base::DispatchQueue::main()->async([this] { detachFromMainThread(); });
}

void LaunchScreenExtender::transitionToPink(std::function<void()> completion) {
    if (!launchView_) {
        if (completion) completion();
        return;
    }
    launchView_->transitionToPink([completion = std::move(completion)] {
        if (completion) completion();
    });
}

void LaunchScreenExtender::resetForTesting() {
    cancelGiveUp();
    if (launchView_) launchView_->removeFromSuperview();
    launchView_.reset();
    firstTime_ = true;
}

}  // namespace murvel
