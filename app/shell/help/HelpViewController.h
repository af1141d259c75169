// The help screen, opened full width from the side menu: a folding list of five tutorial videos that play in
// an overlay zooming out of the pressed button (and turning with the device), the intro slides of onboarding
// in browse mode, a confirmation that restarts every first-use hint, an error report mail, and the client
// and backend versions. Scenes of the storyboard "Help". Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "device/DeviceOrientation.h"
#include "gfx/Geometry.h"
#include "views/ViewController.h"

namespace views {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace views

namespace murvel {

class HelpViewButton;
class MurvelVersionLoader;
class MurvelWaitView;
class HintBoxView;
class VideoView;

// What the help screen asks of the intro slides of onboarding ("IntroScreens" of "OnboardingV3").
class IntroSlidesBrowsing {
public:
    virtual ~IntroSlidesBrowsing() = default;
    virtual void setBrowseMode(bool browse) = 0;
};

class HelpViewController : public views::ViewController {
public:
    static constexpr const char* StoryboardName = "Help";
    static constexpr const char* SceneName = "HelpViewController";
    // The side menu's segue to this screen (through a reference scene in the main storyboard).
    static constexpr const char* MenuSegue = "HelpSegue";
    // The help screen's segue to the web page of the setting "helpWebPageURL" (no button without one).
    static constexpr const char* WebPageSegue = "ShowWebPage";
    static constexpr int VideoCount = 5;

    // The scenes of "Help", and the main storyboard's reference to it with the side menu's segue.
    static void registerScenes();
    // The tutorial video of a play button (a setting of the build), and the usage name of its view.
    static std::string videoURL(int index);
    static const char* videoSubviewName(int index);

    HelpViewController();
    ~HelpViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;
    bool shouldAutorotate() const override { return false; }
    views::StatusBarStyle preferredStatusBarStyle() const override {
        return views::StatusBarStyle::LightContent;
    }
    bool prefersStatusBarHidden() const override { return isPlayingVideo_; }

    // Actions.
    void toggleVideos();
    void murvelVideoButtonPressed(const views::View* sender);
    void tappedOnVideo();
    void closeVideoButtonPressed();
    void showIntroScreensButtonPressed();
    void restartAllHintsButtonPressed();
    void sendErrorReport();
    void deviceOrientationChanged();

    // Outlets and state.
    const std::shared_ptr<HelpViewButton>& waysToUseMurvelButton() const { return waysToUseMurvelButton_; }
    const std::array<std::shared_ptr<HelpViewButton>, VideoCount>& playButtons() const {
        return playButtons_;
    }
    const std::shared_ptr<HelpViewButton>& showIntroScreensButton() const { return showIntroScreensButton_; }
    const std::shared_ptr<HelpViewButton>& restartTooltipsButton() const { return restartTooltipsButton_; }
    const std::shared_ptr<HelpViewButton>& errorReportButton() const { return errorReportButton_; }
    const std::shared_ptr<HelpViewButton>& webPageButton() const { return webPageButton_; }
    const std::shared_ptr<views::Label>& versionLabel() const { return versionLabel_; }
    const std::shared_ptr<views::LayoutConstraint>& hideVideosConstraint() const {
        return hideVideosConstraint_;
    }
    bool isPlayingVideo() const { return isPlayingVideo_; }
    device::DeviceOrientation currentOrientation() const { return currentOrientation_; }
    gfx::Point videoCenter() const { return videoCenter_; }
    gfx::Rect videoRect() const { return videoRect_; }
    // The overlay's parts while it is shown.
    const std::shared_ptr<VideoView>& videoView() const { return videoView_; }
    const std::shared_ptr<views::Button>& closeVideoButton() const { return closeVideoButton_; }
    const std::shared_ptr<MurvelWaitView>& waitView() const { return waitView_; }
    const std::shared_ptr<views::View>& zoomView() const { return zoomView_; }
    const std::shared_ptr<views::ImageView>& stateIcon() const { return stateIcon_; }

private:
    void closeVideoOverlay();
    // The video overlay, opened by murvelVideoButtonPressed: the blurred backdrop, the film's view with its
    // wait view and the close button, all still transparent.
    void buildVideoOverlay();
    // Follows the device's turns while the overlay is up.
    void watchOrientation();
    // A grey box grows from the pressed button to the film's place, the overlay fades in over it, and the
    // film starts.
    void zoomIntoVideoOverlay(const views::View* sender, const std::string& url);
    void playFilm(const std::string& url);
    // The film's player cannot play it: the player stops and the person is told.
    void filmFailed();
    void showStateIcon(const char* image);
    void setPlaying(bool playing);

    std::shared_ptr<HelpViewButton> waysToUseMurvelButton_;
    std::array<std::shared_ptr<HelpViewButton>, VideoCount> playButtons_;
    std::shared_ptr<HelpViewButton> showIntroScreensButton_, restartTooltipsButton_, errorReportButton_,
        webPageButton_;
    std::shared_ptr<views::Label> versionLabel_;
    std::shared_ptr<views::LayoutConstraint> hideVideosConstraint_;
    std::shared_ptr<views::View> contentView_;
    std::shared_ptr<MurvelVersionLoader> versionLoader_;

    bool isPlayingVideo_ = false;
    device::DeviceOrientation currentOrientation_ = device::DeviceOrientation::Portrait;
    gfx::Point videoCenter_;
    gfx::Rect videoRect_;
    std::shared_ptr<VideoView> videoView_;
    std::shared_ptr<views::ImageView> backdrop_;
    std::shared_ptr<views::Button> closeVideoButton_;
    std::shared_ptr<MurvelWaitView> waitView_;
    base::Subscription videoFailure_;  // gives the film up when its player cannot play it
    std::shared_ptr<HintBoxView> videoFailureHint_;
    std::shared_ptr<views::View> zoomView_;
    std::shared_ptr<views::ImageView> stateIcon_;
    base::ObserverToken orientationObserver_;
};

}  // namespace murvel
