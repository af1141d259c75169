// The feed's cards, data source and content-area map: the narrowed query, dedup, sessions, day sections,
// paging, and the session item.
#include <gtest/gtest.h>

#include <cfloat>

#include "../StandInHooks.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "base/Calendar.h"
#include "base/Json.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "model/DentFilter.h"
#include "services/Base64Helper.h"
#include "support/ManualClockFixture.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/Screen.h"

namespace murvel {
namespace {

std::string jsonOf(const DentFilterPtr& filter) {
    return *base::Json::write(base::Value(*filter->filter()));
}

double localTime(int year, int month, int day, int hour, int minute) {
    base::DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute, c.second = 0;
    return base::Calendar().date(c)->timeIntervalSince1970();
}

struct RecordSpec {
    int id;
    double date;
    std::string category = "note";
    std::string digest = {};
    std::optional<std::string> hash = std::nullopt;
};

DentPtr record(const RecordSpec& s) {
    base::Dictionary d{{"dentId", static_cast<std::int64_t>(s.id)},
                       {"date", s.date},
                       {"category", s.category},
                       {"title", "Record " + std::to_string(s.id)}};
    if (!s.digest.empty()) d.set("digest", s.digest);
    if (s.hash) d.set("perceptualHash", *s.hash);
    return Dent::withDictionary(d);
}

// Eight bytes as URL-safe base64.
std::string hashText(std::uint64_t h) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string bytes;
    for (int b = 7; b >= 0; --b) bytes += static_cast<char>((h >> (b * 8)) & 0xFF);
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) out += alphabet[(acc >> (bits -= 6)) & 63];
    }
    if (bits) out += alphabet[(acc << (6 - bits)) & 63];
    return out;
}

MusicSessionItem::Ptr session(std::int64_t start, std::int64_t stop, std::int64_t count = 3) {
    return MusicSessionItem::createFromDictionary(
        base::Dictionary{{"start", start},
                         {"stop", stop},
                         {"count", count},
                         {"artists", base::Array{base::Value("A"), base::Value("B")}}});
}

class FeedDataTest : public support::ManualClockFixture {
protected:
    // A data source that never reaches the network: the sessions and pages are handed in.
    std::shared_ptr<CollectionDataSource> source(DentFilterPtr filter = nullptr) {
        auto s = std::make_shared<CollectionDataSource>();
        s->requestMorePage = [this] {
            ++moreRequests;
            return moreAnswer;
        };
        s->loadDataWithFilter(filter);  // its requests have no endpoint and fail quietly
        runUntilIdle();
        return s;
    }
    std::vector<std::string> ids(const CollectionDataSource& s) {
        std::vector<std::string> out;
        for (const auto& card : *s.dataItems()) out.push_back(card->dataId());
        return out;
    }
    int moreRequests = 0;
    bool moreAnswer = true;
};

TEST_F(FeedDataTest, NarrowedFilterJson) {
    const std::string lowest = "-3.4028234663852886e+38";
    // Without a filter or sessions: everything up to now, and the not of an empty or with the music category.
    auto plain = CollectionDataSource::narrowedFilter(nullptr, {}, 1000);
    EXPECT_EQ(
        jsonOf(plain),
        R"({"operation":"and","conjuncts":[{"operation":"inPeriod","from":)" + lowest +
            R"(,"to":1000},{"operation":"not","operand":{"operation":"and","conjuncts":[{"operation":"or","disjuncts":[]},{"operation":"inCategories","categories":["music"]}]}}]})");

    // A filter with a period of its own (alone or as the one period conjunct) gets no period up to now;
    // a folded session hides its plays after the first second, an expanded one hides nothing.
    auto period = DentFilter::withPeriodFrom(10, 20);
    auto andPeriod = DentFilter::withConjunctFilters(
        {DentFilter::withCategories({"image"}), DentFilter::withPeriodFrom(10, 20)});
    for (const auto& f : {period, andPeriod}) {
        auto json = jsonOf(CollectionDataSource::narrowedFilter(f, {}, 1000));
        EXPECT_EQ(json.find(lowest), std::string::npos) << json;
        EXPECT_EQ(json.rfind(R"({"operation":"and","conjuncts":[)" + jsonOf(f) + ",", 0), 0u) << json;
    }
    auto expanded = period->copy();
    expanded->addExpandedMusicSession("300+400");
    auto json =
        jsonOf(CollectionDataSource::narrowedFilter(expanded, {session(100, 200), session(300, 400)}, 1000));
    EXPECT_NE(json.find(R"({"operation":"or","disjuncts":[{"operation":"inPeriod","from":101,"to":200}]})"),
              std::string::npos)
        << json;
}

