/*
 * Loads the feed in pages, turns the records into cards grouped by day, and serves them to the
 * collection view and the photo pager. The music sessions are queried first, because the record
 * query leaves out what folded sessions cover; pages then pass through pageArrived, updateDents
 * and rebuildSections. A refresh takes the same road but keeps its first page aside, and the shown
 * feed is replaced once that page has come. Generation counters make answers to superseded loads
 * drop out, and prefetchInProgress_ holds back further page requests while one is under way.
 */
#include "ViewControllers/feed/CollectionDataSource.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <mutex>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"
#include "model/QueryVelloRetriever.h"
#include "model/SearchToken.h"
#include "services/Base64Helper.h"
#include "ui/MurvelActivityIndicator.h"

namespace murvel {

CollectionDataSource::CollectionDataSource() {
    // The request is looked up at the time of the call, so this keeps working after a refresh has
    // put another request in the slot. Without a request it reports that no page is coming.
    requestMorePage = [this] { return retriever_.request && retriever_.request->requestMore(); };
}

CollectionDataSource::~CollectionDataSource() = default;

// --- Loading ---

void CollectionDataSource::loadDataWithFilter(const DentFilterPtr& filter) {
    // Raising both counters makes the answers still on their way to an earlier load or refresh
    // fail their test. refreshing_ must be false before loadSessions, because sessionsArrived
    // chooses its path by it.
    ++loadGeneration_;
    ++refreshGeneration_;
    refreshing_ = false;
    refreshRequest_.observation.cancel();
    filter_ = filter;
    clearContent();
    if (auto d = delegate.lock()) d->prepareForNewData(true);
    loadSessions();
}

void CollectionDataSource::clearContent() {
    actualResultSetSize_ = -1;
    perceptualHashes_.clear();
    perceptualHashes_.reserve(100);
    shortHashes_.clear();
    // Clearing these bits is enough to forget the hashes: blockHeads_ keeps its old numbers, but a
    // head is not read until its bit is set again. The bits and shortHashes_ must be cleared
    // together, since the heads are indexes into that list.
    blockValuesSeen_.assign(HashBlocks * BlockValueWords, 0);
    dentDigests_.clear();
    dataItems_.clear();
    loaded_ = false;
    recordsConsumed_ = 0;
    sectionStarts_.clear();
    sectionedCount_ = 0;
    lastSectionSpan_ = {};
    ordinaryCount_ = 0;
}

bool CollectionDataSource::sameSelection(const DentFilterPtr& a, const DentFilterPtr& b) {
    // Filters are compared by their URL form, so two separate objects with the same selection are
    // equal, and so are two null filters.
    auto key = [](const DentFilterPtr& f) { return f ? f->urlRepresentation() : std::nullopt; };
    return key(a) == key(b);
}

bool CollectionDataSource::showsFilter(const DentFilterPtr& filter) const {
    return loaded_ && sameSelection(filter, filter_);
}

void CollectionDataSource::refreshWithFilter(const DentFilterPtr& filter) {
    // This compares the filter objects, not their selections as sameSelection does. An equal
    // filter in another object therefore gets a full load, which empties the feed first.
    if (!loaded_ || filter != filter_) return loadDataWithFilter(filter);
    ++refreshGeneration_;
    refreshing_ = true;
    loadSessions();
}

void CollectionDataSource::refreshPageArrived(const std::shared_ptr<QueryVelloRetriever>& request,
                                              std::vector<MusicSessionItem::Ptr> sessions,
                                              std::vector<DentPtr> records, bool failed) {
    refreshing_ = false;
    refreshRequest_.reset();
    // Nothing came: what is shown stays, and the next page still comes from the load that showed it.
    if (failed) return;
    // Nothing shown is touched before this point. The content is cleared ahead of updateDents so
    // that the new records are not dropped as duplicates of the old ones.
    clearContent();
    sessionData_ = std::move(sessions);
    retriever_.request = request;
    // The counter goes up before observePages, which captures its value. Pages of the replaced
    // request then no longer match, while later pages of this one do.
    ++loadGeneration_;
    observePages(request);
    updateDents(std::move(records));
    if (auto d = delegate.lock()) d->dataLoaded(true);
    auto& checkPoints = CheckPointSupervisor::getSingletonInstance();
    checkPoints.setCheckPointReached("primaryViewLoaded");
    checkPoints.setCheckPointReached("FeedReloaded");
    base::NotificationCenter::defaultCenter().post(PhotoSlideViewUpdateNotification);
}

void CollectionDataSource::loadSessions() {
    sessionRetriever_.observation.cancel();
    auto request = BackendCommands::queryGroupsListenings(filter_);
    if (!request) {
        // Without a request the flow goes on as if no answer had come: a load continues with no
        // sessions, and a refresh ends with the old feed still shown.
        sessionsArrived(std::nullopt);
        return;
    }
    auto generation = loadGeneration_;
    sessionRetriever_.observation = deliverOnMain(
        request, shared_from_this(),
        [generation](const CollectionDataSource& self) { return self.loadGeneration_ == generation; },
        parseOff(&JSONVelloRetriever::response), &CollectionDataSource::sessionsArrived);
    sessionRetriever_.request = request;
    request->fetch();
}

void CollectionDataSource::sessionsArrived(const std::optional<base::Value>& answer) {
    std::vector<MusicSessionItem::Ptr> sessions;
    if (const base::Array* list = answer ? answer->getArray() : nullptr) {
        for (const auto& entry : *list) {
            const auto* dictionary = entry.getDictionary();
            if (!dictionary) continue;
            if (auto session = MusicSessionItem::createFromDictionary(*dictionary))
                sessions.push_back(std::move(session));
        }
    }
    if (!refreshing_) {
        // The sessions must be stored before the records are queried, because both the query's
        // filter and the making of cards read them. A failed session answer on a first load just
        // means an empty list.
        sessionData_ = std::move(sessions);
        loadRecordsFrom(0);
        return;
    }
    if (!answer) return refreshPageArrived(nullptr, {}, {}, true);
    // The first page of a refresh, kept aside until it has come.
    auto request = BackendCommands::queryDents(
        narrowedFilter(filter_, sessions, base::Clock::current().now()), PageSize, std::nullopt, 0);
    if (!request) return refreshPageArrived(nullptr, {}, {}, true);
    auto generation = refreshGeneration_;
    struct RefreshPage {
        std::vector<DentPtr> records;
        bool failed;
    };
    refreshRequest_.observation = deliverOnMain(
        request, shared_from_this(),
        [generation](const CollectionDataSource& self) {
            // Both tests are needed: the counter rejects the page of an earlier refresh, and the
            // flag rejects a page once the refresh has ended.
            return self.refreshGeneration_ == generation && self.refreshing_;
        },
        parseOff([](const QueryVelloRetriever& r) {
            // A missing item list marks the page as failed, which differs from a page that came
            // and is empty: the first keeps the old feed, the second replaces it.
            return RefreshPage{r.latestItems(), !r.items()};
        }),
        [sessions = std::move(sessions)](CollectionDataSource& self, RefreshPage page,
                                         const std::shared_ptr<QueryVelloRetriever>& r) {
            self.refreshPageArrived(r, sessions, std::move(page.records), page.failed);
        });
    refreshRequest_.request = request;
    request->fetch();
}

DentFilterPtr CollectionDataSource::narrowedFilter(const DentFilterPtr& filter,
                                                   const std::vector<MusicSessionItem::Ptr>& sessions,
                                                   double now) {
    DentFilterPtr base = filter;
    // A filter without a period gets one that ends now. One that has a period keeps it unchanged.
    if (!filter || !filter->periodFilter()) {
        auto upToNow = DentFilter::withPeriodFrom(-static_cast<double>(FLT_MAX), now);
        base = filter ? filter->dentFilterByMergingFilter(upToNow) : upToNow;
    }
    std::vector<DentFilterPtr> folded;
    for (const auto& session : sessions) {
        // An expanded session is not excluded, since its records are to appear as cards of their
        // own.
        if (filter && filter->inExpandedMusicSession(session->sessionId())) continue;
        folded.push_back(session->dentFilterPlusOne());
    }
    // The exclusion joins the folded sessions with the music category, so a photo taken during a
    // folded session still passes the filter.
    auto insideFolded = DentFilter::withConjunctFilters(
        {DentFilter::withDisjunctFilters(folded), DentFilter::withCategories({"music"})});
    return DentFilter::withConjunctFilters({base, DentFilter::withNotFilter(insideFolded)});
}

void CollectionDataSource::loadRecordsFrom(std::int64_t offset) {
    retriever_.observation.cancel();
    auto finalFilter = narrowedFilter(filter_, sessionData_, base::Clock::current().now());
    auto request = BackendCommands::queryDents(finalFilter, PageSize, std::nullopt, offset);
    if (!request) {
        // Without a request an empty page is reported, so that the feed still counts as loaded and
        // the delegate is told.
        pageArrived({}, static_cast<std::uint64_t>(offset));
        return;
    }
    retriever_.request = request;
    // The flag is set before the fetch, so that cells drawn in the meantime do not ask for another
    // page.
    prefetchInProgress_ = true;
    showLoading(true);
    observePages(request);
    request->fetch();
}

void CollectionDataSource::observePages(const std::shared_ptr<QueryVelloRetriever>& request) {
    // The counter's value is captured when the watching begins. The observation serves the later
    // pages of the same request too, until a new load or a finished refresh raises the counter.
    auto generation = loadGeneration_;
    struct Page {
        std::vector<DentPtr> records;
        std::uint64_t at;
    };
    retriever_.observation = deliverOnMain(
        request, shared_from_this(),
        [generation](const CollectionDataSource& self) { return self.loadGeneration_ == generation; },
        parseOff([](const QueryVelloRetriever& r) {
            return Page{r.latestItems(), r.currentOffset()};
        }),
        [](CollectionDataSource& self, Page page) { self.pageArrived(std::move(page.records), page.at); });
}

void CollectionDataSource::pageArrived(std::vector<DentPtr> records, std::uint64_t offset) {
    prefetchInProgress_ = false;
    // A page fetched again (after a session change, or when the application became active) starts below
    // the records taken already; counting records rather than cards keeps a page after an expanded
    // session's extra card.
    if (loaded_ && offset < recordsConsumed_) return;
    updateDents(std::move(records));
    if (auto d = delegate.lock()) d->dataLoaded(true);
    showLoading(false);
    auto& checkPoints = CheckPointSupervisor::getSingletonInstance();
    checkPoints.setCheckPointReached("primaryViewLoaded");
    checkPoints.setCheckPointReached("FeedReloaded");
    base::NotificationCenter::defaultCenter().post(PhotoSlideViewUpdateNotification);
}

namespace {
// The 13 bits of block `block` of an 8-byte hash (the last block has 12).
std::uint32_t blockBits(std::uint64_t word, std::size_t block) {
    // Blocks 0 to 3 cover bits 0 to 51, and block 4 the 12 bits from 52 up, where the shift fills
    // the missing 13th bit with 0.
    return static_cast<std::uint32_t>((word >> (block * 13)) & 0x1FFF);
}

// std::popcount without the processor's instruction, which the build does not assume, is a call.
int bitCount(std::uint64_t x) {
    // Sums are built side by side in pairs of bits, then in fours, then in bytes, and the
    // multiplication adds all the bytes into the top one. For 0xFF the steps give 0xAA, 0x44 and
    // 0x08, so the result is 8.
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}
}  // namespace

// Tells whether a kept hash differs by fewer than 5 bits, and keeps the hash if none does. Four
// differing bits can touch at most four of the five blocks, so a near hash shares at least one
// whole block; walking the chains of equal blocks therefore misses none. Dropped hashes are not
// kept: if B is 4 bits from A, and C is 4 from B but 8 from A, B goes and C stays.
bool CollectionDataSource::isNearDuplicatePhoto(const base::String* hashText) {
    if (!hashText || hashText->empty()) return false;  // an empty hash is no hash
    if (const auto eightBytes = Base64Helper::decodeBase64Word(*hashText, Base64Helper::UrlSafe)) {
        const std::uint64_t word = *eightBytes;
        // A head is read only where its bit says it was written: the heads need no filling first.
        if (!blockHeads_)
            blockHeads_ = std::make_unique_for_overwrite<std::int32_t[]>(HashBlocks * BlockValues);
        KeptHash kept{word, {}};
        std::size_t heads[HashBlocks];  // where each block's head and bit lie
        for (std::size_t block = 0; block < HashBlocks; ++block) {
            // The blocks share one table, with a range of BlockValues places each, so equal bits
            // in different blocks do not meet. The bit for place 130 is bit 2 of word 130 / 64 =
            // 2.
            const std::size_t at = heads[block] = block * BlockValues + blockBits(word, block);
            // Most values of a block no hash has had yet: then there is no chain to walk.
            if (!(blockValuesSeen_[at / 64] >> (at % 64) & 1)) {
                kept.before[block] = -1;
                continue;
            }
            // Each kept hash stores, for each block, the index of the previous one with the same
            // value there, and -1 ends the chain.
            kept.before[block] = blockHeads_[at];
            for (std::int32_t other = blockHeads_[at]; other >= 0;
                 other = shortHashes_[static_cast<std::size_t>(other)].before[block]) {
                if (bitCount(word ^ shortHashes_[static_cast<std::size_t>(other)].word) < 5) return true;
            }
        }
        // Hashes of other lengths differ from this one by 8 bits a byte at least: never near.
        const auto index = static_cast<std::int32_t>(shortHashes_.size());
        shortHashes_.push_back(kept);
        // The heads change only after all the blocks have been searched. A near duplicate returns
        // earlier and leaves the tables as they were.
        for (const std::size_t at : heads) {
            blockHeads_[at] = index;
            blockValuesSeen_[at / 64] |= std::uint64_t(1) << (at % 64);
        }
        return false;
    }
    auto decoded = Base64Helper::decodeBase64String(*hashText, Base64Helper::UrlSafe);
    if (!decoded || decoded->empty()) return false;  // an undecodable hash is neither compared nor kept
    std::string_view hash(reinterpret_cast<const char*>(decoded->bytes()), decoded->size());
    // Hashes that are not eight bytes long have no block table and are compared one by one with
    // those kept before.
    for (const auto& stored : perceptualHashes_) {
        std::string_view other(reinterpret_cast<const char*>(stored.data()), stored.size());
        if (Base64Helper::hammingDistanceData(hash, other) < 5) return true;
    }
    perceptualHashes_.emplace_back(decoded->bytes(), decoded->bytes() + decoded->size());
    return false;
}

// An empty tag is logged, but the card is added all the same.
void CollectionDataSource::addCard(FeedItemData::Ptr card, const base::Value* searchTokens) {
    if (const auto* tokens = searchTokens ? searchTokens->getArray() : nullptr) {
        for (const auto& token : *tokens) {
            const auto* fields = token.getDictionary();
            const auto* value = fields ? fields->getString("displayValue") : nullptr;
            if (value && value->empty()) base::Log::warning("Empty tag found");
        }
    }
    dataItems_.push_back(std::move(card));
}

void CollectionDataSource::updateDents(std::vector<DentPtr> records) {
    loaded_ = true;
    // Records are counted before any is dropped, because pageArrived compares this number with
    // offsets in the query's results, not with cards.
    recordsConsumed_ += records.size();
    // Room for the whole page at once, growing by half at least so that many pages cost few moves.
    if (std::size_t wanted = dataItems_.size() + records.size(); wanted > dataItems_.capacity())
        dataItems_.reserve(std::max(wanted, dataItems_.capacity() + dataItems_.capacity() / 2));
    dentDigests_.reserve(dentDigests_.size() + records.size());
    // The cards take the records over: a page's records are its own, and the feed keeps thousands.
    for (auto& dent : records) {
        if (!dent) continue;
        auto fields = dent->feedFields();
        if (fields.digest && !fields.digest->empty()) {
            // A digest seen before drops the record. Records with no digest or an empty one skip
            // this test, since they would otherwise all count as the same.
            if (!dentDigests_.insert(*fields.digest)) continue;
        }
        if (isNearDuplicatePhoto(fields.perceptualHash)) continue;
        auto date = fields.timestamp.value_or(0);
        if (std::string_view(fields.extendedCategory) == "music") {
            // The fraction of the time is cut off before the sessions are asked, so a record at
            // 1000.7 is tested as 1000.
            auto seconds = static_cast<double>(static_cast<std::int64_t>(date));
            MusicSessionItem::Ptr session;
            // If several sessions enclose the time, the first in the list takes the record.
            for (const auto& s : sessionData_) {
                if (s->sessionEnclosesTimestamp(seconds)) {
                    session = s;
                    break;
                }
            }
            if (session) {
                bool expanded = filter_ && filter_->inExpandedMusicSession(session->sessionId());
                if (!session->sessionProcessed) {
                    // The first record that falls in a session brings its card, and
                    // sessionProcessed prevents a second one on this or a later page. The record
                    // is passed without being moved because an expanded session still needs it for
                    // its own card below.
                    addCard(FeedItemData::sessionCard(session, dent, expanded), fields.searchTokens);
                    session->sessionProcessed = true;
                }
                if (expanded) {
                    auto card =
                        FeedItemData::recordCard(std::move(dent), std::move(fields.extendedCategory), date);
                    card->isPartOfOpenSession = true;
                    addCard(std::move(card), fields.searchTokens);
                }
                // Further records of a folded session end here without a card. Music outside all
                // sessions goes on to an ordinary card.
                continue;
            }
        }
        addCard(FeedItemData::recordCard(std::move(dent), std::move(fields.extendedCategory), date),
                fields.searchTokens);
    }
    rebuildSections();
}

void CollectionDataSource::rebuildSections() {
    // Cards only ever join at the end, so the sections grow from where they stand.
    for (; sectionedCount_ < dataItems_.size(); ++sectionedCount_) {
        const auto& card = dataItems_[sectionedCount_];
        // Cards come in time order: most fall in the day of the one before.
        const int previousDay = lastSectionSpan_.ymd;
        if (!(card->contentDate >= lastSectionSpan_.from && card->contentDate < lastSectionSpan_.to))
            lastSectionSpan_ = feedDaySpanOf(card->contentDate);
        // A section starts wherever the day changes from the card before: days 5, 5, 4 give starts
        // 0 and 2. Equal days that are not neighbours would get separate sections.
        if (sectionStarts_.empty() || lastSectionSpan_.ymd != previousDay)
            sectionStarts_.push_back(sectionedCount_);
        if (std::string_view(card->extendedCategory) == "synthetic") {
            card->backgroundType = FeedCardBackground::Synthetic;
        } else if (card->isPartOfOpenSession) {
            card->backgroundType = FeedCardBackground::InOpenSession;
        } else {
            // The count rises for ordinary cards alone and runs on across sections and pages, so
            // the two backgrounds keep alternating: counts 0, 1, 2 give 0, 1, 0.
            card->backgroundType = static_cast<FeedCardBackground>(ordinaryCount_++ % 2);
        }
    }
}

void CollectionDataSource::showLoading(bool show) {
    // The indicator belongs to its cell and is held weakly; when no loading cell has set it, or
    // that cell has gone, there is nothing to switch.
    auto indicator = waitIndicator_.lock();
    if (!indicator) return;
    indicator->setHidden(!show);
}

// --- Collection view ---

std::span<const FeedItemData::Ptr> CollectionDataSource::sectionItems(std::size_t section) const {
    if (section >= sectionStarts_.size()) return {};
    // With starts 0 and 3 and five cards placed, section 1 holds items 3 and 4. The span points
    // into dataItems_, so it must not be kept across a change of that list.
    std::size_t end = section + 1 < sectionStarts_.size() ? sectionStarts_[section + 1] : sectionedCount_;
    return std::span<const FeedItemData::Ptr>(dataItems_)
        .subspan(sectionStarts_[section], end - sectionStarts_[section]);
}

FeedItemData::Ptr CollectionDataSource::dataItemForIndexPath(views::IndexPath indexPath) const {
    if (indexPath.section < 0) return nullptr;
    auto section = sectionItems(static_cast<std::size_t>(indexPath.section));
    // The loading row lies one past the last card of the last section, so it yields null here;
    // cellForItemAtIndexPath recognises it by that.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(section.size())) return nullptr;
    return section[static_cast<std::size_t>(indexPath.row)];
}

// Counts the item itself and everything after it. With sections of 3 and 5 cards, section 0 row 1
// gives 2 + 5 = 7. For the loading row the result is 0.
std::int64_t CollectionDataSource::itemCountFromIndexPathToEnd(views::IndexPath indexPath) const {
    std::int64_t count = 0;
    for (std::size_t s = static_cast<std::size_t>(std::max(0, indexPath.section)); s < sectionCount(); ++s) {
        auto size = static_cast<std::int64_t>(sectionItems(s).size());
        count +=
            static_cast<int>(s) == indexPath.section ? std::max<std::int64_t>(0, size - indexPath.row) : size;
    }
    return count;
}

int CollectionDataSource::numberOfSectionsInCollectionView(views::CollectionView&) {
    return static_cast<int>(sectionCount());
}

int CollectionDataSource::numberOfItemsInSection(views::CollectionView&, int section) {
    if (section < 0 || section >= static_cast<int>(sectionCount())) return 0;
    int count = static_cast<int>(sectionItems(static_cast<std::size_t>(section)).size());
    // The last section has one row more, for the loading cell. A feed without cards has no
    // sections and so no loading row either.
    return section + 1 == static_cast<int>(sectionCount()) ? count + 1 : count;
}

void CollectionDataSource::considerNextPage(views::IndexPath indexPath) {
    // The count falls towards the end of the feed, so a page is requested once no more than
    // PrefetchThreshold cards are left. The flag stays set until pageArrived, so further cells do
    // not repeat the request.
    if (itemCountFromIndexPathToEnd(indexPath) > PrefetchThreshold || prefetchInProgress_) return;
    if (requestMorePage && requestMorePage()) {
        prefetchInProgress_ = true;
        showLoading(true);
    }
}

std::shared_ptr<views::CollectionViewCell> CollectionDataSource::cellForItemAtIndexPath(
    views::CollectionView& view, views::IndexPath indexPath) {
    // The next page is considered first, so that a loading cell made below already shows whether a
    // request is under way.
    considerNextPage(indexPath);
    if (auto card = dataItemForIndexPath(indexPath)) {
        auto cell = view.dequeueReusableCell(FeedItemData::cellReuseId(), indexPath);
        if (auto feedCell = std::dynamic_pointer_cast<FeedRegularCell>(cell)) {
            feedCell->configureCell(card, base::strongSelf(this));
        }
        return cell;
    }
    auto cell = view.dequeueReusableCell(LoadIndicatorReuseId, indexPath);
    std::shared_ptr<MurvelActivityIndicator> indicator;
    // The indicator is expected as the first child of the content view's first child. With any
    // other structure it stays null and showLoading does nothing.
    if (!cell->contentView()->subviews().empty() &&
        !cell->contentView()->subviews().front()->subviews().empty()) {
        indicator = std::dynamic_pointer_cast<MurvelActivityIndicator>(
            cell->contentView()->subviews().front()->subviews().front());
    }
    waitIndicator_ = indicator;
    showLoading(prefetchInProgress_);
    return cell;
}

std::shared_ptr<views::CollectionReusableView> CollectionDataSource::viewForSupplementaryElementOfKind(
    views::CollectionView& view, const std::string& kind, views::IndexPath indexPath) {
    if (kind != views::CollectionView::elementKindSectionHeader) return nullptr;
    auto header = view.dequeueReusableSupplementaryView(kind, HeaderReuseId, indexPath);
    // All cards of a section share a day, so the first one's date serves for the header.
    auto card = dataItemForIndexPath({indexPath.section, 0});
    if (auto feedHeader = std::dynamic_pointer_cast<FeedHeaderCollectionReusableView>(header);
        feedHeader && card) {
        feedHeader->configureWithDate(card->contentDate, shared_from_this());
    }
    return header;
}

// --- Photo pager ---

std::vector<FeedItemData::Ptr> CollectionDataSource::uniquePhotoData() const {
    std::vector<FeedItemData::Ptr> photos;
    for (const auto& card : dataItems_) {
        if (card->dent && card->dent->category() == "image") photos.push_back(card);
    }
    return photos;
}

std::int64_t CollectionDataSource::indexOfPhotoData(const FeedItemData::Ptr& card) const {
    auto photos = uniquePhotoData();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // The match is by card object, so a card from before a refresh is not found and gives -1.
        if (photos[i] == card) return static_cast<std::int64_t>(i);
    }
    return -1;
}

