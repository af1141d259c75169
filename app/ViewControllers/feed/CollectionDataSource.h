// The feed's data: turns one filter into cards in day sections. It asks for the listening sessions in the
// filter ("querygroups"), then pages the records 40 at a time with the plays inside each folded session
// hidden but the first, drops records already shown (same digest) and photos that look like one already
// shown (perceptual hashes less than 5 bits apart), folds each session into one card and groups the cards
// by calendar day. It serves the feed's collection view (asking for the next page while 36 or fewer cards
// remain below the one shown), the photo pager, and the multi-selection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/feed/DigestSet.h"
#include "ViewControllers/feed/FeedDelegates.h"
#include "ViewControllers/feed/FeedItemData.h"
#include "ViewControllers/viewers/PhotoSlideViewController.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "model/DentFilter.h"
#include "views/CollectionView.h"

namespace murvel {

class JSONVelloRetriever;
class MurvelActivityIndicator;
class QueryVelloRetriever;

class CollectionDataSource : public views::CollectionViewDataSource,
                             public FeedRegularCellDelegate,
                             public PhotoSlideViewControllerDataDelegate,
                             public std::enable_shared_from_this<CollectionDataSource> {
public:
    static constexpr std::uint64_t PageSize = 40;
    static constexpr std::int64_t PrefetchThreshold = 36;
    static constexpr const char* HeaderReuseId = "Header1";
    static constexpr const char* LoadIndicatorReuseId = "LoadIndicatorCell";
    static constexpr const char* PhotoSlideViewUpdateNotification = "PhotoSlideViewUpdateNotification";

    CollectionDataSource();
    ~CollectionDataSource() override;

    std::weak_ptr<CollectionDataSourceDelegate> delegate;

    // Loading.
    void loadDataWithFilter(const DentFilterPtr& filter);
    void reloadData() { loadDataWithFilter(filter_); }
    // Loads `filter` again while the cards shown stay: they give way once the first page of the new load has
    // come, and stay as they are when it fails (the backend cannot be reached). A different filter, or
    // nothing shown yet, loads afresh.
    void refreshWithFilter(const DentFilterPtr& filter);
    bool isRefreshing() const { return refreshing_; }
    void showLoading(bool show);
    const DentFilterPtr& filter() const { return filter_; }
    // Whether the cards shown are a finished load of this filter.
    bool showsFilter(const DentFilterPtr& filter) const;
    // Whether two filters select the same records (compared by their path form; no filter is the whole
    // archive).
    static bool sameSelection(const DentFilterPtr& a, const DentFilterPtr& b);

    // The filter the record pages are asked with: the filter (with a period up to `now` when it has none of
    // its own) and not a play inside a folded session after its first second.
    static DentFilterPtr narrowedFilter(const DentFilterPtr& filter,
                                        const std::vector<MusicSessionItem::Ptr>& sessions, double now);

    // The steps of a load, public for the tests: the "querygroups" answer (nothing: failed), then each page
    // of records with the request's offset.
    void sessionsArrived(const std::optional<base::Value>& answer);
    void pageArrived(std::vector<DentPtr> records, std::uint64_t offset);
    // Asks for the next page; false when none was started. The tests replace it.
    std::function<bool()> requestMorePage;

    // Cards and sections.
    const std::vector<FeedItemData::Ptr>* dataItems() const { return loaded_ ? &dataItems_ : nullptr; }
    // Sections are runs of dataItems() of one day each: how many, and the cards of one (empty when none).
    std::size_t sectionCount() const { return sectionStarts_.size(); }
    std::span<const FeedItemData::Ptr> sectionItems(std::size_t section) const;
    const std::vector<MusicSessionItem::Ptr>& sessionData() const { return sessionData_; }
    FeedItemData::Ptr dataItemForIndexPath(views::IndexPath indexPath) const;
    std::int64_t itemCountFromIndexPathToEnd(views::IndexPath indexPath) const;
    bool prefetchInProgress() const { return prefetchInProgress_; }
    std::uint64_t recordsConsumed() const { return recordsConsumed_; }

    // Collection view.
    int numberOfSectionsInCollectionView(views::CollectionView&) override;
    int numberOfItemsInSection(views::CollectionView&, int section) override;
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView& view,
                                                                      views::IndexPath indexPath) override;
    std::shared_ptr<views::CollectionReusableView> viewForSupplementaryElementOfKind(
        views::CollectionView& view, const std::string& kind, views::IndexPath indexPath) override;
    // Asks for the next page when 36 or fewer cards remain from `indexPath` on.
    void considerNextPage(views::IndexPath indexPath);

