// The person's pinmarks: one row each with picture, name, tagged records and sources, fetched again each
// time the screen is about to appear. A tap on a row opens the pinmark's detail ("DetailSegue"); the add
// views lead to the category choice and the editor. An error answer shows an empty list with the
// invitation to add a first pinmark.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/Pinmark.h"
#include "views/TableView.h"
#include "views/ViewController.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class JSONVelloRetriever;

class PinmarksListViewController : public views::ViewController,
                                   public views::TableViewDataSource,
                                   public views::TableViewDelegate {
public:
    static constexpr const char* kStoryboard = "Pinmarks";
    static constexpr const char* kSceneIdentifier = "PinmarksListViewController";
    static constexpr const char* DetailSegue = "DetailSegue";
    static constexpr const char* AddSegue = "AddPinmarkSegue";
    static constexpr const char* MenuSegue = "PinmarksSegue";

    PinmarksListViewController();
    ~PinmarksListViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;

    void fetch();

    const std::optional<std::vector<PinmarkPtr>>& pinmarks() const { return pinmarks_; }
    const std::shared_ptr<views::TableView>& pinmarksView() const { return pinmarksView_; }
    const std::shared_ptr<views::View>& addPinmarkView() const { return addPinmarkView_; }
    const std::shared_ptr<views::View>& firstTimeAddPinmarkView() const { return firstTimeAddPinmarkView_; }
    const std::shared_ptr<views::View>& infoBox() const { return infoBox_; }
    const std::shared_ptr<JSONVelloRetriever>& pinmarksRetriever() const {
        return pinmarksRetriever_.request;
    }

    // Odd rows shaded, even rows white.
    static gfx::Color rowColor(int row);

    // Table.
    int numberOfRowsInSection(views::TableView&, int section) override;
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView&,
                                                                views::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(views::TableView&, int section) override;
    std::shared_ptr<views::View> viewForHeaderInSection(views::TableView&, int section) override;
    void didSelectRowAtIndexPath(views::TableView&, views::IndexPath indexPath) override;

private:
    void showList(std::vector<PinmarkPtr> list);

    std::optional<std::vector<PinmarkPtr>> pinmarks_;
    RequestSlot<JSONVelloRetriever> pinmarksRetriever_;
    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> barTitle_;
    std::shared_ptr<views::Button> closeButton_;
    std::shared_ptr<views::TableView> pinmarksView_;
    std::shared_ptr<views::View> pinmarksHeader_;
    std::shared_ptr<views::View> addPinmarkView_;
    std::shared_ptr<views::View> firstTimeAddPinmarkView_;
    std::shared_ptr<views::View> infoBox_;
};

}  // namespace murvel
