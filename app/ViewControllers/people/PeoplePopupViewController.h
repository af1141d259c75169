// The whole people view over the current screen, opened by the contact strip's "Contacts" card: its own
// sub-menu for the order, its own bar for selecting and merging, and a close button. It hosts the embedded
// people view in place of the root container: a drill-down closes the popup first and then goes to the root
// container; the action wheel opens from the popup and closes it once it has drilled down.
#pragma once

#include <memory>

#include "ViewControllers/PrimaryViewPopupViewController.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class PeopleViewController;
class SubMenuView;

class PeoplePopupViewController : public PrimaryViewPopupViewController {
public:
    static constexpr const char* kSceneIdentifier = "PeoplePopupViewController";
    static constexpr double TopPlateHeight = 100;
    static constexpr double BottomPlateHeight = 64;

    void multiSelectBeginButtonPressed();
    void multiSelectEndButtonPressed();
    void mergeButtonPressed();

    // The merge button follows the embedded view's selection.
    void updateMultiSelectButtons() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return nullptr; }

    const std::shared_ptr<PeopleViewController>& peopleViewController() const {
        return peopleViewController_;
    }
    const std::shared_ptr<SubMenuView>& subMenuView() const { return subMenuView_; }
    const std::shared_ptr<views::Button>& mergeButton() const { return mergeButton_; }
    // The priorities of the three bars' constraints (750 shown, 250 hidden).
    double showRegularTopBarPriority() const { return regularTopBar_; }
    double showSelectionTopBarPriority() const { return selectionTopBar_; }

private:
    void layoutBars();
    void switchBars(bool selecting);

    std::shared_ptr<PeopleViewController> peopleViewController_;
    std::shared_ptr<views::View> topPlateView_, regularTopBar_View_, selectionTopBarView_, bottomPlateView_;
    std::shared_ptr<SubMenuView> subMenuView_;
    std::shared_ptr<views::Button> mergeButton_;
    double regularTopBar_ = 750, selectionTopBar_ = 250, bottomBar_ = 250;
};

}  // namespace murvel
