// The older record list of the feed: the records of the current filter as a list of record cards, starting
// at the offset the backend names for the present time ("querynow") and paged 20 at a time; a photo grid of
// 60 a page for selecting many photos (multi-select photo mode); the full-screen slideshow of the listed
// photos; and the map panel of one record. Its cells and cards reach it through the responder chain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/older/DentListResponder.h"
#include "ViewControllers/older/PhotoSlidesController.h"
#include "ViewControllers/shared/SelectedDentsSource.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "base/Subscription.h"
#include "model/Dent.h"
#include "model/DentFilter.h"
#include "shell/MainViewBaseViewController.h"
#include "views/CollectionView.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/TableView.h"

namespace views {
class PinchGestureRecognizer;
}

namespace murvel {

class AnimatedFeedLoadingView;
class DentMapController;
class DentsSelection;
class MurvelRefreshControl;
class QueryVelloRetriever;
class SearchToken;
class StringVelloRetriever;

class SimpleViewController : public MainViewBaseViewController,
                             public DentListResponder,
                             public DentsProvider,
                             public views::TableViewDataSource,
                             public views::TableViewDelegate,
                             public views::CollectionViewDataSource,
                             public views::CollectionViewDelegateFlowLayout,
                             public HideDentConfirmationDelegate,
                             public SelectedDentsSource {
public:
    static constexpr const char* ViewId = "older";
    static constexpr const char* StoryboardName = "SimpleView";
    static constexpr std::uint64_t PageSize = 20;
    static constexpr std::uint64_t PhotoPageSize = 60;
    static constexpr double SystemDentEstimatedHeight = 396;
    static constexpr const char* EditSearchTokensSegue = "EditSearchTokensSegue";
    static constexpr const char* EmailSegue = "EmailSegue";
    static constexpr const char* MultitagSegue = "MultitagSegue";
    // A share of more records than this is refused.
    static constexpr std::size_t MaximumShareCount = 99;

    struct PhotoGroup {
        std::optional<double> day;
        std::vector<DentPtr> dents;
    };

    SimpleViewController();
    ~SimpleViewController() override;
    static std::shared_ptr<SimpleViewController> create();

    // The "querynow" answer as an offset: a signed integer after optional blanks; anything else gives 0.
    static std::int64_t parseQueryNowAnswer(const std::optional<std::string>& answer);
    // Whether the filter lists from offset 0 without asking "querynow" (it has a period part).
    static bool startsAtPeriod(const DentFilterPtr& filter);
    // Whether included categories make photo mode: exactly ["media"].
    static bool isPhotoCategoryFilter(const DentFilterPtr& filter);
    // The grid item side for a pinch of `scale` from an item `width` wide in a grid `gridWidth` wide.
    static double pinchedItemSide(double width, double scale, double gridWidth);

    // The primary-view contract.
    std::string queryNavigationBarTitle() override { return title_; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override { return std::nullopt; }
    long querySelectedSubMenuItem() override { return 0; }
    void subMenuItemSelected(long index) override;
    bool queryCategoryFilterButtonVisible() override { return true; }
    bool queryMultiSelectButtonVisible() override { return true; }
    void rangeFilterButtonShortPressed() override { rangeFilterButtonPressed(); }
    void rangeFilterButtonLongPressed() override { rangeFilterButtonPressed(); }
    void rangeFilterButtonPressed();
    void setContentInset(const gfx::EdgeInsets& insets) override;
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent) override;
    // The navigation bar of the controller the list stands in, at once (none: nothing to do).
    void hideNavigationBar();
    void showNavigationBar();

    // Multi-select, for whoever offers it on this screen.
    void setMultitagging(bool on);
    bool multitagging() const { return multitagging_; }
    void setDentsSelection(std::shared_ptr<DentsSelection> selection);
    const std::shared_ptr<DentsSelection>& dentsSelection() const { return dentsSelection_; }
    bool isPhotoMode() const;
    void updateMultitaggingState();
    void enumerateSelectedDentsUsingBlock(const std::function<void(const DentPtr&)>& block) const override;
    // The records bar of the root container: tag (the multi-tag editor), share, add to a topic, hide.
    long queryMultiSelectBarType() override { return 1; }
    long getMultiSelectCount() override;
    void multiSelectActivation(bool on) override;
    void multiSelectDone() override { multiSelectActivation(false); }
    void multiSelectTagEditPressed() override;
    void multiSelectShareButtonPressed() override;
    void multiSelectCreateButtonPressed() override;
    void multiSelectHideButtonPressed() override;
    void hideDentCompleted() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;

    // Cells and cards (the responder chain).
    DentPtr dentAtIndexPath(views::IndexPath indexPath) const override;
    std::optional<views::IndexPath> indexPathForDent(const DentPtr& dent) const;
    void resizeDent(const DentPtr& dent) override;
    void toggleMultitagging(const DentPtr& dent) override;
    void toggleMultitaggingDate(double day) override;
    void editSearchTokensWithDent(const DentPtr& dent) override;
    void showLocationWithDent(const DentPtr& dent) override;
    double listViewHeight() const override;
    std::shared_ptr<views::ViewController> listController() override { return shared_from_this(); }
    void searchForToken(const std::shared_ptr<SearchToken>& token);
    void addSearchForTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens);
    void shareDent();
    void resizePhotosGrid(views::PinchGestureRecognizer& pinch);