// The picture comes through finalImage and the return value is null in each case. A full image
// already stored on the card is delivered before the method returns; an index out of range gets no
// callback.
std::shared_ptr<gfx::Image> CollectionDataSource::photoForIndex(
    std::int64_t index, std::function<void(std::shared_ptr<gfx::Image>, std::int64_t)> finalImage) {
    auto photos = uniquePhotoData();
    auto count = static_cast<std::int64_t>(photos.size());
    if (index >= 0 && index < count) {
        auto card = photos[static_cast<std::size_t>(index)];
        if (auto full = card->images.find("full"); full != card->images.end()) {
            if (finalImage) finalImage(full->second, index);
        } else if (card->dent) {
            card->dent->requestFullsizeImageWithCompletion(
                [card, index, finalImage](std::shared_ptr<gfx::Image> image, DentPtr) {
                    // A successful picture is stored on the card for the next request. After a
                    // failure nothing is stored, so the next call asks again, and finalImage still
                    // runs with a null image.
                    if (image) {
                        card->images["full"] = image;
                        card->picturesChanged();
                    }
                    if (finalImage) finalImage(image, index);
                });
        }
    }
    // With 10 photos this is true at index 7, which has two more behind it. Lists of one or two
    // photos cannot meet that equation, so they are covered at index 0.
    bool nearEnd = count == index + 3 || (index == 0 && count <= 2);
    if (nearEnd && !prefetchInProgress_ && actualResultSetSize_ == -1) {
        if (requestMorePage && requestMorePage()) {
            prefetchInProgress_ = true;
        } else {
            // When no further page can be requested, the photo count is recorded and the pager
            // stops asking until clearContent sets it back to -1. The test of prefetchInProgress_
            // keeps a page still on its way from being taken for the end.
            actualResultSetSize_ = count;
        }
    }
    return nullptr;
}

