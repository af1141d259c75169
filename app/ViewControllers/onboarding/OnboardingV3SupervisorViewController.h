// The onboarding pager: seven pages side by side that the person moves through by swiping or with the pages'
// buttons (welcome, account, privacy, the three apps pages, the intro slides). Its progress is kept as a
// named stage in the user defaults, so an interrupted onboarding resumes on the page where it stopped; it
// ends by marking the installation as onboarded and handing over to the root container.
//
// Its class methods are the application's stage store: the root container, the provider registry and the
// apps screens ask them whether onboarding is done. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewControllers/shared/OnboardingDelegate.h"
#include "ViewControllers/shared/OnboardingProgress.h"
#include "ui/PortraitBaseViewController.h"
#include "views/ScrollView.h"

namespace murvel {

class MurvelWaitView;

class OnboardingV3SupervisorViewController : public PortraitBaseViewController,
                                             public views::ScrollViewDelegate,
                                             public OnboardingDelegate {
public:
    static constexpr const char* StoryboardName = "OnboardingV3";
    static constexpr const char* SceneName = "OnboardingV3SupervisorViewController";
    static constexpr const char* StageKey = OnboardStageKey;
    static constexpr const char* HintsDoneKey = "ApplicationHintsDone";
    static constexpr int PageCount = 7;
    static constexpr int FirstContainerTag = 1000;  // page n sits in the container tagged 1000 + n

    // The stages in their fixed order.
    static const std::vector<std::string>& stageOrder();

    // --- The stage store ---
    static std::string getOnboardStage();
    static void setOnboardStage(const std::string& stage);
    // (The pager's own getOnboardSubStage answers the same.)
    static std::optional<std::string> getStoredSubStage(const std::string& stage);
    static void setOnboardStage(const std::string& stage, const std::string& subStage);
    static bool isOnboardStage(const std::string& stage);
    // YES when the current stage is the given one or later (or not in the order at all); NO for an asked
    // stage outside the order.
    static bool isOnboardStageAfter(const std::string& stage);
    // Asks the backend ("info") for the default profile of new accounts; calls `completion` exactly once, on
    // the main queue, with it or with "legacy".
    static void getOnboardingType(std::function<void(const std::string&)> completion);
    // The embed segue identifiers and their page numbers.
    static const std::map<std::string, int>& segueTable();

    struct PageEntry {
        std::shared_ptr<views::ViewController> viewController;
        std::string stageName;
        int pageNumber = 0;
    };

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;
    bool prefersStatusBarHidden() const override;

    // OnboardingDelegate.
    void moveToPage(int page, bool animated, std::function<void()> complete) override;
    void prohibitInput(bool prohibit) override;
    void allowMoveFromPage(int first, int last) override;
    void setLoginMode(bool loginMode) override;
    bool isCreatingAccount() override { return !isLoginMode; }
    bool isOnboarding() override { return true; }
    bool skipIntroScreens() override { return isLoginMode; }
    bool userMustActivateAProvider() override { return !isLoginMode; }
    void logoutAndClearFields() override;
    void atOnboardStage(const std::string& stage) override { setOnboardStage(stage); }
    void atOnboardStage(const std::string& stage, const std::string& subStage) override {
        setOnboardStage(stage, subStage);
    }
    std::optional<std::string> getOnboardSubStage(const std::string& stage) override;
    void attachedAccountChanged() override;
    int enabledAppsCount() override;
    int currentPage() override;
    std::shared_ptr<views::ViewController> getMasterPresenter() override;
    void dismissOnboarding() override;

    // ScrollViewDelegate.
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(views::ScrollView& scrollView) override;

    void allowSkipOnboarding(bool allow);
    std::shared_ptr<views::ViewController> pageViewControllerForStageName(const std::string& stage) const;
    const PageEntry* findPageMapEntry(const std::string& stage) const;
    void restoreSavedStage();
    void notifyPageOfActivation(gfx::Point offset);

    std::shared_ptr<views::ScrollView> scrollView;
    double scrollLimitStart = 0, scrollLimitEnd = 0;  // the two limit constants
    std::map<std::string, PageEntry> pageMap;
    std::shared_ptr<MurvelWaitView> waitView;
    int allowFirstPage = 0, allowLastPage = 1, allowSkip = 0, previousPage = -1;
    bool isLoginMode = false, onboardingIsDone = false;

private:
    double pageWidth() const;
    void layoutPages();
    void sendViewBecameVisible(const std::shared_ptr<views::ViewController>& page);
    void sendRestoreSavedView(const std::shared_ptr<views::ViewController>& page);
    void animateStatusBarUpdate();

    std::function<void()> pendingMoveCompletion_;
    int pendingMovePage_ = -1;
    std::vector<std::shared_ptr<views::View>> containers_;
};

}  // namespace murvel