TEST_F(FeedDataTest, DuplicatesByDigestAndLookAlikePhotos) {
    auto s = source();
    std::uint64_t h = 0x0123456789abcdefULL;
    s->pageArrived({record({1, 100, "note", "d1"}), record({2, 101, "note", "d2"}),
                    record({3, 102, "image", "", hashText(h)}),
                    record({4, 103, "image", "", hashText(h ^ 0xF)}),     // 4 bits apart: dropped
                    record({5, 104, "image", "", hashText(h ^ 0x1F00)}),  // 5 bits apart: shown
                    record({6, 105, "image", "", std::string()}),         // an empty hash is no hash
                    record({7, 106, "image", "", std::string()}),
                    record({8, 107, "image", "", std::string("not base64!")})},
                   0);
    EXPECT_EQ(ids(*s), (std::vector<std::string>{"1", "2", "3", "5", "6", "7", "8"}));
    // The same digest on a later page is a duplicate too.
    s->pageArrived({record({9, 108, "note", "d1"}), record({10, 109, "note", "d3"})}, 8);
    EXPECT_EQ(ids(*s).back(), "10");
    EXPECT_EQ(ids(*s).size(), 8u);
    // Bits apart in four different 13-bit blocks (the fifth agrees), a hash that shares one block with an
    // earlier far one, and nine-byte hashes (compared among themselves only).
    std::uint64_t spread = h ^ (1ULL | 1ULL << 13 | 1ULL << 26 | 1ULL << 39);
    std::uint64_t sharesBlock = (h & 0x1FFF) | 0x5555555555554000ULL;
    s->pageArrived({record({11, 110, "image", "", hashText(spread)}),
                    record({12, 111, "image", "", hashText(sharesBlock)}),
                    record({13, 112, "image", "", hashText(sharesBlock ^ 0x3)}),
                    record({14, 113, "image", "", std::string("AAAAAAAAAAAA")}),
                    record({15, 114, "image", "", std::string("AAAAAAAAAAAB")})},
                   10);
    EXPECT_EQ(ids(*s).back(), "14");
    EXPECT_EQ(ids(*s).size(), 10u);
    // A new load forgets what the last one showed.
    s->loadDataWithFilter(nullptr);
    runUntilIdle();
    s->pageArrived({record({1, 100, "note", "d1"}), record({4, 103, "image", "", hashText(h ^ 0xF)}),
                    record({13, 112, "image", "", hashText(sharesBlock ^ 0x3)})},
                   0);
    EXPECT_EQ(ids(*s), (std::vector<std::string>{"1", "4", "13"}));
}

// Hundreds of photos, so that the chains of hash blocks are rebuilt as they grow: each one's look-alikes are
// still found on later pages, and photos just far enough apart still shown.
TEST_F(FeedDataTest, LookAlikePhotosThroughManyHashes) {
    auto s = source();
    std::uint64_t seed = 99;
    std::vector<std::uint64_t> hashes;
    std::vector<DentPtr> page;
    for (int i = 0; i < 600; ++i) {
        hashes.push_back(seed = seed * 6364136223846793005ULL + 1442695040888963407ULL);
        page.push_back(record({i, 1000.0 - i, "image", "", hashText(hashes.back())}));
    }
    s->pageArrived(page, 0);
    ASSERT_EQ(s->dataItems()->size(), 600u);
    page.clear();
    for (int i = 0; i < 600; ++i) {
        // Four bits apart, spread over the blocks, or five bits apart in one block.
        int shift = i % 52;
        std::uint64_t near =
            hashes[i] ^ (1ULL << shift | 1ULL << (shift + 4) | 1ULL << (shift + 8) | 1ULL << (shift + 12));
        std::uint64_t far = hashes[i] ^ (0x1FULL << (i % 59));
        page.push_back(record({1000 + i, 500.0 - i, "image", "", hashText(near)}));
        page.push_back(record({2000 + i, 500.0 - i, "image", "", hashText(far)}));
    }
    s->pageArrived(page, 600);
    ASSERT_EQ(s->dataItems()->size(), 1200u);
    for (std::size_t i = 600; i < 1200; ++i)
        EXPECT_EQ((*s->dataItems())[i]->dataId(), std::to_string(2000 + i - 600));
}

