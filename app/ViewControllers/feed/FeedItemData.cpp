/*
 * Holds the data behind feed cards: the record or music session, the day it belongs to, its
 * pictures and its height in each flow. Timestamps are turned into yyyymmdd numbers with plain
 * arithmetic for the usual range and with a calendar outside it. Cards that hold pictures are
 * listed in a cache used on the main queue, which lets go of pictures when memory limits are
 * passed but leaves their sizes known. Sessions gather their covers from several answers into one
 * collage, and a card can fetch its record again.
 */
#include "ViewControllers/feed/FeedItemData.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "Vello/AnswerDelivery.h"
#include "Vello/ContentManager.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "base/BlockAllocator.h"
#include "base/Calendar.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Log.h"
#include "base/LruCache.h"
#include "base/SharedSelf.h"
#include "base/ThreadChecks.h"
#include "gfx/Image.h"
#include "gfx/ImageBudget.h"
#include "gfx/ImageCache.h"
#include "model/BackendCommands.h"
#include "model/DentFilter.h"
#include "services/PhotoCollageRenderer.h"

namespace murvel {

namespace {

// Guards the function that coverLoader returns; take it for each read or write of the loader.
std::mutex loadersLock;
MusicSessionItem::CoverLoader& coverLoader() {
    static MusicSessionItem::CoverLoader loader;
    return loader;
}

const base::Calendar& feedCalendar() {
    static const base::Calendar calendar;
    return calendar;
}

// Gives nothing both for a missing key and for a value that is not a number, so callers need only
// one check.
std::optional<std::int64_t> integer(const base::Dictionary& entry, std::string_view key) {
    const base::Value* value = entry.find(key);
    if (!value || !value->isNumber()) return std::nullopt;
    return value->intValue();
}

// From 1600 to 9999 a day is the local time's whole days since 1970 read as a Gregorian date.
bool inGregorianDayRange(double seconds) {
    constexpr double from1600 = -11676096000.0, to10000 = 253402300800.0;
    // The upper bound is left out: the first second of the year 10000 already goes to the
    // calendar.
    return seconds >= from1600 && seconds < to10000;
}

}  // namespace

int feedDayOf(double seconds) {
    return feedDayOf(seconds, feedCalendar());
}

int feedDayOf(double seconds, const base::Calendar& calendar) {
    // In the Gregorian range the zone answers its offset from the stretch between its transitions, without a
    // calendar. Other instants ask the calendar, which knows the Julian days before the Gregorian reform.
    if (inGregorianDayRange(seconds)) {
        // The offset is added before dividing, so days break at local midnight. Rounding down
        // matters before 1970: one second before the epoch in GMT is day -1, 31 December 1969,
        // where cutting off the fraction would give day 0.
        const double local = seconds + calendar.timeZone().secondsFromGMT(base::Date(seconds));
        const auto sinceEpoch = static_cast<std::int64_t>(std::floor(local / 86400.0));
        // Records come in time order: most share the day of the one before.
        struct Day {
            std::int64_t sinceEpoch = 0;
            int ymd = 0;
        };
        // Each thread keeps its own last day, so no lock is needed. The key is already a local day
        // number, so calendars with different zones can share it. A ymd of 0 marks it as empty.
        thread_local Day last;
        if (last.ymd != 0 && last.sinceEpoch == sinceEpoch) return last.ymd;
        // Days to a date in the Gregorian calendar, in 400-year eras that start on 1 March.
        const std::int64_t days = sinceEpoch + 719468;
        // Integer division cuts towards zero; the subtraction makes it round down for negative day
        // counts.
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const std::int64_t dayOfEra = days - era * 146097;
        // The corrections take out leap days so that dividing by 365 gives whole years. For 29
        // February 2024 the day since 1970 is 19782, days is 739250, era 5 and dayOfEra 8765,
        // which gives yearOfEra 23 and dayOfYear 365.
        const std::int64_t yearOfEra =
            (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 for March
        // With months counted from March, the leap day comes last in the year and month lengths
        // follow one formula. In the example shiftedMonth is 11, so the day is 365 - 337 + 1 = 29
        // and the month is 2.
        const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
        const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
        // January and February close a year that began in March, so they belong to the next
        // calendar year: 23 + 2000 + 1 = 2024, and the result is 20240229.
        const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        last = {sinceEpoch, static_cast<int>(year * 10000 + month * 100 + day)};
        return last.ymd;
    }
    auto c = calendar.components(base::Date(seconds));
    // A component the calendar leaves out counts as 0.
    return c.year.value_or(0) * 10000 + c.month.value_or(0) * 100 + c.day.value_or(0);
}

FeedDaySpan feedDaySpanOf(double seconds) {
    return feedDaySpanOf(seconds, feedCalendar());
}

// Gives the day of an instant and the stretch of time around it that shares that day, so a caller
// can place nearby times without working out the day again. When the full day can't be given
// simply, from and to both stay at the instant itself.
FeedDaySpan feedDaySpanOf(double seconds, const base::Calendar& calendar) {
    FeedDaySpan span{feedDayOf(seconds, calendar), seconds, seconds};
    if (!inGregorianDayRange(seconds)) return span;
    const auto& zone = calendar.timeZone();
    const int offset = zone.secondsFromGMT(base::Date(seconds));
    // Local midnight, turned back into absolute time. With an offset of 3600, the instant 100000
    // is local 103600, in day 1, so the span runs from 82800 to 169200.
    const double from = std::floor((seconds + offset) / 86400.0) * 86400.0 - offset;
    // Transitions fall on whole seconds.
    if (zone.secondsFromGMT(base::Date(from)) != offset ||
        zone.secondsFromGMT(base::Date(from + 86399)) != offset)
        return span;
    // Reached only when the offset is the same at the first and last second of the day. A day on
    // which the clocks change is not 86400 seconds long, so these bounds would be wrong for it.
    span.from = from;
    span.to = from + 86400;
    return span;
}

// --- MusicSessionItem ---

MusicSessionItem::Ptr MusicSessionItem::createFromDictionary(const base::Dictionary& entry) {
    // These four fields are required, and the lack of one rejects the whole session. Covers are
    // optional.
    auto start = integer(entry, "start");
    auto stop = integer(entry, "stop");
    auto count = integer(entry, "count");
    auto artists = entry.getArray("artists");
    if (!start || !stop || !count || !artists) {
        base::Log::warning("WARNING: MusicSessionItem received bad data, rejecting.");
        return nullptr;
    }
    auto item = std::make_shared<MusicSessionItem>();
    item->start = static_cast<double>(*start);
    item->stop = static_cast<double>(*stop);
    item->count = *count;
    for (const auto& artist : *artists) {
        // Entries that are not text are skipped without rejecting the session.
        if (const auto* text = artist.getString()) item->artists.emplace_back(std::string(*text));
    }
    if (auto digests = entry.getArray("imageDigests")) {
        std::vector<std::string> list;
        for (const auto& digest : *digests) {
            if (const auto* text = digest.getString()) list.emplace_back(std::string(*text));
        }
        item->imageDigests = std::move(list);
    }
    return item;
}

// Times are cut to whole numbers: a session from 100 to 200 has the id "100+200".
// FeedItemData::dataId uses it for session cards.
std::string MusicSessionItem::sessionId() const {
    return std::to_string(static_cast<long>(start)) + "+" + std::to_string(static_cast<long>(stop));
}

// Joins the artists in their stored order. It does not look for repeats, so the list has to be
// free of them beforehand.
std::string MusicSessionItem::uniqueArtistList() const {
    std::string list;
    for (const auto& artist : artists) {
        if (!list.empty()) list += ", ";
        list += artist;
    }
    return list;
}

DentFilterPtr MusicSessionItem::dentFilter() const {
    return DentFilter::withPeriodFrom(start, stop);
}

// The same period with its start moved on by one: 100 to 200 becomes 101 to 200.
DentFilterPtr MusicSessionItem::dentFilterPlusOne() const {
    return DentFilter::withPeriodFrom(start + 1, stop);
}

std::shared_ptr<gfx::Image> MusicSessionItem::titleIcon() const {
    return gfx::Image::imageNamed("topics_music_icon");
}

// Applies to later image requests; one already under way works with its own copy of the loader.
void MusicSessionItem::setCoverLoader(CoverLoader loader) {
    std::lock_guard lock(loadersLock);
    coverLoader() = std::move(loader);
}

void MusicSessionItem::getDentsWithCompletionHandler(DentsHandler handler) const {
    ScreenHooks::installed().musicPlaysOf(dentFilter(), std::move(handler));
}

// Calls the handler before returning when the uris are known, otherwise when the answer comes. An
// answer with nothing leaves uris unset, so the next call asks again.
void MusicSessionItem::getUrisWithCompletionHandler(UrisHandler handler) {
    if (uris) {
        if (handler) handler(uris);
        return;
    }
    auto weak = base::weakSelf(this);
    ScreenHooks::installed().musicTrackUrisOf(
        dentFilter(), [weak, handler = std::move(handler)](std::optional<std::vector<std::string>> found) {
            // Only the storing depends on the session still existing; the handler is told either
            // way.
            if (auto self = weak.lock()) self->uris = found;
            if (handler) handler(std::move(found));
        });
}

// Loads the covers separately and ends with one callback after the last answer. A session without
// digests returns at once and calls neither callback.
void MusicSessionItem::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    if (!imageDigests || imageDigests->empty()) return;
    // Shared by the loader callbacks, which may run on different threads, and freed along with the
    // last of them.
    struct Gathering {
        std::mutex lock;
        std::vector<std::shared_ptr<gfx::Image>> images;
        std::size_t failures = 0;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->images.reserve(4);
    auto self = base::strongSelf(this);
    const std::size_t total = imageDigests->size();
    CoverLoader loader;
    {
        // The loader is copied under the lock but called outside it, so a slow loader, or one that
        // calls setCoverLoader, can't block on this lock.
        std::lock_guard lock(loadersLock);
        loader = coverLoader();
    }
    if (!loader) {
        loader = [](const std::string& digest, std::function<void(const std::optional<base::Data>&)> done) {
            ContentManager::manager().requestContentWithDigest(digest, std::move(done));
        };
    }
    for (const auto& digest : *imageDigests) {
        loader(digest, [gathering, self, total, completion, failure](const std::optional<base::Data>& data) {
            std::shared_ptr<gfx::Image> picture = data ? gfx::Image::decode(*data) : nullptr;
            std::vector<std::shared_ptr<gfx::Image>> images;
            std::size_t failures = 0;
            {
                std::lock_guard lock(gathering->lock);
                if (picture) {
                    gathering->images.push_back(std::move(picture));
                } else {
                    ++gathering->failures;
                    base::Log::warning("WARNING: Failed to load image");
                }
                // Only the answer that completes the count goes on, so one callback follows. Of 3
                // digests, 2 images and 1 failure make 3 and end the wait. Images are kept in the
                // order they arrive, not in the order of the digests.
                if (gathering->images.size() + gathering->failures != total) return;
                images = gathering->images;
                failures = gathering->failures;
            }
            // One missing cover is enough to give up the collage. Completion runs on the main
            // queue, but failure runs on whatever thread brought the last answer.
            if (failures == 0) {
                base::DispatchQueue::main()->async([images = std::move(images), self, completion] {
                    auto collage = PhotoCollageRenderer::renderPhotoCollageOfImages(images, {250, 250});
                    if (completion) completion(collage, self);
                });
            } else if (failure) {
                failure(self);
            }
        });
    }
}

// A failure is swallowed here, so the handler hears only of a finished collage.
void MusicSessionItem::getImageCollageWithCompletionHandler(
    std::function<void(std::shared_ptr<gfx::Image>)> handler) {
    requestImageWithCompletion(
        [handler = std::move(handler)](std::shared_ptr<gfx::Image> image, WheelActionItemPtr) {
            if (handler) handler(std::move(image));
        },
        [](WheelActionItemPtr) {});
}

// --- FeedItemData ---

namespace {

// The cards holding pictures, by the memory their pictures take (main thread only, like the cards' views),
// within the process's budget of pictures too.
class CardsWithPictures : public base::LruCache<const FeedItemData*, std::weak_ptr<FeedItemData>>,
                          private gfx::ImageBudget::Member {
public:
    // Two limits apply: this cache's own budget, and the shared one that it joins here.
    CardsWithPictures() : LruCache(FeedItemData::PictureBudget) {
        gfx::ImageBudget::shared().join(*this, "card pictures");
    }

    // A card's pictures go with it from the cache.
    static void letGo(const FeedItemData*, std::weak_ptr<FeedItemData>& gone) {
        // Drops the pictures but not pictureSizes_, so pictureSize can still answer and a layout
        // need not change when the pictures are gone.
        if (auto card = gone.lock()) {
            card->image.reset();
            card->images.clear();
        }
    }

private:
    std::size_t heldBytes() override { return used(); }
    std::optional<std::uint64_t> oldestUse() override { return LruCache::oldestUse(); }
    void dropOldest() override { LruCache::dropOldest(letGo); }
};

CardsWithPictures& cardsWithPictures() {
    MURVEL_CHECK_MAIN_QUEUE("The cards' picture budget");
    // Never deleted, so cards destroyed while the process is ending can still take themselves out
    // of it.
    static auto* cards = new CardsWithPictures();
    return *cards;
}

}  // namespace

FeedItemData::FeedItemData() = default;

FeedItemData::~FeedItemData() {
    // The cache is keyed by address, and a later card may be given the same one, so the entry must
    // not outlive its card.
    cardsWithPictures().erase(this);
}

// Call after each change to image or images. It notes the sizes, where the empty key stands for
// the main image, and adds up the bytes for the cache. Sizes noted earlier stay, even for pictures
// that are gone.
void FeedItemData::picturesChanged() {
    std::size_t bytes = 0;
    if (!pictureSizes_ && (image || !images.empty()))
        pictureSizes_ = std::make_unique<std::map<std::string, gfx::Size>>();
    if (image) {
        (*pictureSizes_)[""] = image->size();
        bytes += gfx::ImageCache::bytesOf(*image);
    }
    for (const auto& [key, picture] : images) {
        if (!picture) continue;
        (*pictureSizes_)[key] = picture->size();
        bytes += gfx::ImageCache::bytesOf(*picture);
    }
    auto& cards = cardsWithPictures();
    if (bytes == 0) {
        cards.erase(this);
        return;
    }
    // Either of these two steps can let go of the pictures of cards that were used longer ago,
    // first for this cache's limit and then for the shared one.
    cards.put(this, base::weakSelf(this), bytes, CardsWithPictures::letGo);
    gfx::ImageBudget::shared().keepWithin();
}

// Prefers the picture now held, then the size noted when one was last counted. Gives nothing for a
// key whose picture has never been counted.
std::optional<gfx::Size> FeedItemData::pictureSize(const std::string& key) const {
    const std::shared_ptr<gfx::Image>* picture = &image;
    if (!key.empty()) {
        auto found = images.find(key);
        picture = found == images.end() ? nullptr : &found->second;
    }
    if (picture && *picture) return (*picture)->size();
    if (!pictureSizes_) return std::nullopt;
    auto kept = pictureSizes_->find(key);
    if (kept == pictureSizes_->end()) return std::nullopt;
    return kept->second;
}

FeedItemData::Ptr FeedItemData::recordCard(const DentPtr& dent) {
    // Without a record the card still exists, with no category and a date of 0.
    if (!dent) return recordCard(dent, std::string(), 0);
    auto fields = dent->feedFields();
    return recordCard(dent, std::move(fields.extendedCategory), fields.timestamp.value_or(0));
}

FeedItemData::Ptr FeedItemData::recordCard(DentPtr dent, std::string extendedCategory, double contentDate) {
    // A feed makes its cards by the page and keeps thousands: they share blocks of memory.
    thread_local base::BlockPool pool;
    auto card = std::allocate_shared<FeedItemData>(base::BlockAllocator<FeedItemData>(pool));
    card->dent = std::move(dent);
    card->extendedCategory = std::move(extendedCategory);
    card->contentDate = contentDate;
    return card;
}

FeedItemData::Ptr FeedItemData::sessionCard(const MusicSessionItem::Ptr& session, const DentPtr& dent,
                                            bool expanded) {
    // The card's date comes from the record, not from the session's start.
    auto card = recordCard(dent, "musicSession", dent ? dent->timestamp().value_or(0) : 0);
    card->sessionItem = session;
    card->isPartOfOpenSession = expanded;
    return card;
}

const std::string& FeedItemData::cellReuseId() {
    static const std::string id = "FeedRegularCell";
    return id;
}

std::string FeedItemData::dataId() const {
    // A session card is known by its session, even though it also carries a record.
    if (sessionItem) return sessionItem->sessionId();
    if (!dent) return {};
    base::Value id = dent->dentId();
    if (const auto* text = id.getString()) return std::string(*text);
    return std::to_string(id.intValue());
}

int FeedItemData::contentYmd() const {
    // Worked out once, with 0 meaning not yet. Setting contentDate after the first call does not
    // change the day.
    if (ymd_ == 0) ymd_ = feedDayOf(contentDate);
    return ymd_;
}

// For content 100, Clean gives 115 plus the header and Detailed gives 100 plus header and footer.
// The other flows show the header alone.
double FeedItemData::dynamicHeightForFlowType(FeedFlow flowType, double cellWidth) {
    auto self = shared_from_this();
    double content = FeedContentAreaView::heightForData(self, flowType, cellWidth);
    switch (flowType) {
        case FeedFlow::Clean:
            return content + HeaderHeight + 15;
        case FeedFlow::Detailed:
            return content + HeaderHeight +
                   FeedRegularCell::footerHeightForData(self, FeedFlow::Detailed, cellWidth);
        default:
            return HeaderHeight;
    }
}

// Fetches the card's record again by its id. A new call replaces the waiting completion, so the
// earlier one is not called.
void FeedItemData::reloadDent(Loaded completion) {
    if (!reload_) reload_ = std::make_unique<Reload>();
    reload_->onLoaded = std::move(completion);
    reload_->pending.reset();
    if (!dent) return;
    base::Array ids;
    ids.push_back(dent->dentId());
    auto request = BackendCommands::queryDent(DentFilter::withDentIds(std::move(ids), "Dent"));
    if (!request) {
        // No filter could be written: the record stays as it is.
        base::DispatchQueue::main()->async([self = shared_from_this()] {
            // Runs later on the main queue, so the caller never gets the completion before
            // reloadDent returns. The completion is taken out before the call, so it runs once and
            // may start another reload itself.
            if (auto done = std::exchange(self->reload_->onLoaded, nullptr)) done(self, self->dent);
        });
        return;
    }
    // A reload cancels the one before; whatever answer arrives ends the wait.
    reload_->pending.observation =
        deliverOnMain(request, shared_from_this(), anyAnswer, parseOff(&JSONVelloRetriever::response),
                      [](FeedItemData& item, const std::optional<base::Value>& answer) {
                          auto self = item.shared_from_this();
                          // Cleared before the completion runs; clearing it afterwards would
                          // cancel a reload that the completion had just started.
                          self->reload_->pending.reset();
                          const base::Array* list = answer ? answer->getArray() : nullptr;
                          // With a failed or empty answer the old record stays, and the completion
                          // still gets it.
                          if (list && !list->empty()) {
                              if (const auto* record = (*list)[0].getDictionary())
                                  self->dent = Dent::withAnswerObject(*record);
                          }
                          if (auto done = std::exchange(self->reload_->onLoaded, nullptr))
                              done(self, self->dent);
                      });
    reload_->pending.request = request;
    // Fetching comes last, when the observer is in place and the request is stored where a later
    // reload can cancel it.
    request->fetch();
}

}  // namespace murvel