std::optional<std::string> CollectionDataSource::titleForIndex(std::int64_t index) const {
    auto photos = uniquePhotoData();
    if (index < 0 || index >= static_cast<std::int64_t>(photos.size())) return std::nullopt;
    const auto& dent = photos[static_cast<std::size_t>(index)]->dent;
    return dent ? dent->title() : std::nullopt;
}

// --- Cell delegate ---

void CollectionDataSource::cellSizeChanged(FeedRegularCell& cell) {
    if (auto d = delegate.lock()) d->sizeChanged(cell);
}

void CollectionDataSource::cardSizeChanged(const FeedItemData::Ptr& card) {
    auto d = delegate.lock();
    if (!d || !card) return;
    for (std::size_t at = 0; at < sectionedCount_; ++at) {
        if (dataItems_[at] != card) continue;
        // The last section start not above the position is the card's section. With starts 0 and
        // 3, position 4 gives section 2 - 1 = 1 and row 4 - 3 = 1.
        auto section =
            std::upper_bound(sectionStarts_.begin(), sectionStarts_.end(), at) - sectionStarts_.begin() - 1;
        return d->itemSizeChanged(
            {static_cast<int>(section), static_cast<int>(at - sectionStarts_[section])});
    }
}

void CollectionDataSource::tagButtonPressed(FeedRegularCell& cell,
                                            const std::shared_ptr<SearchToken>& token) {
    if (auto d = delegate.lock()) d->tagButtonPressed(cell, token);
}

