// The apps pages of onboarding (pages 3 to 5: photo sources, music sources, the device's places): a strip of
// background pictures with its page control, and below it the list of the set's on-device providers and
// connected-service types with their switches and sign-in buttons. The pages tell the pager how many sources
// are enabled; the pager lets the person past the music page only with at least one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViewControllers/apps/AppsConfigurationView.h"
#include "ViewControllers/onboarding/OnboardingPageBaseViewController.h"
#include "base/Value.h"
#include "views/ScrollView.h"

namespace views {
class Button;
class Label;
class PageControl;
class Switch;
}  // namespace views

namespace murvel {

class HintBoxView;
class PermissionDetectorView;

class OnboardingV3AppsViewController : public OnboardingPageBaseViewController,
                                       public views::ScrollViewDelegate,
                                       public AppsConfigurationViewDelegate {
public:
    static constexpr const char* SceneName = "OnboardingV3AppsViewController";

    struct AppsSet {
        std::vector<std::string> mainImages;
        bool floatingContinue = false, hideSelectionHint = true;
        std::vector<std::string> activeProviders;
        std::vector<int> passiveProviders;
        std::string stage, onboardingView;
        std::string title, text;
        int backPage = 0, continuePage = 0;
    };
    // "images", "music" and "location".
    static const AppsSet* appsSetNamed(const std::string& name);

    explicit OnboardingV3AppsViewController(std::string appsSet);

    std::string stageName() const override { return setData.stage; }
    void viewBecameVisible() override;
    void restoreSavedView() override;
    int enabledAppsCount() const;
    // True when this computer offers no photo or music source at all: no pictures folder, and no service of
    // the photo and music pages that this build can connect. Nothing can then be asked of the person.
    bool noSourceCanBeHad() const;
    void updateServices();
    void updateViewState();
    void updateListInset();
    // AppsConfigurationViewDelegate.
    std::shared_ptr<views::ViewController> getPresenterForAppsConfigurationView(
        AppsConfigurationView& view) override;
    void providersUpdated() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;

    // Actions; the target page is the button's tag.
    void backButtonPressed(int page);
    void continueButtonPressed(int page);
    void checkAndContinueButtonPressed(int page);
    void startButtonPressed();

    std::string appsSet;
    AppsSet setData;
    std::shared_ptr<views::ScrollView> imageScrollView;
    std::shared_ptr<views::PageControl> pageControl;
    std::shared_ptr<AppsConfigurationView> providersView;
    // The warning strip of missing permissions; the page only holds it.
    std::shared_ptr<PermissionDetectorView> permissionDetectorView;
    // Handed to the list (after its rows) when the continue button does not float; the list's bottom inset
    // keeps the rows clear of the buttons on every page.
    std::shared_ptr<views::View> footerView;
    std::shared_ptr<views::Button> backButton, continueButton, startButton;
    std::shared_ptr<views::Label> startHintLabel;  // what start and continue each do (locations page only)
    static constexpr const char* StartHint =
        "Start opens your archive now. Continue shows a short tour of Murvel first.";
    double showBottomContinueButtonPriority = 250, hintHiddenPriority = 250;
    const std::shared_ptr<HintBoxView>& hint() const { return hint_; }

private:
    // How far the pages may be swiped with `enabled` sources switched on.
    int lastAllowedPage(int enabled) const;
    std::shared_ptr<HintBoxView> hint_;
};

}  // namespace murvel