    // The photo source of the slideshow.
    std::int64_t numberOfPhotos() override;
    DentPtr photoDentAtIndex(std::uint64_t index) override;
    std::int64_t indexForPhotoDent(const DentPtr& dent) override;
    void slidesSetNavigationBarHidden(bool hidden, bool animated) override;
    void slidesSetTabBarHidden(bool hidden) override;
    void slidesSetFullScreen(bool on) override;

    // Loading.
    void reloadOnAppearAnimated(bool animated);
    void reload();
    void loadDents();
    void loadPhotos();
    // The query's answer for the list (nullptr: failed) and for the grid.
    void dentsArrived(std::shared_ptr<const std::vector<DentPtr>> items);
    void photosArrived(std::shared_ptr<const std::vector<DentPtr>> items);
    void queryNowAnswered(const std::optional<std::string>& answer);
    // Applies a new result: inserts or deletes the rows past the shorter length, reloads the changed rows.
    void updateDents(std::vector<DentPtr> dents);
    // The rows that a new result reloads: those below the old count whose record content changed.
    static std::vector<int> changedRows(const std::vector<DentPtr>& old, const std::vector<DentPtr>& fresh);
    void emptyContent();

    // Its pieces, for the tests and the window.
    const DentFilterPtr& filter() const { return filter_; }
    std::int64_t queryOffset() const { return queryOffset_; }
    const std::vector<DentPtr>& listedDents() const { return listedDents_; }
    const std::vector<PhotoGroup>& photoGroups() const { return photoGroups_; }
    const std::shared_ptr<views::TableView>& dentsView() const { return dentsView_; }
    const std::shared_ptr<views::CollectionView>& photosSelectionView() const { return photosView_; }
    const std::shared_ptr<PhotoSlidesController>& slidesController() const { return slides_; }
    const std::shared_ptr<QueryVelloRetriever>& retriever() const { return retriever_.request; }
    const std::shared_ptr<QueryVelloRetriever>& photosRetriever() const { return photosRetriever_.request; }
    const std::shared_ptr<StringVelloRetriever>& querynowRetriever() const {
        return querynowRetriever_.request;
    }
    const std::shared_ptr<AnimatedFeedLoadingView>& loadingView() const { return loadingView_; }
    // The map panel; made when a card first shows its place.
    const std::shared_ptr<DentMapController>& dentMapController() const { return dentMapController_; }

    // Table.
    int numberOfRowsInSection(views::TableView&, int section) override;
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath indexPath) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(views::TableView&,
                                                           views::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(views::TableView&, int) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    // Grid.
    int numberOfSectionsInCollectionView(views::CollectionView&) override;
    int numberOfItemsInSection(views::CollectionView&, int section) override;
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView& view,
                                                                      views::IndexPath indexPath) override;
    std::shared_ptr<views::CollectionReusableView> viewForSupplementaryElementOfKind(
        views::CollectionView& view, const std::string& kind, views::IndexPath indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void adornCell(MultitaggingCell& cell, const DentPtr& dent) const;
    void setWaiting(bool waiting);
    void considerNextPage(int row);
    std::vector<DentPtr> selectedDents() const;
    // Ends multi-select through the root container (which tells this screen), or here without one.
    void finishMultiSelect();
    void tagEditorClosed();

    std::string title_ = "FEED";
    DentFilterPtr filter_;
    RequestSlot<QueryVelloRetriever> retriever_, photosRetriever_;
    RequestSlot<StringVelloRetriever> querynowRetriever_;
    base::Subscription filterObservation_, countObservation_;
    std::int64_t queryOffset_ = 0;
    std::vector<DentPtr> listedDents_;
    std::vector<PhotoGroup> photoGroups_;
    bool multitagging_ = false;
    std::shared_ptr<DentsSelection> dentsSelection_;
    unsigned generation_ = 0;
    double estimatedRowHeight_ = 422;
    std::shared_ptr<views::TableView> dentsView_;
    std::shared_ptr<views::CollectionView> photosView_;
    std::shared_ptr<views::CollectionViewFlowLayout> photosLayout_;
    std::shared_ptr<views::CollectionViewFlowLayout> photosGridOriginalLayout_;
    std::shared_ptr<MurvelRefreshControl> refreshControl_, photosRefreshControl_;
    std::shared_ptr<PhotoSlidesController> slides_;
    std::shared_ptr<AnimatedFeedLoadingView> loadingView_;
    std::shared_ptr<DentMapController> dentMapController_;
    // The record a segue under way is for.
    DentPtr segueDent_;
};

}  // namespace murvel
