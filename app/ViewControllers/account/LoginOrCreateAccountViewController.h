// The log-in host: shown when the application runs without a usable account once onboarding is done (and
// after a log-out). It holds one account page in log-in mode, stands in for the onboarding pager as its
// delegate, and once an account is attached finishes onboarding and closes when the first primary view has
// loaded.
#pragma once

#include <memory>

#include "ViewControllers/shared/OnboardingDelegate.h"
#include "ui/PortraitBaseViewController.h"

namespace murvel {

class MurvelWaitView;
class OnboardingV3AccountViewController;

class LoginOrCreateAccountViewController : public PortraitBaseViewController, public OnboardingDelegate {
public:
    static constexpr const char* StoryboardName = "OnboardingV3";
    static constexpr const char* SceneName = "LoginOrCreateAccountViewController";
    static constexpr const char* EmbedSegue = "embedAccountPage";

    void viewDidAppear(bool animated) override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;

    // OnboardingDelegate.
    void prohibitInput(bool prohibit) override;
    void moveToPage(int, bool, std::function<void()>) override {}
    void allowMoveFromPage(int, int) override {}
    void setLoginMode(bool) override {}
    bool isOnboarding() override { return false; }
    void atOnboardStage(const std::string&) override {}
    void atOnboardStage(const std::string&, const std::string&) override {}
    std::optional<std::string> getOnboardSubStage(const std::string&) override { return std::nullopt; }
    void attachedAccountChanged() override;

    std::shared_ptr<OnboardingV3AccountViewController> accountViewController() const {
        return accountViewController_.lock();
    }
    const std::shared_ptr<MurvelWaitView>& waitView() const { return waitView_; }

private:
    std::weak_ptr<OnboardingV3AccountViewController> accountViewController_;
    std::shared_ptr<MurvelWaitView> waitView_;
};

}  // namespace murvel
