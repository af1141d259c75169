/*
 * Tells whether onboarding is done and carries out its end. finishOnboarding records the end in
 * the defaults, the session and the checkpoints before it posts the notification, so observers
 * find that state in place. It then covers the host with a modal wait view until the primary view
 * has loaded.
 */
#include "ViewControllers/shared/OnboardingProgress.h"

#include "Vello/Session.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "model/CheckPointSupervisor.h"
#include "shell/ShellHooks.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelWaitView.h"
#include "views/ViewController.h"

namespace murvel {

bool isOnboardingDone() {
    return ShellHooks::installed().onboardingStage() == "onboardingDone";
}

void finishOnboarding(views::ViewController& host, std::shared_ptr<MurvelWaitView>& waitView,
                      bool reportOnboarded) {
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(OnboardStageKey, "onboardingDone");
    defaults.synchronize();
    if (reportOnboarded) Session::current().reportEventOnboarded();
    Session::current().setOnboarded(true);
    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    checkpoints.setCheckPointReached("onboardingDone");
    base::NotificationCenter::defaultCenter().post(
        WheelsMenuViewController::CreateAccountOrLoginDoneNotification, &host);
    waitView = MurvelWaitView::create(MurvelWaitView::Glow, MurvelWaitView::Modal);
    host.view()->addSubview(waitView);
    waitView->centerInParentFrame();
    // The checkpoint callback holds both weakly, so waiting for it keeps neither the host nor the
    // wait view alive; whichever is gone by then is skipped.
    std::weak_ptr<views::ViewController> weak = host.shared_from_this();
    std::weak_ptr<MurvelWaitView> weakWait = waitView;
    checkpoints.onCheckPointReached("primaryViewLoaded", [weak, weakWait] {
        if (auto wait = weakWait.lock()) wait->removeWaitView();
        if (auto me = weak.lock()) me->dismiss(true);
    });
}

}  // namespace murvel