// The texts fill several of the set's blocks, and one is longer than a block.
TEST(FeedDigestSet, KeepsEveryTextThroughGrowth) {
    DigestSet set;
    const std::string padding(40, 'x');
    const std::string huge(200000, 'h');
    for (int i = 0; i < 3000; ++i) {
        EXPECT_TRUE(set.insert("digest" + std::to_string(i) + padding));
        if (i == 1000) {
            EXPECT_TRUE(set.insert(huge));
        }
    }
    for (int i = 0; i < 3000; ++i) EXPECT_FALSE(set.insert("digest" + std::to_string(i) + padding));
    EXPECT_FALSE(set.insert(huge));
    EXPECT_TRUE(set.contains("digest0" + padding));
    EXPECT_TRUE(set.contains("digest2999" + padding));
    EXPECT_FALSE(set.contains("digest" + padding));
    EXPECT_FALSE(set.contains(huge.substr(1)));
    EXPECT_EQ(set.size(), 3001u);
    set.clear();
    EXPECT_TRUE(set.insert("digest0"));
    set.reserve(5000);  // moves what it holds into the larger table
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(set.insert("digest" + std::to_string(i)), i != 0);
    EXPECT_EQ(set.size(), 3000u);
}

// Texts are hashed by words, the last one read where the text ends: texts that are each other's beginnings,
// or differ in one byte anywhere, or only past a zero byte, are all different.
TEST(FeedDigestSet, TellsNearTextsApart) {
    DigestSet set;
    const std::string base = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
    std::vector<std::string> texts;
    for (std::size_t size = 0; size <= base.size(); ++size) {
        texts.push_back(base.substr(0, size));
        for (std::size_t at = 0; at < size; ++at) {
            std::string changed = base.substr(0, size);
            changed[at] = '#';
            texts.push_back(changed);
        }
    }
    texts.push_back(std::string("ab\0", 3));
    texts.push_back(std::string("ab\0\0", 4));
    for (const auto& text : texts) EXPECT_TRUE(set.insert(text)) << text;
    for (const auto& text : texts) EXPECT_FALSE(set.insert(text)) << text;
    for (const auto& text : texts) EXPECT_TRUE(set.contains(text)) << text;
    EXPECT_FALSE(set.contains(std::string("ab\0\0\0", 5)));
    EXPECT_EQ(set.size(), texts.size());
}

TEST_F(FeedDataTest, DaySectionsAndBackgrounds) {
    auto s = source();
    double lateEvening = localTime(2024, 3, 9, 23, 59), nextMorning = localTime(2024, 3, 10, 0, 1);
    s->pageArrived({record({1, lateEvening - 60}), record({2, lateEvening}), record({3, nextMorning}),
                    record({4, nextMorning + 5, "synthetic"}), record({5, nextMorning + 10})},
                   0);
    ASSERT_EQ(s->sectionCount(), 2u);
    EXPECT_EQ(s->sectionItems(0).size(), 2u);
    EXPECT_EQ(s->sectionItems(1).size(), 3u);
    std::vector<std::int64_t> backgrounds;
    for (const auto& card : *s->dataItems())
        backgrounds.push_back(static_cast<std::int64_t>(card->backgroundType));
    EXPECT_EQ(backgrounds, (std::vector<std::int64_t>{0, 1, 0, 2, 1}));  // alternation runs across days

    auto collection =
        views::CollectionView::create({0, 0, 390, 844}, std::make_shared<views::CollectionViewFlowLayout>());
    auto& view = *collection;
    EXPECT_EQ(s->numberOfItemsInSection(view, 0), 2);
    EXPECT_EQ(s->numberOfItemsInSection(view, 1), 4);  // plus the load indicator
    EXPECT_EQ(s->dataItemForIndexPath({1, 3}), nullptr);
    EXPECT_EQ(s->itemCountFromIndexPathToEnd({0, 1}), 4);

    auto empty = source();
    empty->pageArrived({}, 0);
    EXPECT_EQ(empty->numberOfSectionsInCollectionView(view), 0);
}

