// The intro slides (page 6 of onboarding, stage "slides"): while the backend collects the first records a
// progress bar runs for two minutes over a loading screen, the notification question, four slides on the
// primary views (each with its tooltip) and a done screen that tells whether enough has arrived to start.
// The help screen opens the four slides alone in browse mode ("IntroScreens").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/onboarding/OnboardingPageBaseViewController.h"
#include "base/Subscription.h"
#include "base/Timer.h"
#include "shell/help/HelpViewController.h"
#include "ui/PortraitBaseViewController.h"
#include "views/ScrollView.h"

namespace views {
class Button;
class ImageView;
class Label;
class PageControl;
class ProgressView;
}  // namespace views

namespace murvel {

class OnboardingV3SlidesViewController;
class QueryVelloRetriever;

class OnboardingLoadingDataViewController : public PortraitBaseViewController {
public:
    static constexpr const char* SceneName = "OnboardingLoadingDataViewController";
    void loadView() override;
    std::weak_ptr<OnboardingV3SlidesViewController> delegate;
};

class OnboardingAskNotificationViewController : public PortraitBaseViewController {
public:
    static constexpr const char* SceneName = "OnboardingAskNotificationViewController";
    void loadView() override;
    void movedToView();
    void yesButtonPressed();
    void noButtonPressed();
    std::weak_ptr<OnboardingV3SlidesViewController> delegate;
    bool hasLoggedMixpanelShown = false;
};

class OnboardingSlidesDoneViewController : public PortraitBaseViewController {
public:
    static constexpr const char* SceneName = "OnboardingSlidesDoneViewController";
    static constexpr double CheckInterval = 5;
    static constexpr size_t EnoughRecords = 5;
    ~OnboardingSlidesDoneViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void checkForContent();
    void changeAppearance(int appearance);
    void startButtonPressed();

    std::weak_ptr<OnboardingDelegate> delegate;
    std::shared_ptr<views::ImageView> statusIcon;
    std::shared_ptr<views::Label> titleLabel, bodyLabel;
    std::shared_ptr<views::View> dividerLine;
    std::shared_ptr<views::Button> exploreButton;
    int contentType = 0;
    RequestSlot<QueryVelloRetriever> retriever;

private:
    void showAppearance(int appearance);
    void itemsArrived();
};

class OnboardingV3SlidesViewController : public OnboardingPageBaseViewController,
                                         public views::ScrollViewDelegate,
                                         public IntroSlidesBrowsing {
public:
    static constexpr const char* SceneName = "OnboardingV3SlidesViewController";
    static constexpr const char* BrowseSceneName = "IntroScreens";
    static constexpr int SlidePageCount = 7;
    static constexpr int FirstPageTag = 2000;
    // The views of a slide by tag: its colour plate, the screen picture and the tooltip.
    static constexpr int SlideColourTag = 201, SlidePictureTag = 101, SlideTooltipTag = 301;
    static constexpr double ProgressDuration = 120;

    struct Tooltip {
        const char* text;
        double center, top, bottom;
    };
    static const Tooltip& tooltipForPage(int page);  // slide pages 2 to 5
    // Process-wide state: which pages showed their tooltip, the page last seen, the progress bar started.
    static void resetProcessStateForTesting();

    std::string stageName() const override { return "slides"; }
    void viewBecameVisible() override;
    void restoreSavedView() override;
    void setBrowseMode(bool browse) override { browseMode = browse; }
    void updateSubStage();
    void moveToPage(int page);
    int currentPage() const;
    void allowMoveFromPage(int first, int last);

    void loadView() override;
    void viewDidLoad() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;
    bool shouldAutorotate() const override { return false; }
    void scrollViewDidScroll(views::ScrollView& scrollView) override;

    // Actions.
    void continueButtonPressed();
    void yesButtonPressed();
    void noButtonPressed();
    void skipButtonPressed();
    void pageChanged(int dot);
    void backButtonPressed();
    void startButtonPressed();
    void closeButtonPressed();

    bool browseMode = false;
    std::shared_ptr<views::ScrollView> scrollView;
    std::shared_ptr<views::ProgressView> progressView;
    std::shared_ptr<views::PageControl> pageControl;
    std::shared_ptr<views::Button> skipButton, leftButton, closeButton;
    double scrollLimitStart = 0, scrollLimitEnd = 0;
    std::vector<std::shared_ptr<views::View>> pages, sortedPages;
    std::weak_ptr<OnboardingAskNotificationViewController> askNotificationViewController;
    std::weak_ptr<OnboardingLoadingDataViewController> loadingDataViewController;
    double time = 0;
    std::shared_ptr<base::Timer> timer;
    double endTime = 0;
    int monitoringPage = -1;

    void stopTooltipTimer();
    bool tooltipShown(int page) const;

private:
    void layoutPages();
    void updateDecoration(int page);
    void monitorPage(int page);
    void tooltipTick();
    void showTooltip(int page);
    void startProgress();
    void progressTick();
    std::shared_ptr<views::View> buildSlide(int page, double width, double height);
};

}  // namespace murvel
