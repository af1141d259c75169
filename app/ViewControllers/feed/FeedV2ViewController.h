// The feed primary view: the feed collection view filled by its data source, the result strips above the
// first card, pull to refresh, the loading animation while a filter loads, a title with the record count,
// the four view modes of the sub-menu, taps that open the record's viewer, and the multi-select bar's
// actions.
//
// The screen is written in three files: FeedV2ViewController.cpp (loading, title, strips, scrolling, the data
// source's delegate), FeedCardOpening.cpp (what a tap or a long press on a card opens, the photo pager's
// delegate) and FeedMultiSelect.cpp (the multi-select bar's actions).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/people/ContactResultView.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "gfx/AttributedString.h"
#include "shell/MainViewBaseViewController.h"
#include "views/CollectionViewFlowLayout.h"

namespace gfx {
class Image;
}

namespace murvel {

class AnimatedFeedLoadingView;
class DentMapController;
class DentPreviewItem;
class FeedCollectionView;
class MurvelRefreshControl;
class StringVelloRetriever;

class FeedV2ViewController : public MainViewBaseViewController,
                             public CollectionDataSourceDelegate,
                             public views::CollectionViewDelegateFlowLayout,
                             public HideDentConfirmationDelegate,
                             public TagResultViewDelegate,
                             public PhotoSlideViewControllerDelegate,
                             public ContactResultViewDelegate {
public:
    static constexpr const char* ViewId = "feed";
    static constexpr std::size_t MaximumShareCount = 99;
    // What a tap on a card opens.
    enum class Route {
        Nothing,
        PhotoPager,
        NoteViewer,
        ContactViewer,
        MailViewer,
        MusicViewer,
        OpenSession,
        DocumentPreview,
        Place
    };

    FeedV2ViewController();
    ~FeedV2ViewController() override;
    static std::shared_ptr<FeedV2ViewController> create();

    // The process-wide view mode, the start mode of every feed loaded later.
    static FeedFlow processFlowType();
    static void setProcessFlowType(FeedFlow flowType);

    // The primary-view contract.
    std::optional<gfx::AttributedString> queryAttributedNavigationBarTitle() override { return topTitle_; }
    const gfx::AttributedString& attributedTitle() const { return topTitle_; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override;
    long querySelectedSubMenuItem() override { return static_cast<long>(currentFlowType_); }
    bool queryCategoryFilterButtonVisible() override { return true; }
    bool queryTagSearchButtonVisible() override { return true; }
    bool queryMultiSelectButtonVisible() override { return true; }
    long queryMultiSelectBarType() override { return 1; }
    void setContentInset(const gfx::EdgeInsets& insets) override;
    // The insets the root container gave last.
    const gfx::EdgeInsets& givenContentInset() const { return savedInset_; }
    void subMenuItemSelected(long index) override;
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent) override;
    void multiSelectActivation(bool on) override;
    void multiSelectDone() override;  // the container ends multi-select
    void multiSelectShareButtonPressed() override;
    void multiSelectCreateButtonPressed() override;
    void multiSelectHideButtonPressed() override;
    long getMultiSelectCount() override;
    // The hide confirmation has hidden the selection.
    void hideDentCompleted() override;

    // Data source delegate.
    void prepareForNewData(bool animated) override;
    void dataLoaded(bool animated) override;
    void tagButtonPressed(FeedRegularCell& cell, const std::shared_ptr<SearchToken>& token) override;
    void tagEditButtonPressed(FeedRegularCell& cell) override;
    // The location screen of the card's record ("LocationEditViewController" of this storyboard).
    void locationButtonPressed(FeedRegularCell& cell) override;
    void multiSelectTagEditPressed() override;
    // The tag editor of the card in `cell`; when it is done the card's record is fetched again.
    void showTagEditor(FeedRegularCell& cell);
    void sizeChanged(FeedRegularCell& cell) override;
    void itemSizeChanged(views::IndexPath indexPath) override;
    double queryFullWidth() const override;
    void multiSelectCountChanged() override;

    // Result strips.
    void tagsResultFinishedEmpty() override;
    // The tag strip's open button: the tag popup.
    void goModalButtonPressedForTagResultView(TagResultView& view) override;
    void contactResultFinishedEmpty() override;
    // The contact strip's "Contacts" card: the people popup.
    void goModalButtonPressedForPeopleResultView(ContactResultView& strip) override;
    void layoutStripsAndInsets();

    // Collection view delegate.
    std::optional<gfx::Size> sizeForItemAtIndexPath(views::CollectionView&,
                                                    views::CollectionViewLayout& layout,
                                                    views::IndexPath indexPath) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    // A tap on the status bar: the top bars come back whole and the content, strips included, glides to rest
    // just below them, as when first shown.
    bool scrollViewShouldScrollToTop(views::ScrollView& scrollView) override;

    // Taps and presses (content coordinates of the collection view).
    static Route routeForCard(const FeedItemData& card);
    void onShortPress(gfx::Point point);
    // Opens the action wheel: on the selection when cards are selected, else on the card under the press.
    void onLongPress(gfx::Point point);
    void pulledRefresh();
    void openSession(const MusicSessionItem::Ptr& session);
    // Writes the record's content to a private preview file and opens it; the file goes when the preview
    // closes (and at sign-out).
    void quickLookDent(const DentPtr& dent);
    static void removePreviewFiles();
    // Presents the document preview of the item; `onClosed` runs once it has gone.
    void presentPreview(const std::shared_ptr<DentPreviewItem>& item, std::function<void()> onClosed);
    // Opens the photo pager on the photo card.
    void openPhotoPager(const FeedItemData::Ptr& card);
    // A place (a stay) opens as a place: the map panel with the record's pin, over the feed.
    void showPlace(const DentPtr& dent);

    // Photo pager delegate.
    void shareButtonPressed(PhotoSlideViewController& pager, std::int64_t index) override;
    void closeButtonPressed(PhotoSlideViewController& pager) override;
    void swipedToClose(PhotoSlideViewController& pager) override;

    // What the tests watch: the shared selection (unset: the share sheet opens) and the notice shown when
    // the selection is too large to share (unset: it goes to the log).
    std::function<void(std::vector<DentPtr> dents)> shareDents;
    std::function<void(const std::string& message)> showNotice;

    // Its pieces, for the tests and the window.
    const std::shared_ptr<FeedCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<CollectionDataSource>& dataSource() const { return dataSource_; }
    const std::shared_ptr<AnimatedFeedLoadingView>& loadingView() const { return animatedLoadingView_; }
    const std::shared_ptr<TagResultView>& tagResultView() const { return tagResultView_; }
    const std::shared_ptr<ContactResultView>& contactResultView() const { return contactResultView_; }
    FeedFlow currentFlowType() const { return currentFlowType_; }
    double contentInsetExtra() const { return contentInsetExtra_; }
    void setStripsEmpty(bool tagsEmpty, bool contactsEmpty);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return false; }

