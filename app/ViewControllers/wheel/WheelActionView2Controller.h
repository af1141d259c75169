// The action wheel: the full-screen popup that a long press on any item opens. Over a blurred picture of the
// window it shows the item's title and the item in a middle disc, a ring of category discs that count the
// item's records and drill down into the feed, a ring of actions (share, add, play, call, message, mail)
// built once every count is in, a sub menu that switches between the two rings, and a bottom menu that drills
// down into the feed, places or timeline. Every filter it hands on is the item's filter merged with the
// current global filter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/WheelActionItem.h"
#include "shell/ColoredTabBarView.h"
#include "ui/ModalPopupViewController.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class GradientLayer;
class ImageView;
class Label;
class View;
}  // namespace views

namespace murvel {

class ActionWheelButton;
class CategoryWheelButton;
class PeopleVelloRetriever;
class SubMenuView;

// A presenter that wants to hear when the wheel went away after a drill-down into the feed.
class WheelActionViewOriginatorProtocol {
public:
    virtual ~WheelActionViewOriginatorProtocol() = default;
    virtual void didTeardownWheelActionView() = 0;
};

class WheelActionView2Controller : public ModalPopupViewController {
public:
    static constexpr const char* kStoryboard = "WheelsActionView";
    static constexpr const char* kSceneIdentifier = "ActionView2Controller";
    static constexpr int LetterDiscTag = 101;
    static constexpr int ItemImageTag = 102;

    // One disc of the overview ring.
    struct CategoryRow {
        std::string filterId;
        std::string color;
        std::string icon;
    };
    // The ring's rows; "music" only when offered.
    static std::vector<CategoryRow> categoryTable(bool withMusic);
    // Music is offered unless the account profile is "legacy" and the raw preference "music" is not "true".
    static bool musicCategoryOffered(const std::optional<std::string>& accountProfile,
                                     const base::Dictionary& rawPreferences);
    // Window width / 375 x 0.95, at most 1.
    static double scaleFactorForWidth(double width);
    // Centre of disc `index` of `count` on the overview ring, around `middle`.
    static gfx::Point overviewPosition(gfx::Point middle, std::size_t index, std::size_t count, double scale);
    // Centre of an action disc at `angle` degrees on the action ring.
    static gfx::Point actionPosition(gfx::Point middle, double angle, double scale);

    // An action disc's description.
    struct ActionSpec {
        double angle = 0;
        std::string image;
        int tag = 0;
        std::function<bool()> enable;
        std::function<void()> action;
    };
    enum ActionTag { ShareTag = 13, CallTag = 14, SmsTag = 15, MailTag = 16, AddTag = 17, PlayTag = 18 };

    // Makes the wheel for `item`, has `presenter` present it and sets it up.
    static std::shared_ptr<WheelActionView2Controller> wheelActionViewControllerWithItem(
        WheelActionItemPtr item, const std::shared_ptr<views::ViewController>& presenter);
    // The current global filter merged with `filter` (the filter itself without a global one).
    static DentFilterPtr dentFilterMergedWithGlobalFilter(const DentFilterPtr& filter);
    // Shares the item's records through the share sheet: at once when the item has its share items, else
    // behind the dark wait screen while they are collected. `completion` runs when the sheet closes (or at
    // once when nothing could be shared).
    static void shareItem(const WheelActionItemPtr& item,
                          const std::shared_ptr<views::ViewController>& presenter,
                          const std::string& mixpanelView, const std::string& mixpanelType,
                          std::function<void()> completion);

    ~WheelActionView2Controller() override;

    // State.
    const WheelActionItemPtr& item() const { return item_; }
    std::shared_ptr<views::ViewController> rootViewController() const { return rootViewController_.lock(); }
    double scaleFactor() const { return scaleFactor_; }
    int actionViewMode() const { return actionViewMode_; }
    bool firstTime() const { return firstTime_; }
    const std::vector<std::shared_ptr<CategoryWheelButton>>& categoryButtons() const {
        return categoryButtons_;
    }
    const std::map<std::string, std::int64_t>& filterTypeCounts() const { return filterTypeCounts_; }
    const std::vector<ActionSpec>& actionButtonSpecs() const { return actionButtonSpecs_; }
    const std::vector<std::shared_ptr<ActionWheelButton>>& actionButtons() const { return actionButtons_; }
    const std::vector<TabBarItem>& drillDownMenuConfiguration() const { return drillDownMenuConfiguration_; }
    const std::shared_ptr<PeopleVelloRetriever>& peopleRetriever() const { return peopleRetriever_.request; }
    std::vector<std::string> emailAddresses, phoneNumbers, smsNumbers;
    std::shared_ptr<ActionWheelButton> actionButtonWithTag(int tag) const;

