// The places primary view (view id "places"): a map of the clusters the backend makes of the records the
// view's filter selects ("querygeoclusters" for the visible region, fetched again after every change of the
// region; "queryarea" to zoom to the content). A tap on a disc drills down to the feed of its records, a long
// press opens the action wheel on it; the range button does either for the visible region.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/places/PlacesCluster.h"
#include "base/Subscription.h"
#include "shell/DrilldownPlaces.h"
#include "shell/MainViewBaseViewController.h"
#include "views/MapView.h"

namespace views {
class ImageView;
class LongPressGestureRecognizer;
}  // namespace views

namespace murvel {

class ClusterButton;
class MurvelActivityIndicator;
class PlacesRegion;

class PlacesViewController : public MainViewBaseViewController,
                             public views::MapViewDelegate,
                             public views::GestureRecognizerDelegate {
public:
    static constexpr const char* ViewId = "places";
    PlacesViewController();
    ~PlacesViewController() override;
    static std::shared_ptr<PlacesViewController> create();

    // The primary-view contract.
    std::string queryNavigationBarTitle() override { return "PLACES"; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override { return std::nullopt; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() override;
    bool queryCategoryFilterButtonVisible() override { return true; }
    bool queryTagSearchButtonVisible() override { return false; }
    void setContentInset(const gfx::EdgeInsets& insets) override;
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent) override;
    void rangeFilterButtonShortPressed() override;
    void rangeFilterButtonLongPressed() override;

    // The map's delegate.
    std::shared_ptr<views::MapAnnotationView> viewForAnnotation(
        views::MapView& map, const std::shared_ptr<views::MapAnnotation>& annotation) override;
    void regionDidChange(views::MapView& map, bool animated) override;
    bool shouldRecognizeSimultaneously(views::GestureRecognizer&, views::GestureRecognizer&) override {
        return true;
    }

    // Requests.
    // The "querygeoclusters" arguments for a region and a map size (unescaped numbers; the filter's URL
    // form).
    static std::vector<std::string> clusterArguments(const views::MapRegion& region,
                                                     const DentFilterPtr& filter, gfx::Size mapSize);
    // The region a "queryarea" answer asks for: none unless it has exactly the four numbers.
    static std::optional<views::MapRegion> regionForArea(const std::optional<base::Value>& answer);
    void fetchClusters();
    void fetchArea();

    // Answers.
    // The clusters of a "querygeoclusters" answer in order, stacked where neighbours share a point.
    static std::vector<PlacesClusterPtr> clustersFromAnswer(const std::optional<base::Value>& answer,
                                                            PlacesCluster::Completion completion);
    // Sorts new clusters against the map's: matching ones (mode other than 2, same as) stay as they are;
    // `inserted` receives the new ones left (mode 1), `deleted` the old ones left (mode 2).
    static void sortNewAnnotations(std::vector<PlacesClusterPtr> fresh,
                                   const std::vector<std::shared_ptr<views::MapAnnotation>>& existing,
                                   std::vector<PlacesClusterPtr>& inserted,
                                   std::vector<PlacesClusterPtr>& deleted);
    void receiveClusters(const std::optional<base::Value>& answer);

    // Actions.
    void shortPressedCluster(ClusterButton& button);
    void longPressedCluster(views::GestureRecognizer& recognizer);
    void performActionOnCluster(const PlacesClusterPtr& cluster);
    std::shared_ptr<PlacesRegion> visibleRegion();
    void setWaiting(bool waiting);
    void updateActivityIndicatorPosition();

    const std::shared_ptr<views::MapView>& placesView() const { return placesView_; }
    bool rangeButtonVisible() const { return rangeButtonVisible_; }
    bool isWaiting() const;
    const gfx::EdgeInsets& currentInset() const { return currentInset_; }
    bool hasPendingClusterRequest() const { return placesRetriever_.request != nullptr; }
    // For tests: forgets that the map's region has changed before.
    static void resetFirstRegionChange();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    // Where the map stood under each filter a drill-down left.
    DrilldownPlaces<views::MapView::Camera> areasLeft_;
    void stopObserving();
    void drillDown(const DentFilterPtr& clusterFilter, const char* method);

    std::shared_ptr<views::MapView> placesView_;
    RequestSlot<JSONVelloRetriever> placesRetriever_;
    RequestSlot<JSONVelloRetriever> areaRetriever_;
    std::shared_ptr<views::LongPressGestureRecognizer> longPressRecognizer_;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
    std::shared_ptr<views::ImageView> whiteGlow_;
    gfx::EdgeInsets currentInset_;
    bool rangeButtonVisible_ = false;
};

}  // namespace murvel