void CollectionDataSource::tagEditButtonPressed(FeedRegularCell& cell) {
    if (auto d = delegate.lock()) d->tagEditButtonPressed(cell);
}

void CollectionDataSource::locationButtonPressed(FeedRegularCell& cell) {
    if (auto d = delegate.lock()) d->locationButtonPressed(cell);
}

double CollectionDataSource::queryFullWidth() const {
    auto d = delegate.lock();
    // Without a delegate the width is 0, so callers must be ready for that value.
    return d ? d->queryFullWidth() : 0;
}

void CollectionDataSource::multiSelectStateChanged(FeedRegularCell& cell, bool selected) {
    setCardSelected(cell.dataForCell(), selected);
}

void CollectionDataSource::setCardSelected(const FeedItemData::Ptr& card, bool selected) {
    if (!card) return;
    if (selected) {
        // The selection is keyed by the card's id and clearContent leaves it alone, so after a
        // refresh a new card with the same id still counts as selected.
        multiSelectItems_[card->dataId()] = card;
    } else {
        multiSelectItems_.erase(card->dataId());
    }
    if (auto d = delegate.lock()) d->multiSelectCountChanged();
}

bool CollectionDataSource::isMultiSelected(const FeedItemData& card) const {
    return multiSelectItems_.count(card.dataId()) > 0;
}

