#include "ViewControllers/account/LoginOrCreateAccountViewController.h"

#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "model/CheckPointSupervisor.h"
#include "services/PinCodeInformationManager.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelWaitView.h"
#include "Vello/Session.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "views/StoryboardSegue.h"

namespace murvel {

void LoginOrCreateAccountViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    auto page = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(segue.destination());
    if (!page) return;
    accountViewController_ = page;
    page->delegate = std::static_pointer_cast<LoginOrCreateAccountViewController>(shared_from_this());
    page->startInLoginMode();
}

void LoginOrCreateAccountViewController::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("loginStarted");
}

void LoginOrCreateAccountViewController::prohibitInput(bool prohibit) { view()->setUserInteractionEnabled(!prohibit); }

void LoginOrCreateAccountViewController::attachedAccountChanged() {
    base::UserDefaults::standard().setString(OnboardStageKey, "onboardingDone");
    Session::current().setOnboarded(true);
    auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
    checkpoints.setCheckPointReached("onboardingDone");
    base::NotificationCenter::defaultCenter().post(WheelsMenuViewController::CreateAccountOrLoginDoneNotification,
                                                   this);
    waitView_ = MurvelWaitView::create(true, true);
    view()->addSubview(waitView_);
    waitView_->centerInParentFrame();
    PinCodeInformationManager::setPinCodeRetryCount(0);
    std::weak_ptr<LoginOrCreateAccountViewController> weak =
        std::static_pointer_cast<LoginOrCreateAccountViewController>(shared_from_this());
    checkpoints.onCheckPointReached("primaryViewLoaded", [weak] {
        auto me = weak.lock();
        if (!me) return;
        if (me->waitView_) me->waitView_->removeWaitView();
        me->waitView_.reset();
        me->dismiss(true);
    });
}

}  // namespace murvel
