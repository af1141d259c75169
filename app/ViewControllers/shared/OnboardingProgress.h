// Where the person is in onboarding, for the screens that ask it or end it: the key of the stored stage,
// whether onboarding is done (as the root container tells it), and the end of onboarding, which the
// onboarding pager and the log-in host share.
#pragma once

#include <memory>

namespace views {
class ViewController;
}

namespace murvel {

class MurvelWaitView;

// The user default that holds the onboarding stage (the pager's stage store keeps it there).
inline constexpr const char* OnboardStageKey = "OnboardStage";

// Whether the stored onboarding stage is "onboardingDone" (the root container's answer).
bool isOnboardingDone();

// Finishing onboarding, from the pager or the log-in host: stage "onboardingDone", (the pager: the
// "onboarded" event), onboarded, checkpoint "onboardingDone", "CreateAccountOrLoginDoneNotification",
// then a wait view over `host` until "primaryViewLoaded", then `host` is dismissed.
void finishOnboarding(views::ViewController& host, std::shared_ptr<MurvelWaitView>& waitView,
                      bool reportOnboarded);

}  // namespace murvel