// --- Multi-selection ---

void CollectionDataSource::multiSelectActivation(bool on) {
    multiSelectActivated_ = on;
    // Turning the mode on starts with nothing selected. Turning it off keeps the items, so they
    // can still be read afterwards.
    if (on) multiSelectItems_.clear();
}

void CollectionDataSource::multiSelectedDentsWithCompletion(
    std::function<void(std::vector<DentPtr>)> completion) const {
    struct Gathering {
        std::mutex lock;
        std::vector<DentPtr> dents;
        std::size_t outstanding = 0;
    };
    auto gathering = std::make_shared<Gathering>();
    std::vector<MusicSessionItem::Ptr> sessions;
    for (const auto& [id, card] : multiSelectItems_) {
        // The session is tested first because a session card is made with a record too, and here
        // the whole session's records are wanted.
        if (card->sessionItem) {
            sessions.push_back(card->sessionItem);
        } else if (card->dent) {
            gathering->dents.push_back(card->dent);
        }
    }
    if (sessions.empty()) {
        // With no session selected there is nothing to wait for, so the completion runs before the
        // method returns. An empty selection gives it an empty list.
        if (completion) completion(std::move(gathering->dents));
        return;
    }
    // The full count is set before the first request: were it raised inside the loop, a handler
    // that ran at once could bring it to 0 and complete too early.
    gathering->outstanding = sessions.size();
    for (const auto& session : sessions) {
        session->getDentsWithCompletionHandler([gathering, completion](std::vector<DentPtr> dents) {
            std::vector<DentPtr> all;
            {
                // The lock covers handlers that run at the same time. With three sessions the
                // count goes 2, 1, 0, and the handler that reaches 0 takes the list and completes,
                // after the lock is released. Single records come first in the list, then the
                // sessions' records in order of arrival.
                std::lock_guard lock(gathering->lock);
                gathering->dents.insert(gathering->dents.end(), dents.begin(), dents.end());
                if (--gathering->outstanding != 0) return;
                all = gathering->dents;
            }
            if (completion) completion(std::move(all));
        });
    }
}

DentFilterPtr CollectionDataSource::multiSelectedFilter() const {
    base::Array ids;
    for (const auto& [id, card] : multiSelectItems_) {
        // Each card contributes the id of its own record. No session is asked for its records
        // here, so the filter is ready at once.
        if (card->dent) ids.push_back(card->dent->dentId());
    }
    return DentFilter::withDentIds(std::move(ids), "Selected items");
}

}  // namespace murvel
