// The feed's cards. A FeedItemData stands for one record, or for one folded listening session (a
// MusicSessionItem, which is also an item of the action wheel) shown through the first play the feed met.
// Content areas keep their measurements and pictures in the card.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "gfx/Geometry.h"
#include "model/Dent.h"
#include "model/WheelActionItemBase.h"

namespace base {
class Calendar;
}

namespace gfx {
class Image;
}

namespace murvel {

// How the feed lays its cards out, valued as the feed's sub-menu numbers its entries: full cards ("simple"),
// a grid of squares, compressed rows ("list"), or detailed cards.
enum class FeedFlow : int { Clean = 0, Grid = 1, Compressed = 2, Detailed = 3 };

// The ground a card is painted on: ordinary cards alternate between two, a record the service made and a card
// inside an expanded music session have their own.
enum class FeedCardBackground : std::int64_t { Even = 0, Odd = 1, Synthetic = 2, InOpenSession = 3 };

class JSONVelloRetriever;

class MusicSessionItem : public WheelActionItemBase {
public:
    using Ptr = std::shared_ptr<MusicSessionItem>;
    using DentsHandler = std::function<void(std::vector<DentPtr> dents)>;
    using UrisHandler = std::function<void(std::optional<std::vector<std::string>> uris)>;
    // The session's plays and track URIs come from ScreenHooks::musicPlaysOf and musicTrackUrisOf.
    // Fetches one cover by digest: completion(bytes or nothing), on any thread.
    using CoverLoader =
        std::function<void(const std::string& digest, std::function<void(const std::optional<base::Data>&)>)>;

    // One "listenings" entry of the "querygroups" answer; nothing when "start", "stop", "count" or
    // "artists" is missing.
    static Ptr createFromDictionary(const base::Dictionary& entry);

    bool sessionProcessed = false;
    double start = 0;
    double stop = 0;
    std::int64_t count = 0;
    std::optional<std::vector<std::string>> imageDigests;
    std::vector<std::string> artists;
    std::optional<std::vector<std::string>> uris;

    std::string sessionId() const;  // "start+stop" of the whole seconds
    bool sessionEnclosesTimestamp(double seconds) const { return start <= seconds && seconds < stop; }
    std::string uniqueArtistList() const;
    DentFilterPtr dentFilter() const override;  // the session's period
    DentFilterPtr dentFilterPlusOne() const;    // the period after its first second
    std::shared_ptr<gfx::Image> titleIcon() const override;

    void getDentsWithCompletionHandler(DentsHandler handler) const;
    void getUrisWithCompletionHandler(UrisHandler handler);
    // The cover collage of the session's album covers at 250 x 250 points: completion on the main queue
    // when every cover arrived, failure (on the thread of the last answer) when any did not; neither when
    // the session names no covers.
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;
    void getImageCollageWithCompletionHandler(std::function<void(std::shared_ptr<gfx::Image>)> handler);

    static void setCoverLoader(CoverLoader loader);  // nullptr: the content store
};

class FeedItemData : public std::enable_shared_from_this<FeedItemData> {
public:
    using Ptr = std::shared_ptr<FeedItemData>;
    using Loaded = std::function<void(const Ptr& card, const DentPtr& dent)>;

    static constexpr double HeaderHeight = 70;
    static constexpr double InitialHtmlHeight = 200;

    // A record card as the data source makes it.
    static Ptr recordCard(const DentPtr& dent);
    // The same with the record's extended category and date, known already.
    static Ptr recordCard(DentPtr dent, std::string extendedCategory, double contentDate);
    // A session card shown through `dent`, the first play of the session the feed met.
    static Ptr sessionCard(const MusicSessionItem::Ptr& session, const DentPtr& dent, bool expanded);

    // Made here rather than in the class: a feed makes thousands of cards, and a constructor of our own
    // spares each of them a pass of zeros before its members are set.
    FeedItemData();
    ~FeedItemData();

    bool isPartOfOpenSession = false;
    std::string extendedCategory;
    FeedCardBackground backgroundType = FeedCardBackground::Even;
    // The card's pictures: `image` (a mail's or a page's rendered body, a cover) and sizes of a photo by key.
    // All cards share one budget of picture memory: the cards whose pictures were kept longest ago let them
    // go (a card makes them again when it is shown) and keep only their sizes, which the card's height
    // follows.
    std::shared_ptr<gfx::Image> image;
    std::map<std::string, std::shared_ptr<gfx::Image>> images;
    static constexpr std::size_t PictureBudget = 48u << 20;
    // Counts the pictures against the budget; called whenever `image` or `images` has been set.
    void picturesChanged();
    // The size of `image` (key "") or of images[key], also once the picture has been let go.
    std::optional<gfx::Size> pictureSize(const std::string& key = "") const;
    double contentDate = 0;  // seconds since 1970
    double cachedHtmlHeight = InitialHtmlHeight;
    double cachedTagWidth = 0;
    double cachedTagHeight = 10;
    DentPtr dent;
    MusicSessionItem::Ptr sessionItem;

    static const std::string& cellReuseId();
    std::string dataId() const;
    int contentYmd() const;  // year * 10000 + month * 100 + day in the current calendar
    double dynamicHeightForFlowType(FeedFlow flowType, double cellWidth);
    // Fetches the record again; `completion` runs on the main queue with the card and the new record
    // (the old record when the answer held none).
    void reloadDent(Loaded completion);

private:
    // A feed makes thousands of cards and reloads or pictures only a few: what those need is made on first
    // use.
    struct Reload {
        Loaded onLoaded;
        RequestSlot<JSONVelloRetriever> pending;
    };
    std::unique_ptr<Reload> reload_;
    std::unique_ptr<std::map<std::string, gfx::Size>> pictureSizes_;
    mutable int ymd_ = 0;  // contentYmd, once asked
};

// Day of a time in the current calendar (or in `calendar`) as year * 10000 + month * 100 + day.
int feedDayOf(double seconds);
int feedDayOf(double seconds, const base::Calendar& calendar);
// The day of `seconds` as above, with the instants [from, to) around it that fall in the same day (none when
// the zone's offset changes within the day, or far from now).
struct FeedDaySpan {
    int ymd = 0;
    double from = 0;
    double to = 0;
};
FeedDaySpan feedDaySpanOf(double seconds);
FeedDaySpan feedDaySpanOf(double seconds, const base::Calendar& calendar);

}  // namespace murvel
