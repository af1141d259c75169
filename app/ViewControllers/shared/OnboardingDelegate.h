// What an onboarding page asks of the screen that hosts it: the onboarding pager, or the log-in host that
// shows the account page alone. The host-only questions have the log-in host's answers by default.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace views {
class ViewController;
}

namespace murvel {

class OnboardingDelegate {
public:
    virtual ~OnboardingDelegate() = default;
    virtual void prohibitInput(bool prohibit) = 0;
    virtual void moveToPage(int page, bool animated, std::function<void()> complete) = 0;
    virtual void allowMoveFromPage(int from, int to) = 0;
    virtual void setLoginMode(bool loginMode) = 0;
    virtual bool isOnboarding() = 0;
    virtual void atOnboardStage(const std::string& stage) = 0;
    virtual void atOnboardStage(const std::string& stage, const std::string& subStage) = 0;
    virtual std::optional<std::string> getOnboardSubStage(const std::string& stage) = 0;
    virtual void attachedAccountChanged() = 0;

    virtual bool isCreatingAccount() { return false; }
    // A person who logged in to an existing account may finish from the last apps page, without the slides.
    virtual bool skipIntroScreens() { return false; }
    virtual bool userMustActivateAProvider() { return false; }
    virtual void logoutAndClearFields() {}
    virtual int enabledAppsCount() { return 0; }
    virtual int currentPage() { return 0; }
    virtual std::shared_ptr<views::ViewController> getMasterPresenter() { return nullptr; }
    virtual void dismissOnboarding() {}
};

}  // namespace murvel
