// The topics primary view (view id "topics"): the topics the backend made of the person's records, as discs
// on the force-laid canvas, in two categories offered as the sub-menu: "Discover" (proposed by the service)
// and "Saved" (kept by the person).
//
// A tap drills down to the feed of a topic, a long press opens the action wheel on it, and in multi-select
// mode one topic can be shared or edited (title and cover, in the topic chooser), and topics saved into
// "Saved" or deleted, after a confirmation box. New topics carry a pulsing badge and displayed ones a still
// one; a new topic turns displayed at the first load 600 s or more after it was first seen here. A triple tap
// shows the tuning panel with the visible-topics limit ("TopicsMaxVisibleItems" holds the limit plus 2).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewControllers/topics/TopicsDataLoader.h"
#include "ViewControllers/topics/TopicsDiscItem.h"
#include "ViewControllers/topics/TopicsScrollView.h"
#include "shell/MainViewBaseViewController.h"

namespace views {
class Button;
class Label;
class Slider;
class View;
}  // namespace views

namespace murvel {

class LetterDiscView;

class TopicsViewController : public MainViewBaseViewController,
                             public TopicsDelegate,
                             public TopicsDiscItemDelegate {
public:
    static constexpr const char* ViewId = "topics";
    static constexpr const char* StoryboardName = "TopicsView";
    static constexpr const char* SceneName = "TopicsViewController";
    static constexpr const char* SaveBoxScene = "TopicsSaveMessageBox";
    static constexpr const char* DeleteBoxScene = "TopicsDeleteMessageBox";
    static constexpr const char* Discover = "Discover";
    static constexpr const char* Saved = "Saved";
    static constexpr const char* MaxVisibleItemsKey = "TopicsMaxVisibleItems";
    static constexpr const char* NewTopicsNotification = "NewTopicsNotification";
    static constexpr std::int64_t DefaultLimit = 37;
    static constexpr double NoLimitSliderValue = 201;

    TopicsViewController();
    ~TopicsViewController() override;
    static std::shared_ptr<TopicsViewController> create();

    // Whether the "Discover" topics hold a new one; asked before the view exists. The block runs once, on the
    // main queue.
    static void hasUnseenTopics(std::function<void(bool)> block);
    // The limit a stored "TopicsMaxVisibleItems" value stands for, and the slider position of a limit.
    static std::int64_t limitForStoredValue(std::int64_t stored);
    static double sliderValueForLimit(std::int64_t limit);
    // The limit a slider value stands for (201: none).
    static std::int64_t limitForSliderValue(double value);
    // The texts of the confirmation boxes and the failure hints.
    static std::string saveMessage(std::int64_t selected);
    static std::string deleteMessage(std::int64_t selected);
    static std::string failureMessage(bool deleting, std::int64_t failed);

    // The primary-view contract.
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent) override;
    std::string queryNavigationBarTitle() override { return "TOPICS"; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override;
    long querySubMenuMargins() override { return 10; }
    bool querySubMenuShadow() override { return true; }
    long querySelectedSubMenuItem() override { return currentCategory_ == Discover ? 0 : 1; }
    void subMenuItemSelected(long index) override;
    bool queryMultiSelectButtonVisible() override { return true; }
    long queryMultiSelectBarType() override { return 3; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() override { return nullptr; }
    bool queryTagSearchButtonVisible() override { return false; }
    void setContentInset(const gfx::EdgeInsets&) override {}
    void multiSelectActivation(bool on) override;
    void multiSelectDone() override { multiSelectActivation(false); }
    bool multiSelectButtonIsEnabled(long index) override;
    long getMultiSelectCount() override { return static_cast<long>(selectedItems_); }
    void multiSelectShareButtonPressed() override;
    void multiSelectEditButtonPressed() override;
    void multiSelectSaveButtonPressed() override;
    void multiSelectDeleteButtonPressed() override;

    // TopicsDelegate.
    void topicsScrollViewCenterChanged(TopicsScrollView& view, gfx::Point centre) override;
    void topicsScrollViewPhysicsEngineChangedState(TopicsScrollView& view, bool running) override;
    // TopicsDiscItemDelegate.
    void shortPressedTopicsDiscItem(const TopicsDiscItemPtr& item) override;
    void longPressedTopicsDiscItem(const TopicsDiscItemPtr& item) override;
    void selectStateChanged(const TopicsDiscItemPtr& item) override;

    // Actions.
    void loadTopics();
    void requestTopicsDataUpdate();
    void receiveData(const base::Array& list, const std::string& category);
    void compassButtonPressed();
    void trippleTapReceived();
    void maxTopicsChanged(double sliderValue);
    void updateMaxTopicValue(std::int64_t limit);
    void performActionOnTopic(const TopicsDiscItemPtr& item);
    void editTopicChosen(const TopicsDiscItemPtr& topic, const std::string& title,
                         const std::optional<std::string>& image);
    void unwindDeleteOK();
    void unwindSaveOK();
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;
    void animateLoadScreen();

    // State.
    const std::string& currentCategory() const { return currentCategory_; }
    const std::vector<TopicsDiscItemPtr>& topicsForCategory(const std::string& category) const;
    bool needsRefresh(const std::string& category) const;
    std::vector<TopicsDiscItemPtr> selectedTopics() const;
    const std::shared_ptr<TopicsScrollView>& topicsScrollView() const { return topicsScrollView_; }
    const std::shared_ptr<TopicsDataLoader>& dataLoader() const { return dataLoader_; }
    const std::shared_ptr<views::Button>& compassButton() const { return compassButton_; }
    const std::shared_ptr<views::View>& sliderView() const { return sliderView_; }
    const std::shared_ptr<views::Slider>& slider() const { return slider_; }
    const std::shared_ptr<views::Label>& maxTopicsLabel() const { return maxTopicsLabel_; }
    const std::shared_ptr<LetterDiscView>& loadAnimationDisc() const { return loadAnimationDisc_; }
    bool isVisible() const { return visible_; }
    bool isMultiselectActive() const { return multiselectActive_; }
    bool dataReceived() const { return dataReceived_; }
    std::int64_t dataReceivedTime() const { return dataReceivedTime_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    std::vector<TopicsDiscItemPtr>& listFor(const std::string& category);
    void endMultiSelect();
    void showFailureHint(bool deleting, std::int64_t failed);
    void finishRemoval(const std::vector<TopicsDiscItemPtr>& removed, std::int64_t selected, bool deleting);

    std::shared_ptr<TopicsScrollView> topicsScrollView_;
    std::shared_ptr<views::Button> compassButton_;
    std::shared_ptr<views::View> sliderView_;
    std::shared_ptr<views::Slider> slider_;
    std::shared_ptr<views::Label> maxTopicsLabel_;
    std::shared_ptr<views::View> noSavedDataInfoView_, collectingDataInfoView_;
    std::shared_ptr<LetterDiscView> loadAnimationDisc_;
    std::map<std::string, std::vector<TopicsDiscItemPtr>> topicsDataSets_;
    std::map<std::string, bool> needRefresh_;
    std::string currentCategory_ = Discover;
    std::shared_ptr<TopicsDataLoader> dataLoader_;
    bool visible_ = false;
    bool firstTimeInitialization_ = true;
    bool dataReceived_ = false;
    std::int64_t dataReceivedTime_ = 0;
    bool multiselectActive_ = false;
    std::int64_t selectedItems_ = 0;
};

}  // namespace murvel
