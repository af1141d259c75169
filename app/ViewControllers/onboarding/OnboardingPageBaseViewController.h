// The base of the onboarding pager's pages: the page's host (the pager) and what the pager asks of every
// page.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/shared/OnboardingDelegate.h"
#include "ui/PortraitBaseViewController.h"

namespace murvel {

class OnboardingPageBaseViewController : public PortraitBaseViewController {
public:
    // The page's stage; a page that does not say logs the override error and has the empty name.
    virtual std::string stageName() const;
    // The pager shows the page: every page stores its stage here.
    virtual void viewBecameVisible();
    // Before the pager resumes on this page.
    virtual void restoreSavedView() {}

    std::weak_ptr<OnboardingDelegate> delegate;

protected:
    void reportError(const std::string& function) const;
    std::shared_ptr<OnboardingDelegate> host() const { return delegate.lock(); }
};

}  // namespace murvel
