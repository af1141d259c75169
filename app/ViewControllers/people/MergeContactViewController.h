// The merge screen: the persons selected in the people view, one row each, in which the person picks whose
// name and whose picture the merged contact keeps. Merge sends one "mergecontacts", shows the outcome as a
// notice ("contactmerge-merged" for 5 s, or "contactmerge-failed") and closes; once closed, the people view
// hears mergeCompleted. Cancel closes without merging.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/people/PersonCell.h"
#include "base/Subscription.h"
#include "model/PeopleCellData.h"
#include "model/PeopleSelection.h"
#include "ui/ModalPopupViewController.h"
#include "views/TableView.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class HintBoxView;
class MergePeopleDelegate;
class StringVelloRetriever;

class MergeContactViewController : public ModalPopupViewController,
                                   public PersonCellDelegate,
                                   public views::TableViewDataSource,
                                   public views::TableViewDelegate {
public:
    static constexpr const char* kSceneIdentifier = "MergeContactViewController";
    static constexpr double NoticeLifetime = 5;

    void setDelegate(std::shared_ptr<MergePeopleDelegate> delegate) { delegate_ = std::move(delegate); }
    void setSelection(std::shared_ptr<PeopleSelection> selection) { selection_ = std::move(selection); }

    // PersonCellDelegate.
    void selectForName(const std::shared_ptr<PeopleCellData>& person) override;
    void selectForPicture(const std::shared_ptr<PeopleCellData>& person) override;
    bool shouldDimPictureForPerson(const std::shared_ptr<PeopleCellData>& person) override;
    bool shouldDimNameForPerson(const std::shared_ptr<PeopleCellData>& person) override;

    void mergeButtonPressed();
    void cancelButtonPressed();
    // The answer of the merge request ("ok" means merged).
    void finishWithResponse(const std::optional<std::string>& response);
    // The title: singular for one person, else plural, with the count.
    static std::string titleForCount(std::size_t count);

    // Table.
    int numberOfRowsInSection(views::TableView&, int) override { return static_cast<int>(persons_.size()); }
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(views::TableView&, views::IndexPath) override {
        return PersonCell::Height;
    }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    std::shared_ptr<views::View> swipeToCloseFadeView() override { return view(); }
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return view(); }

    const std::vector<std::shared_ptr<PeopleCellData>>& persons() const { return persons_; }
    const std::shared_ptr<PeopleCellData>& selectedForName() const { return selectedForName_; }
    const std::shared_ptr<PeopleCellData>& selectedForPicture() const { return selectedForPicture_; }
    const std::shared_ptr<StringVelloRetriever>& mergeRetriever() const { return mergeRetriever_.request; }
    const std::shared_ptr<HintBoxView>& hintBoxView() const { return hintBoxView_; }
    const std::shared_ptr<views::TableView>& peopleView() const { return peopleView_; }
    const std::shared_ptr<views::Label>& numberOfContactsView() const { return numberOfContactsView_; }
    const std::shared_ptr<views::Button>& mergeButton() const { return mergeButton_; }
    const std::shared_ptr<views::Button>& cancelButton() const { return cancelButton_; }

private:
    void setupData();
    void updateMergeButton();

    std::shared_ptr<MergePeopleDelegate> delegate_;
    std::shared_ptr<PeopleSelection> selection_;
    std::vector<std::shared_ptr<PeopleCellData>> persons_;
    std::shared_ptr<PeopleCellData> selectedForName_, selectedForPicture_;
    RequestSlot<StringVelloRetriever> mergeRetriever_;
    std::shared_ptr<HintBoxView> hintBoxView_;
    std::shared_ptr<views::View> box_;
    std::shared_ptr<views::TableView> peopleView_;
    std::shared_ptr<views::Label> numberOfContactsView_;
    std::shared_ptr<views::Button> cancelButton_, mergeButton_;
};

}  // namespace murvel
