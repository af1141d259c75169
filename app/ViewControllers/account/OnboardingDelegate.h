// What an onboarding page asks of the screen that hosts it: the onboarding pager, or the log-in host that
// shows the account page alone.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
};

}  // namespace murvel