    // The regular and the count title.
    static gfx::AttributedString regularTitle(const std::string& text);
    static gfx::AttributedString countTitle(const std::string& count);

private:
    // Shows a filter from its first card: a new count, a new load of the cards and both strips again.
    void loadFilter(DentFilterPtr filter);
    void finishMultiSelect();  // reports the end of multi-select to the container
    void scrollingEnded();     // tells the container that the scrolling has come to rest
    void updateTitle();
    void trackView();
    void presentViewerScene(const std::string& scene, const DentPtr& dent);

    bool tagResultEmpty_ = false;
    bool contactResultEmpty_ = false;
    FeedFlow currentFlowType_ = FeedFlow::Clean;
    std::shared_ptr<FeedCollectionView> collectionView_;
    std::shared_ptr<CollectionDataSource> dataSource_;
    std::shared_ptr<TagResultView> tagResultView_;
    std::shared_ptr<ContactResultView> contactResultView_;
    double contentTopPosition_ = 0;
    double contentInsetExtra_ = 0;
    double holdNavigationBarTime_ = 0;
    std::shared_ptr<AnimatedFeedLoadingView> animatedLoadingView_;
    std::shared_ptr<MurvelRefreshControl> refreshControl_;
    RequestSlot<StringVelloRetriever> countRetriever_;
    std::shared_ptr<DentMapController> placePanel_;
    gfx::AttributedString topTitle_;
    gfx::EdgeInsets savedInset_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
