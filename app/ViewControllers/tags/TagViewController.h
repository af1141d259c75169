// The tags primary view (view id "tags"): every tag of the archive, people tags among them, as a grid of tag
// cells in sections, in one of three orders chosen in the sub-menu: "Most common", "Latest" and "All"
// (alphabetic, with an alphabet scrubber). It always lists the whole archive: the filter the root container
// hands to primary views is ignored. A tap opens the feed on the tag alone; a long press opens the action
// wheel; a pinch makes the cells larger or smaller; pulling down reloads.
//
// Loading: "Latest" and "Most common" append pages of 64 and ask for the next when a cell 60 or fewer from
// the end is shown; "All" first asks for the index ("gettagindex"), fills every letter's section with
// placeholders at once and then asks only for the placeholders on screen, while the scrolling is slow
// (under 100 points per second), when it stops and when the scrubber is let go. One page and one index
// request are followed at a time; an answer for an order no longer shown is dropped, and a failed one clears
// the in-progress state so that loading can go on.
//
// The tag popup embeds a second instance (`popupController` set, the popup its host).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/IndexSections.h"
#include "model/TagCellData.h"
#include "model/TagsVelloRetriever.h"
#include "shell/MainViewBaseViewController.h"
#include "views/CollectionViewFlowLayout.h"

namespace views {
class CollectionView;
class GestureRecognizer;
class Label;
class LongPressGestureRecognizer;
class PinchGestureRecognizer;
}  // namespace views

namespace murvel {

class AlphaScrubView;
class AnimatedPeopleLoadingView;
class MurvelRefreshControl;

class TagViewController : public MainViewBaseViewController,
                          public views::CollectionViewDataSource,
                          public views::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* ViewId = "tags";
    static constexpr const char* Storyboard = "TagsView";
    static constexpr const char* SceneIdentifier = "TagViewController";
    static constexpr std::int64_t PageSize = 64;
    static constexpr std::int64_t PrefetchDistance = 60;
    static constexpr double SlowScrollSpeed = 100;
    static constexpr double MinimumItemWidth = 58.5, MinimumItemHeight = 69.0;
    static constexpr double MaximumItemWidth = 101.4, MaximumItemHeight = 119.6;

    TagViewController();
    ~TagViewController() override;
    static std::shared_ptr<TagViewController> create();

    // The primary-view contract.
    std::string queryNavigationBarTitle() override { return "TAGS"; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override;
    long querySelectedSubMenuItem() override;
    void subMenuItemSelected(long index) override;
    bool queryTagSearchButtonVisible() override { return false; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() override { return nullptr; }
    void setContentInset(const gfx::EdgeInsets& insets) override;
    void updateWithFilter(DentFilterPtr, bool) override {}

    // The popup that embeds this view, if any.
    std::weak_ptr<views::ViewController> popupController;

    // Screen.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void reloadWithMessage();
    void removeLoadingMessage();
    void pulledRefresh();
    void actionForSortButton(int order);
    void actionForScrubberDrag(std::int32_t index);
    void handlePinch(views::PinchGestureRecognizer& pinch);
    void handleLongPress(views::GestureRecognizer& recognizer);
    static std::shared_ptr<views::CollectionViewFlowLayout> cloneLayout(
        const views::CollectionViewFlowLayout& layout);
    // The item size of a pinch of `scale` on cells of `size`: the scale counts half, clamped to the limits.
    static gfx::Size pinchedItemSize(gfx::Size size, double scale);
    void checkForWhoIsThis();

    // The list.
    void fetchTagIndex();
    void receiveIndexData(const base::Array& entries);
    void fetchTagsFromOffset(std::int64_t offset, std::int64_t count);
    void fetchMoreTags();
    void receiveData(const base::Array& entries, std::int64_t offset);
    void loadVisibleCells();

    // Collection view.
    int numberOfSectionsInCollectionView(views::CollectionView&) override;
    int numberOfItemsInSection(views::CollectionView&, int section) override;
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView&,
                                                                      views::IndexPath path) override;
    std::shared_ptr<views::CollectionReusableView> viewForSupplementaryElementOfKind(
        views::CollectionView&, const std::string& kind, views::IndexPath path) override;
    void willDisplayCell(views::CollectionView&, views::CollectionViewCell& cell,
                         views::IndexPath path) override;
    void didSelectItemAtIndexPath(views::CollectionView&, views::IndexPath path) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(views::ScrollView& scrollView) override;

    // State, for the tests and the look-book.
    int sortOrder() const { return sortOrder_; }
    const IndexSections<TagCellData>& list() const { return list_; }
    bool prefetchInProgress() const { return prefetchInProgress_; }
    bool pinching() const { return pinching_; }
    double scrollSpeed() const { return scrollSpeed_; }
    const std::optional<views::IndexPath>& whoIsThisIndexPath() const { return whoIsThisIndexPath_; }
    const TagsVelloRetriever::Ptr& tagDataRetriever() const { return tagDataRetriever_.request; }
    const TagsVelloRetriever::Ptr& tagIndexRetriever() const { return tagIndexRetriever_.request; }
    const std::shared_ptr<views::CollectionView>& collection() const { return collection_; }
    const std::shared_ptr<views::CollectionViewFlowLayout>& flowLayout() const { return layout_; }
    const std::shared_ptr<AlphaScrubView>& alphaScrubView() const { return alphaScrubView_; }
    const std::shared_ptr<views::Label>& scrubberLetterLabel() const { return scrubberLetterLabel_; }
    const std::shared_ptr<views::Label>& noContentMessageLabel() const { return noContentMessageLabel_; }
    const std::shared_ptr<AnimatedPeopleLoadingView>& loadingView() const { return animatedLoadingView_; }
    // The answers, as the requests deliver them (on the main queue).
    void pageAnswered(const TagsVelloRetriever::Ptr& request);
    void indexAnswered(const TagsVelloRetriever::Ptr& request);

private:
    void receiveAlphaData(const base::Array& entries, std::int64_t offset);
    void receiveOtherData(const base::Array& entries);
    void dropPageRequest();
    void layoutScrubber();
    void followScroll();
    std::shared_ptr<views::CollectionViewFlowLayout> currentFlowLayout() const;

    int sortOrder_ = 1;
    IndexSections<TagCellData> list_;
    RequestSlot<TagsVelloRetriever> tagDataRetriever_, tagIndexRetriever_;
    bool prefetchInProgress_ = false;
    bool reloadOnNextAppearance_ = true;
    bool pinching_ = false;
    std::shared_ptr<views::CollectionViewFlowLayout> originalLayout_;
    double scrollSpeed_ = 0;
    std::optional<views::IndexPath> whoIsThisIndexPath_;
    gfx::EdgeInsets contentInset_{0, 0, 64, 0};

    std::shared_ptr<views::CollectionView> collection_;
    std::shared_ptr<views::CollectionViewFlowLayout> layout_;
    std::shared_ptr<AnimatedPeopleLoadingView> animatedLoadingView_;
    std::shared_ptr<AlphaScrubView> alphaScrubView_;
    std::shared_ptr<views::Label> scrubberLetterLabel_;
    std::shared_ptr<views::Label> noContentMessageLabel_;
    std::shared_ptr<MurvelRefreshControl> refreshControl_;
};

}  // namespace murvel