// Cards are grouped by the day of the zone's offset without a calendar: the day agrees with the calendar's at
// every time of day over years of transitions, a day skipped (Apia, December 2011), days that began at
// midnight's transition (Sao Paulo), and far from now, where the calendar answers itself. So do the stretches
// of instants of one day that the feed's sections skip the reckoning for.
TEST(FeedDays, AgreeWithTheCalendar) {
    for (const char* name :
         {"Europe/Stockholm", "America/Sao_Paulo", "Pacific/Apia", "Asia/Kolkata", "GMT-03:30"}) {
        auto zone = base::TimeZone::named(name);
        ASSERT_TRUE(zone) << name;
        const base::Calendar calendar(*zone, base::Locale("en_US"));
        auto calendarDay = [&](double t) {
            auto c = calendar.components(base::Date(t));
            return *c.year * 10000 + *c.month * 100 + *c.day;
        };
        std::vector<double> instants = {0, -1, -11676096000.0, -11676096001.0, -2e10, 253402300799.0, 3e11};
        for (double t = 1199145600; t < 1609459200; t += 86400 + 2237) instants.push_back(t);  // 2008 to 2020
        std::size_t spans = 0;
        for (double t : instants) {
            ASSERT_EQ(feedDayOf(t, calendar), calendarDay(t)) << name << " at " << t;
            // A stretch of the same day around t: its ends are in it (the day may go on past them, where a
            // transition turns the clock back at midnight).
            auto span = feedDaySpanOf(t, calendar);
            ASSERT_EQ(span.ymd, calendarDay(t)) << name << " at " << t;
            if (span.from == span.to) continue;
            ++spans;
            ASSERT_TRUE(span.from <= t && t < span.to) << name << " at " << t;
            EXPECT_EQ(calendarDay(span.from), span.ymd) << name << " at " << t;
            EXPECT_EQ(calendarDay(span.to - 1), span.ymd) << name << " at " << t;
        }
        EXPECT_GT(spans, instants.size() / 2) << name;
    }
}

TEST_F(FeedDataTest, FoldedAndExpandedSessions) {
    double t = localTime(2024, 3, 9, 12, 0);
    auto start = static_cast<std::int64_t>(t);
    auto answer = base::Json::parse(R"([{"start":)" + std::to_string(start) + R"(,"stop":)" +
                                    std::to_string(start + 600) +
                                    R"(,"count":3,"artists":["A"]},{"start":1,"stop":2}])");
    auto plays = [&] {
        return std::vector<DentPtr>{record({1, t, "music"}), record({2, t + 200, "music"}),
                                    record({3, t + 400, "music"}), record({4, t + 700, "note"})};
    };

    auto folded = source();
    folded->sessionsArrived(answer);  // the entry without "count" and "artists" is skipped
    ASSERT_EQ(folded->sessionData().size(), 1u);
    folded->pageArrived(plays(), 0);
    EXPECT_EQ(ids(*folded),
              (std::vector<std::string>{std::to_string(start) + "+" + std::to_string(start + 600), "4"}));
    EXPECT_EQ(folded->dataItems()->front()->extendedCategory, "musicSession");
    EXPECT_FALSE(folded->dataItems()->front()->isPartOfOpenSession);

    auto filter = DentFilter::emptyFilter();
    filter->addExpandedMusicSession(std::to_string(start) + "+" + std::to_string(start + 600));
    auto open = source(filter);
    open->sessionsArrived(answer);
    open->pageArrived(plays(), 0);
    ASSERT_EQ(open->dataItems()->size(), 5u);
    std::vector<std::int64_t> backgrounds;
    for (const auto& card : *open->dataItems())
        backgrounds.push_back(static_cast<std::int64_t>(card->backgroundType));
    EXPECT_EQ(backgrounds, (std::vector<std::int64_t>{3, 3, 3, 3, 0}));
    EXPECT_EQ(open->dataItems()->at(1)->dataId(), "1");

    // The session card adds a card but no record: the next page (offset 4) is still taken.
    EXPECT_EQ(open->recordsConsumed(), 4u);
    open->pageArrived({record({5, t + 800})}, 4);
    EXPECT_EQ(open->dataItems()->size(), 6u);
    // A page fetched again below the records taken is ignored.
    open->pageArrived({record({9, t + 900})}, 0);
    EXPECT_EQ(open->dataItems()->size(), 6u);
}

