// The statistics screen: the storage header over the list of sources, each row with the source's icon and
// name and how many records it delivered in total, in the last week and today. Both parts ask the backend
// once, when they load ("storage" and "getstatistics").
#pragma once

#include "Vello/AnswerDelivery.h"
#include "base/NotificationCenter.h"

#include <memory>
#include <vector>

#include "base/Subscription.h"
#include "base/Value.h"
#include "ui/PortraitBaseViewController.h"
#include "views/TableView.h"
#include "views/TableViewCell.h"

namespace views {
class Label;
class LayoutConstraint;
}  // namespace views

namespace murvel {

class JSONVelloRetriever;
class MurvelActivityIndicator;
class ObjectStorageImageView;
class StorageIndicatorView;
struct ScreenFrame;

class StatisticsCell : public views::TableViewCell {
public:
    static constexpr const char* Identifier = "StatisticsCell";
    static constexpr double Height = 64;
    StatisticsCell();

    // One row of the "getstatistics" answer. A row whose "statistics" is not three numbers shows no figures;
    // a row without a usable icon shows none (a reused cell never keeps the earlier row's icon or figures).
    void setStatisticsRow(const base::Value& row);
    void layoutSubviews() override;

    std::shared_ptr<ObjectStorageImageView> iconView;
    std::shared_ptr<views::Label> nameView, totalView, weekView, dayView;
};

class StatisticsViewController : public views::ViewController,
                                 public views::TableViewDataSource,
                                 public views::TableViewDelegate {
public:
    ~StatisticsViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void refresh();

    int numberOfRowsInSection(views::TableView&, int) override {
        return static_cast<int>(statisticsRows.size());
    }
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath path) override;
    std::shared_ptr<views::View> viewForHeaderInSection(views::TableView&, int) override;
    std::optional<double> heightForHeaderInSection(views::TableView&, int) override { return 32; }
    bool shouldHighlightRowAtIndexPath(views::TableView&, views::IndexPath) override { return false; }

    std::shared_ptr<views::TableView> statisticsTableView;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator;
    RequestSlot<JSONVelloRetriever> statisticsRetriever;
    std::vector<base::Value> statisticsRows;

private:
    base::ObserverToken typesObserver_;  // the service pictures follow the registry's list of kinds
};

class StatisticsRootViewController : public PortraitBaseViewController {
public:
    static constexpr const char* StoryboardName = "Statistics";
    static constexpr const char* SceneName = "StatisticsRootViewController";
    static constexpr const char* MenuSegue = "StatisticsSegue";
    static constexpr double HeaderHeight = 60;

    void loadView() override;
    void viewDidLoad() override;
    // The storage answer: the header's text and bar (see StorageIndicatorView::describeStorage).
    void storageArrived(const base::Dictionary& answer);

    std::shared_ptr<StorageIndicatorView> storageIndicatorView;
    std::shared_ptr<views::LayoutConstraint> hideStorageIndicatorViewConstraint;
    std::shared_ptr<StatisticsViewController> list;
};

}  // namespace murvel
