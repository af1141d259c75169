// The welcome page of onboarding (stage "splash"): plates that slide in each time it comes on screen,
// continue (to the account page), an optional skip of the whole onboarding, and "learn more", which plays the
// introduction video in an overlay that follows the device's orientation.
#pragma once

#include <memory>

#include "ViewControllers/onboarding/OnboardingPageBaseViewController.h"
#include "base/NotificationCenter.h"
#include "device/DeviceOrientation.h"
#include "gfx/Geometry.h"
#include "ui/RoundedButton.h"

namespace views {
class Button;
class ImageView;
class Label;
class View;
}  // namespace views

namespace murvel {

class VideoView;
class HintBoxView;

class OnboardingV3LandingViewController : public OnboardingPageBaseViewController {
public:
    static constexpr const char* SceneName = "OnboardingV3LandingViewController";
    static constexpr const char* VideoPath = "/video/WaysToUseMurvel1.mp4";
    enum OverlayTag { BlurTag = 101, VideoTag = 102, CloseTag = 103, PanelTag = 104, WaitTag = 120 };

    // The introduction video's URL: the media host of the settings and the video's path.
    static std::string introductionVideoURL();

    std::string stageName() const override { return "splash"; }
    void viewBecameVisible() override;
    void allowSkipOnboarding(bool allow);
    void isMovingAwayFromView();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Actions.
    void continueButtonPressed();
    void skipOnboardingButtonPressed();
    void learnMoreButtonPressed();
    void learnMoreButtonPressedOld();
    void closeVideoButtonPressed();
    void tappedOnVideo();
    void transitionCompleted();
    void removeLearnMore();
    // The film icon at the right end of the learn-more button, for the button's current size.
    void placeMovieIcon();

    std::shared_ptr<views::View> upperPlateView, lowerPlateView, skipOnboardingView;
    std::shared_ptr<views::ImageView> logoImageView, vaultImageView, movieImageView, blob1ImageView,
        blob2ImageView;
    std::shared_ptr<views::Label> messageLabel;
    std::shared_ptr<RoundedButton> learnMoreButton, continueButton;
    std::shared_ptr<views::Button> skipButton;
    int allowSkip = 0;
    device::DeviceOrientation currentOrientation = device::DeviceOrientation::Portrait;
    bool isPlayingVideo = false;
    gfx::Point videoCenter;
    gfx::Rect videoRect;

    VideoView* videoView();

private:
    void flash(const char* image);
    base::ObserverToken orientationObserver_;
    base::Subscription failureObservation_;
    std::shared_ptr<HintBoxView> videoFailureHint_;
};

}  // namespace murvel