TEST_F(FeedDataTest, NextPageWhile36OrFewerCardsRemain) {
    auto s = source();
    std::vector<DentPtr> page;
    double t = localTime(2024, 3, 9, 12, 0);
    for (int i = 0; i < 100; ++i) page.push_back(record({i, t - i}));
    s->pageArrived(page, 0);
    ASSERT_EQ(s->sectionCount(), 1u);
    s->considerNextPage({0, 63});
    EXPECT_EQ(moreRequests, 0);
    s->considerNextPage({0, 64});
    EXPECT_EQ(moreRequests, 1);
    EXPECT_TRUE(s->prefetchInProgress());
    s->considerNextPage({0, 90});  // one request at a time
    EXPECT_EQ(moreRequests, 1);
}

TEST_F(FeedDataTest, PhotoPagerPagesAndCounts) {
    auto s = source();
    std::vector<DentPtr> page;
    for (int i = 0; i < 5; ++i) page.push_back(record({i, 1000.0 - i, "image"}));
    page.push_back(record({9, 900, "note"}));
    s->pageArrived(page, 0);
    EXPECT_EQ(s->loadedNumberOfPhotos(), 5);
    EXPECT_EQ(s->titleForIndex(1), "Record 1");
    EXPECT_EQ(s->titleForIndex(5), std::nullopt);
    s->photoForIndex(1, nullptr);
    EXPECT_EQ(moreRequests, 0);
    moreAnswer = false;
    s->photoForIndex(2, nullptr);  // the third-last photo
    EXPECT_EQ(moreRequests, 1);
    EXPECT_EQ(s->actualNumberOfPhotos(), 5);
}

TEST_F(FeedDataTest, SelectionAndItsRecords) {
    test::HooksInPlace<ScreenHooks> restored(ScreenHooks::installed());
    auto s = source();
    double t = localTime(2024, 3, 9, 12, 0);
    auto answer = base::Json::parse(R"([{"start":)" + std::to_string(static_cast<std::int64_t>(t)) +
                                    R"(,"stop":)" + std::to_string(static_cast<std::int64_t>(t) + 600) +
                                    R"(,"count":2,"artists":["A"]}])");
    s->sessionsArrived(answer);
    s->pageArrived({record({1, t, "music"}), record({2, t + 900})}, 0);
    s->multiSelectActivation(true);
    for (const auto& card : *s->dataItems()) s->setCardSelected(card, true);
    EXPECT_EQ(s->getMultiSelectCount(), 2);
    ScreenHooks::installed().musicPlaysOf = [&](const DentFilterPtr&,
                                                MusicSessionItem::DentsHandler handler) {
        handler({record({7, t + 1, "music"}), record({8, t + 2, "music"})});
    };
    std::vector<std::string> got;
    s->multiSelectedDentsWithCompletion([&](std::vector<DentPtr> dents) {
        for (auto& d : dents) got.push_back(std::to_string(d->dentId().intValue()));
    });
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"2", "7", "8"}));
    EXPECT_EQ(jsonOf(s->multiSelectedFilter()),
              R"({"operation":"inDentIds","ids":[1,2],"displayValue":"Selected items"})");
    s->multiSelectActivation(true);  // switching on again starts empty
    EXPECT_EQ(s->getMultiSelectCount(), 0);
}

