/*
 * Takes the embedded account page from the segue, becomes its delegate and puts it in log-in mode.
 * When the page reports an attached account, the PIN retry count goes back to zero and
 * finishOnboarding takes over with this screen's waitView_.
 */
#include "ViewControllers/account/LoginOrCreateAccountViewController.h"

#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/shared/OnboardingProgress.h"
#include "base/SharedSelf.h"
#include "model/CheckPointSupervisor.h"
#include "services/PinCodeInformationManager.h"
#include "ui/MurvelWaitView.h"
#include "views/StoryboardSegue.h"

namespace murvel {

void LoginOrCreateAccountViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    auto page = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(segue.destination());
    if (!page) return;
    accountViewController_ = page;
    // Set before startInLoginMode(), which may switch the section at once and reads the delegate
    // while doing so.
    page->delegate = base::strongSelf(this);
    page->startInLoginMode();
}

void LoginOrCreateAccountViewController::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("loginStarted");
}

void LoginOrCreateAccountViewController::prohibitInput(bool prohibit) {
    view()->setUserInteractionEnabled(!prohibit);
}

void LoginOrCreateAccountViewController::attachedAccountChanged() {
    PinCodeInformationManager::setPinCodeRetryCount(0);
    finishOnboarding(*this, waitView_, false);
}

}  // namespace murvel