    // Outlets.
    std::shared_ptr<views::ImageView> blurredView;
    std::shared_ptr<SubMenuView> subMenu;
    std::shared_ptr<views::Button> closeButton;
    std::shared_ptr<views::ImageView> contentTypeIcon;
    std::shared_ptr<views::Label> contentDescription;
    std::shared_ptr<ActionWheelButton> middleButton;
    std::shared_ptr<ActionWheelButton> middleAnimationButton;
    std::shared_ptr<views::Label> middleTitle;
    std::shared_ptr<ColoredTabBarView> mainMenu;
    std::shared_ptr<views::View> topGradientView, bottomGradientView, safeAreaDropView;
    std::shared_ptr<views::GradientLayer> topGradientLayer, bottomGradientLayer;

    // Life cycle.
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    std::shared_ptr<views::View> swipeToCloseFadeView() override { return view(); }
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return view(); }

    // Buttons.
    void middleButtonPressed();
    void closeButtonPressed();
    void overviewButtonPressed(CategoryWheelButton& disc);
    void actionButtonPressed(ActionWheelButton& disc);
    void subMenuTapped(long index);

    // Steps.
    void setupView();
    void setupMainMenu();
    void setupOverview();
    void setupActions();
    void setupActionsStage2();
    static std::shared_ptr<gfx::Image> createBackgroundImage(views::View& window);
    void layoutOverview();
    void layoutActions();
    void showOverview(bool show);
    void showActions(bool show);
    void showFeedView(bool fromMiddle);
    void showPlacesView();
    void showTimelineView();

    // Actions (the action ring).
    std::vector<ActionSpec> buildActionSpecs() const;
    bool hasExportAction();
    void onExportAction();
    bool hasAddAction() { return true; }
    void onAddAction();
    bool hasPlayMusicAction() { return true; }
    void onPlayMusicAction();
    bool hasPhoneAction();
    void onPhoneAction();
    bool hasMessageAction();
    void onMessageAction();
    bool hasMailAction();
    void onMailAction();
    bool hasEditAction() { return false; }
    bool hasSaveAction() { return false; }
    bool hasFavoriteAction() { return false; }
    void onEditAction() {}
    void onSaveAction() {}
    void onFavoriteAction() {}
    void setActionButtonsAnimation(bool on);
    void updateActionButtonsState();
    void loadExtendedContactInfo();
    // The first person of a contact lookup's answer (main queue).
    void contactLookupAnswered(const base::Value& answer);

    // Destinations: one opens at once, several are offered in a sheet.
    void executeActionForDestinations(const std::vector<std::string>& destinations, const std::string& scheme,
                                      const std::string& promptTitle, const std::string& promptMessage);
    // Only "+", "-" and the digits.
    static std::string removeUnwantedCharactersInNumber(const std::string& number);
    // The destinations that can be opened with `scheme`, reduced (numbers) or stripped of "mailto:" and
    // percent-encoded (addresses), in the order given.
    static std::vector<std::string> getValidPhoneNumbers(const std::vector<std::string>& numbers,
                                                         const std::string& scheme);
    static std::vector<std::string> getValidMailAddresses(const std::vector<std::string>& addresses,
                                                          const std::string& scheme);

private:
    void dismissThen(bool tellPresenter);
    std::int64_t countOf(const std::string& filterId) const;
    gfx::Point middleCenter() const;

    WheelActionItemPtr item_;
    std::weak_ptr<views::ViewController> rootViewController_;
    double scaleFactor_ = 1;
    int actionViewMode_ = 0;
    bool firstTime_ = false;
    std::vector<std::shared_ptr<CategoryWheelButton>> categoryButtons_;
    std::map<std::string, std::int64_t> filterTypeCounts_;
    std::vector<ActionSpec> actionButtonSpecs_;
    std::vector<std::shared_ptr<ActionWheelButton>> actionButtons_;
    std::vector<TabBarItem> drillDownMenuConfiguration_;
    RequestSlot<PeopleVelloRetriever> peopleRetriever_;
};

}  // namespace murvel
