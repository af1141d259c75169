// The privacy page of onboarding (stage "privacy"), right after an account was created or logged in to: the
// privacy information, continue to the apps pages, the manifesto, and a guarded way back that logs the new
// account out once the person confirms. The manifesto is a full-screen text that unwinds to the page.
#pragma once

#include <memory>

#include "ViewControllers/onboarding/OnboardingPageBaseViewController.h"
#include "ui/PortraitBaseViewController.h"

namespace views {
class Button;
}

namespace murvel {

class HintBoxView;
class XmlLabel;

class OnboardingV3PrivacyViewController : public OnboardingPageBaseViewController {
public:
    static constexpr const char* SceneName = "OnboardingV3PrivacyViewController";
    static constexpr const char* ManifestoSegue = "ShowManifesto";
    static constexpr const char* UnwindAction = "onboardingUnwindFromManifesto:";

    OnboardingV3PrivacyViewController();
    std::string stageName() const override { return "privacy"; }
    void viewBecameVisible() override;
    void loadView() override;

    void continueButtonPressed();
    void backButtonPressed();
    void manifestoButtonPressed();

    std::shared_ptr<views::Button> backButton, continueButton, manifestoButton;

private:
    std::shared_ptr<HintBoxView> logoutQuestion_;
};

class OnboardingManifestoViewController : public PortraitBaseViewController {
public:
    static constexpr const char* SceneName = "OnboardingManifestoViewController";
    static constexpr const char* UnwindSegue = "UnwindFromManifesto";
    static const char* manifestoMarkup();

    void loadView() override;
    void viewDidLoad() override;
    views::StatusBarStyle preferredStatusBarStyle() const override { return views::StatusBarStyle::Default; }

    std::shared_ptr<XmlLabel> manifestoLabel;
};

}  // namespace murvel