TEST(FeedItemModel, SessionsAndCards) {
    auto s = session(100, 200);
    EXPECT_EQ(s->sessionId(), "100+200");
    EXPECT_TRUE(s->sessionEnclosesTimestamp(100));
    EXPECT_TRUE(s->sessionEnclosesTimestamp(199.5));
    EXPECT_FALSE(s->sessionEnclosesTimestamp(200));
    EXPECT_EQ(s->uniqueArtistList(), "A, B");
    EXPECT_FALSE(s->imageDigests.has_value());
    EXPECT_EQ(
        MusicSessionItem::createFromDictionary(base::Dictionary{{"start", 1}, {"stop", 2}, {"count", 3}}),
        nullptr);

    // A card of a kind the map does not know: content 100, so 100 + 70 + 15 in the simple view.
    auto card = FeedItemData::recordCard(record({42, 100, "unknownkind"}));
    EXPECT_EQ(card->dataId(), "42");
    EXPECT_EQ(card->cachedHtmlHeight, 200);
    EXPECT_DOUBLE_EQ(card->dynamicHeightForFlowType(FeedFlow::Clean, 390), 185);
    EXPECT_DOUBLE_EQ(card->dynamicHeightForFlowType(FeedFlow::Grid, 390), 70);
}

TEST(FeedItemModel, CollageAnswersOnceAfterEveryCover) {
    auto s = MusicSessionItem::createFromDictionary(base::Dictionary{
        {"start", 1},
        {"stop", 2},
        {"count", 3},
        {"artists", base::Array{}},
        {"imageDigests", base::Array{base::Value("a"), base::Value("b"), base::Value("c")}}});
    std::vector<std::function<void(const std::optional<base::Data>&)>> pending;
    MusicSessionItem::setCoverLoader(
        [&](const std::string&, auto done) { pending.push_back(std::move(done)); });
    int failures = 0, completions = 0;
    s->requestImageWithCompletion([&](auto, auto) { ++completions; }, [&](auto) { ++failures; });
    MusicSessionItem::setCoverLoader(nullptr);
    ASSERT_EQ(pending.size(), 3u);
    gfx::BitmapContext picture({4, 4});
    auto png = std::optional<base::Data>(base::Data(*picture.makeImage()->pngData()));
    pending[0](png);
    pending[1](png);
    EXPECT_EQ(failures, 0);
    pending[2](std::nullopt);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(completions, 0);
}

TEST(FeedContentArea, ClassMapAndHeights) {
    auto card = [](const std::string& kind) {
        auto c = std::make_shared<FeedItemData>();
        c->extendedCategory = kind;
        return c;
    };
    EXPECT_STREQ(FeedContentAreaView::feedContentAreaViewForData(card("mail-outbound"), {})->className(),
                 "FeedContentAreaMailView");
    EXPECT_STREQ(FeedContentAreaView::feedContentAreaViewForData(card("mail"), {})->className(),
                 "FeedContentAreaMailView");
    EXPECT_STREQ(FeedContentAreaView::feedContentAreaViewForData(card("bogus"), {})->className(),
                 "FeedContentAreaView");
    EXPECT_EQ(FeedContentAreaView::heightForData(card("bogus"), FeedFlow::Clean, 390), 100);
    int keys = 0;
    for (auto kind : {"image", "contact", "event", "synthetic", "document", "note", "location", "mail", "sms",
                      "call", "music", "musicSession"}) {
        keys += FeedContentAreaView::classNameForKey(kind).has_value();
        keys += FeedContentAreaView::classNameForKey(std::string(kind) + "-outbound").has_value();
    }
    EXPECT_EQ(keys, 24);

    // A session card offers its session to the wheel, not its record.
    auto sessionCard = FeedItemData::sessionCard(session(1, 2), record({1, 1, "music"}), false);
    auto area = FeedContentAreaView::feedContentAreaViewForData(sessionCard, {0, 0, 100, 100});
    area->configureContentArea(sessionCard, nullptr);
    EXPECT_EQ(area->actionItem(), sessionCard->sessionItem);
}

}  // namespace
}  // namespace murvel
