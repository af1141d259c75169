// The people primary view (view id "people"): the persons the backend derives from the archive as a grid of
// person cells in sections, in one of three orders: "Most common" and "Latest" in pages of 64 appended as the
// grid scrolls, "All" alphabetically from the person index, first as placeholders that fill as they come
// into view, with the alphabet scrubber. A tap drills down to the feed of a person, a long press opens the
// action wheel, a pinch resizes the cells, a pull reloads, and selected persons can be merged into one.
//
// It keeps no filter of its own: every request lists all persons. The people popup embeds another instance
// and hosts it in place of the root container.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/IndexSections.h"
#include "model/PeopleCellData.h"
#include "model/PeopleSelection.h"
#include "model/PeopleVelloRetriever.h"
#include "shell/MainViewBaseViewController.h"
#include "views/CollectionView.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/GestureRecognizer.h"

namespace views {
class GestureRecognizer;
class Label;
class PinchGestureRecognizer;
}  // namespace views

namespace murvel {

class AlphaScrubView;
class AnimatedPeopleLoadingView;
class MurvelRefreshControl;
class MurvelReloadView;

// What the merge screen tells the view that opened it.
class MergePeopleDelegate {
public:
    virtual ~MergePeopleDelegate() = default;
    virtual void mergeCompleted() = 0;
};

class PeopleViewController : public MainViewBaseViewController,
                             public MergePeopleDelegate,
                             public views::CollectionViewDataSource,
                             public views::CollectionViewDelegateFlowLayout,
                             public views::GestureRecognizerDelegate {
public:
    static constexpr const char* ViewId = "people";
    static constexpr const char* StoryboardName = "PeopleView";
    static constexpr const char* SceneName = "PeopleViewController";
    static constexpr std::int64_t PageSize = 64;
    static constexpr std::int64_t PrefetchDistance = 60;
    static constexpr double SlowScrollSpeed = 100;
    static constexpr gfx::Size MinimumCellSize{58.5, 69.0};
    static constexpr gfx::Size MaximumCellSize{101.4, 119.6};
    static constexpr gfx::Size DefaultCellSize{78, 92};

    // Orders: 0 "All" (alphabetic), 1 "Latest" (time), 2 "Most common" (count).
    enum SortOrder : std::int32_t { All = 0, Latest = 1, MostCommon = 2 };

    PeopleViewController();
    ~PeopleViewController() override;
    static std::shared_ptr<PeopleViewController> create();

    // The view that presents the action wheel instead of this one (the people popup), or none.
    std::weak_ptr<views::ViewController> popupController;

    // The primary-view contract.
    void updateWithFilter(DentFilterPtr, bool) override {}
    std::string queryNavigationBarTitle() override { return "CONTACTS"; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override;
    long querySelectedSubMenuItem() override { return 2 - sortOrder_; }
    void subMenuItemSelected(long index) override;
    bool queryTagSearchButtonVisible() override { return false; }
    bool queryMultiSelectButtonVisible() override { return true; }
    long queryMultiSelectBarType() override { return 2; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() override { return nullptr; }
    void setContentInset(const gfx::EdgeInsets& insets) override;
    void multiSelectActivation(bool on) override;
    void multiSelectDone() override { selecting_ = false; }
    bool multiSelectButtonIsEnabled(long index) override;
    long getMultiSelectCount() override;
    void multiSelectMergeButtonPressed() override;

    // MergePeopleDelegate.
    void mergeCompleted() override;

    // Loading.
    void reloadWithMessage();
    void removeLoadingMessage();
    void clearData();
    void pulledRefresh();
    void actionForSortButton(std::int32_t order);
    void actionForScrubberDrag(std::int32_t index);
    void fetchPeopleFromOffset(std::int64_t offset, std::int64_t count);
    void fetchMorePeople();
    void fetchPeopleIndex();
    void receiveData(const base::Array& page, std::int64_t offset);
    void receiveIndexData(const base::Array& index);
    void loadVisibleCells();

    // Gestures and taps.
    void toggleSelected(const std::shared_ptr<PeopleCellData>& person, views::IndexPath path);
    void handlePinch(views::PinchGestureRecognizer& pinch);
    // The pinch works together with the list's scrolling, which would otherwise take a two-finger spread.
    bool shouldRecognizeSimultaneously(views::GestureRecognizer& recognizer,
                                       views::GestureRecognizer& other) override;
    void handleLongPress(views::GestureRecognizer& recognizer);
    static std::shared_ptr<views::CollectionViewFlowLayout> cloneLayout(
        const views::CollectionViewFlowLayout& layout);
    // The item size a pinch of `scale` gives from the layout's item size at its start.
    static gfx::Size pinchedItemSize(gfx::Size original, double scale);
    // The order word sent and the analytics subview of an order ("?" outside 0 to 2).
    static std::string subviewWord(std::int32_t order);

    // The collection view's data source and delegate.
    int numberOfSectionsInCollectionView(views::CollectionView&) override { return data_.sectionCount(); }
    int numberOfItemsInSection(views::CollectionView&, int section) override {
        return data_.itemCount(section);
    }
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView& view,
                                                                      views::IndexPath indexPath) override;
    std::shared_ptr<views::CollectionReusableView> viewForSupplementaryElementOfKind(
        views::CollectionView& view, const std::string& kind, views::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(views::CollectionView& view, views::IndexPath indexPath) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(views::ScrollView& scrollView) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // State, for the popup, the merge screen and the tests.
    std::int32_t sortOrder() const { return sortOrder_; }
    const IndexSections<PeopleCellData>& data() const { return data_; }
    bool prefetchInProgress() const { return prefetchInProgress_; }
    bool selecting() const { return selecting_; }
    bool pinching() const { return pinching_; }
    bool reloadOnNextAppearance() const { return reloadOnNextAppearance_; }
    double scrollSpeed() const { return scrollSpeed_; }
    const std::shared_ptr<PeopleSelection>& peopleSelection() const { return peopleSelection_; }
    const PeopleVelloRetriever::Ptr& peopleDataRetriever() const { return peopleDataRetriever_.request; }
    const PeopleVelloRetriever::Ptr& peopleIndexRetriever() const { return peopleIndexRetriever_.request; }
    const std::shared_ptr<views::CollectionView>& collection() const { return collection_; }
    const std::shared_ptr<AnimatedPeopleLoadingView>& animatedLoadingView() const {
        return animatedLoadingView_;
    }
    const std::shared_ptr<AlphaScrubView>& alphaScrubView() const { return alphaScrubView_; }
    const std::shared_ptr<views::Label>& scrubberLetterLabel() const { return scrubberLetterLabel_; }
    const std::shared_ptr<views::Label>& noContentMessageLabel() const { return noContentMessageLabel_; }

private:
    void pageAnswered(const PeopleVelloRetriever::Ptr& request);
    void indexAnswered(const PeopleVelloRetriever::Ptr& request);
    void receiveAlphaData(const base::Array& page, std::int64_t offset);
    void receiveOtherData(const base::Array& page);
    void openPerson(const std::shared_ptr<PeopleCellData>& person);
    void setWaiting(bool waiting);
    void showNoContentIfEmpty();
    void scrollToTop();
    // A person of the grid and how far below the top of the shown part its cell begins.
    struct ListAnchor {
        views::IndexPath path;
        double gap = 0;
    };
    std::optional<ListAnchor> topmostShownPerson() const;
    // Scrolls so that the anchor's cell begins as far below the top as it did (as near as the list allows).
    void keepShown(const ListAnchor& anchor);

    IndexSections<PeopleCellData> data_;
    std::int32_t sortOrder_ = MostCommon;
    RequestSlot<PeopleVelloRetriever> peopleDataRetriever_;
    RequestSlot<PeopleVelloRetriever> peopleIndexRetriever_;
    bool prefetchInProgress_ = false;
    bool reloadOnNextAppearance_ = true;
    bool pinching_ = false;
    std::shared_ptr<views::CollectionViewFlowLayout> originalLayout_;
    std::optional<ListAnchor> pinchAnchor_;
    bool selecting_ = false;
    std::shared_ptr<PeopleSelection> peopleSelection_;
    std::shared_ptr<views::PinchGestureRecognizer> pinch_;
    double scrollSpeed_ = 0;
    // Across scroll callbacks: the previous offset reported, the speed sample, and whether the last drag
    // ended without deceleration.
    double previousScrollOffset_ = std::numeric_limits<double>::max();
    double speedSampleOffset_ = 0;
    double speedSampleTime_ = 0;
    bool dragEndedWithoutDeceleration_ = false;

    std::shared_ptr<views::CollectionView> collection_;
    std::shared_ptr<views::CollectionViewFlowLayout> layout_;
    std::shared_ptr<AnimatedPeopleLoadingView> animatedLoadingView_;
    std::shared_ptr<AlphaScrubView> alphaScrubView_;
    std::shared_ptr<views::Label> scrubberLetterLabel_;
    std::shared_ptr<views::Label> noContentMessageLabel_;
    std::shared_ptr<MurvelRefreshControl> refreshControl_;
    std::shared_ptr<MurvelReloadView> reloadView_;
    gfx::EdgeInsets contentInset_;
    base::ObserverToken credentialsObserver_;
};

}  // namespace murvel