    // Photo pager.
    std::vector<FeedItemData::Ptr> uniquePhotoData() const;
    std::int64_t indexOfPhotoData(const FeedItemData::Ptr& card) const;
    std::int64_t loadedNumberOfPhotos() const override {
        return static_cast<std::int64_t>(uniquePhotoData().size());
    }
    std::int64_t actualNumberOfPhotos() const override { return actualResultSetSize_; }
    std::shared_ptr<gfx::Image> photoForIndex(
        std::int64_t index,
        std::function<void(std::shared_ptr<gfx::Image>, std::int64_t)> finalImage) override;
    std::optional<std::string> titleForIndex(std::int64_t index) const override;

    // Cell delegate.
    void cellSizeChanged(FeedRegularCell& cell) override;
    void cardSizeChanged(const FeedItemData::Ptr& card) override;
    void tagButtonPressed(FeedRegularCell& cell, const std::shared_ptr<SearchToken>& token) override;
    void tagEditButtonPressed(FeedRegularCell& cell) override;
    void locationButtonPressed(FeedRegularCell& cell) override;
    bool queryMultiSelectModeOn() const override { return multiSelectActivated_; }
    double queryFullWidth() const override;
    void multiSelectStateChanged(FeedRegularCell& cell, bool selected) override;
    bool isMultiSelected(const FeedItemData& card) const override;

    // Multi-selection.
    void multiSelectActivation(bool on);
    std::int64_t getMultiSelectCount() const { return static_cast<std::int64_t>(multiSelectItems_.size()); }
    void setCardSelected(const FeedItemData::Ptr& card, bool selected);
    // The records of the selection (a session card gives its session's plays), on the thread of the last
    // answer.
    void multiSelectedDentsWithCompletion(std::function<void(std::vector<DentPtr>)> completion) const;
    DentFilterPtr multiSelectedFilter() const;

private:
    void clearContent();
    void refreshPageArrived(const std::shared_ptr<QueryVelloRetriever>& request,
                            std::vector<MusicSessionItem::Ptr> sessions, std::vector<DentPtr> records,
                            bool failed);
    void loadSessions();
    void loadRecordsFrom(std::int64_t offset);
    void observePages(const std::shared_ptr<QueryVelloRetriever>& request);
    void updateDents(std::vector<DentPtr> records);
    void rebuildSections();
    void addCard(FeedItemData::Ptr card, const base::Value* searchTokens);  // the record's "searchTokens"
    bool isNearDuplicatePhoto(const base::String* perceptualHash);

    bool prefetchInProgress_ = false;
    bool multiSelectActivated_ = false;
    bool loaded_ = false;
    bool refreshing_ = false;
    DigestSet dentDigests_;
    std::vector<std::vector<std::uint8_t>> perceptualHashes_;
    // The 8-byte hashes, chained by each of their five blocks of 13, 13, 13, 13 and 12 bits: two hashes less
    // than 5 bits apart agree in one block at least, so only hashes that share a block are compared.
    // blockHeads_[block * 8192 + the block's bits] is the last hash with those bits there, and each kept hash
    // holds, per block, the one before it with the same bits (-1 for none).
    static constexpr std::size_t HashBlocks = 5;
    static constexpr std::size_t BlockValues = 8192;
    struct KeptHash {
        std::uint64_t word;
        std::int32_t before[HashBlocks];
    };
    std::vector<KeptHash> shortHashes_;
    std::unique_ptr<std::int32_t[]> blockHeads_;  // made with the first hash
    // A bit for each value of each block that some hash has, which tells where a head has been written: 1 KB
    // a block, which stays in the nearest caches where the heads do not, so that the heads are read only
    // where some hash shares a block and are otherwise only written.
    static constexpr std::size_t BlockValueWords = BlockValues / 64;
    std::vector<std::uint64_t> blockValuesSeen_ = std::vector<std::uint64_t>(HashBlocks * BlockValueWords, 0);
    std::vector<FeedItemData::Ptr> dataItems_;
    std::vector<std::size_t> sectionStarts_;  // where each section begins in dataItems_
    std::vector<MusicSessionItem::Ptr> sessionData_;
    std::weak_ptr<MurvelActivityIndicator> waitIndicator_;
    RequestSlot<QueryVelloRetriever> retriever_;  // the pages shown
    RequestSlot<JSONVelloRetriever> sessionRetriever_;
    RequestSlot<QueryVelloRetriever> refreshRequest_;  // a refresh's first page, kept aside until it has come
    DentFilterPtr filter_;
    std::int64_t actualResultSetSize_ = -1;
    std::map<std::string, FeedItemData::Ptr> multiSelectItems_;
    // Records taken from the pages of this load (shown or dropped): a page that starts below it was seen.
    std::uint64_t recordsConsumed_ = 0;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t refreshGeneration_ = 0;
    // Where the sections stand: the cards placed so far (the last section ends there), the last card's day
    // and the instants that fall in it, the ordinary cards counted.
    std::size_t sectionedCount_ = 0;
    FeedDaySpan lastSectionSpan_;
    std::int64_t ordinaryCount_ = 0;
};

}  // namespace murvel
