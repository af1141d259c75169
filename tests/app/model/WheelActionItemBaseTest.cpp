/*
 * Tests what wheel items inherit from their base, using FilterItem, which supplies just a filter
 * and a source view. Sharing runs from the filter to a count query and then to page queries, and
 * ends in one completion call with a provider per record, or with nothing when there are more than
 * 99. FakeArchive plays the backend for those tests. The others cover how an item's filter is
 * described and merged into the current one, and how its picture is taken from the source view.
 */
#include "model/WheelActionItemBase.h"

#include <gtest/gtest.h>

#include "FakeArchive.h"
#include "app/Vello/VelloFixture.h"
#include "gfx/Image.h"
#include "model/ActivityItemProvider.h"
#include "model/DentContentProvider.h"
#include "views/Screen.h"
#include "views/View.h"

namespace murvel {
namespace {

using support::FakeTransport;
using testing_support::FakeArchive;

// Overrides two getters and nothing else, so whatever else the tests read from it is the base's
// default. Both members may be null.
class FilterItem : public WheelActionItemBase {
public:
    FilterItem(DentFilterPtr filter, std::shared_ptr<views::View> view)
        : filter_(std::move(filter)), view_(std::move(view)) {}
    DentFilterPtr dentFilter() const override { return filter_; }
    std::shared_ptr<views::View> sourceView() const override { return view_; }

private:
    DentFilterPtr filter_;
    std::shared_ptr<views::View> view_;
};

class WheelActionItemBaseTest : public VelloFixture {
protected:
    // calls shows that the completion ran exactly once. ids stays nullopt when the completion got
    // nothing, which differs from an empty list for zero records.
    struct Shared {
        int calls = 0;
        std::optional<std::vector<std::int64_t>> ids;
    };
    // The completion writes to a local by reference, so the loop must run to its end before this
    // returns.
    Shared share(const std::shared_ptr<WheelActionItem>& item) {
        Shared shared;
        item->activityItemProviderWithCompletion(
            [&](std::optional<std::vector<ActivityItemProviderPtr>> items) {
                ++shared.calls;
                if (!items) return;
                // Done before the loop so that zero records give an empty list and not nullopt.
                shared.ids.emplace();
                for (const auto& provider : *items)
                    shared.ids->push_back(provider->dent()->dentId().intValue());
            });
        runUntilIdle();
        return shared;
    }
    // The slash after "query" keeps the querycount requests out of this number.
    std::size_t pageRequests() const { return fake->requests("GET", "/Vello/query/").size(); }
    // The ids 1 to count in ascending order, as the archive's records are expected to be shared.
    static std::vector<std::int64_t> range(int count) {
        std::vector<std::int64_t> out;
        for (int i = 1; i <= count; ++i) out.push_back(i);
        return out;
    }
};

TEST_F(WheelActionItemBaseTest, SharesAtMost99Records) {
    struct Case {
        int records;
        std::optional<int> shared;  // nothing: too many
        std::size_t pages;
    };
    // Pages hold ten records: 99 need 10 requests and 12 need 2. Zero records still cost one page,
    // while 100 are refused on the count alone, before a page is asked for.
    const Case cases[] = {{99, 99, 10}, {100, std::nullopt, 0}, {0, 0, 1}, {12, 12, 2}};
    for (const auto& c : cases) {
        fake->clearJournal();
        FakeArchive archive(*fake, c.records);
        auto item = std::make_shared<FilterItem>(DentFilter::withCategories({"media"}), nullptr);
        auto shared = share(item);
        EXPECT_EQ(shared.calls, 1) << c.records;
        if (c.shared)
            EXPECT_EQ(shared.ids, range(*c.shared)) << c.records;
        else
            EXPECT_FALSE(shared.ids) << c.records;
        EXPECT_EQ(pageRequests(), c.pages) << c.records;
        EXPECT_EQ(archive.filters().front(), *DentFilter::withCategories({"media"})->urlRepresentation());
    }
}

TEST_F(WheelActionItemBaseTest, EachRecordIsSharedThroughItsOwnContentProvider) {
    FakeArchive archive(*fake, 2);
    std::vector<ActivityItemProviderPtr> items;
    // The static form takes the filter as an argument and needs no item; null here shares without
    // a filter.
    WheelActionItemBase::activityItemProviderWithCompletion(
        [&](auto answer) { items = answer.value_or(std::vector<ActivityItemProviderPtr>{}); }, nullptr);
    runUntilIdle();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) EXPECT_TRUE(std::dynamic_pointer_cast<DentContentProvider>(item));
}

TEST_F(WheelActionItemBaseTest, AnUnknownCountStillKeepsTheLimit) {
    FakeArchive archive(*fake, 150);
    // With the count request failing, the limit can be applied only while paging. All 150 records
    // would take 15 pages, so 10 requests show that paging stopped early.
    fake->respond("GET", "/Vello/querycount/", 500, "down");
    auto shared = share(std::make_shared<FilterItem>(nullptr, nullptr));
    EXPECT_EQ(shared.calls, 1);
    EXPECT_FALSE(shared.ids);
    EXPECT_EQ(pageRequests(), 10u);  // gave up at the 100th record

    fake->respond("GET", "/Vello/querycount/", 500, "down");
    // Three records are under the limit, so an unknown count alone does not prevent sharing.
    archive.setSize(3);
    shared = share(std::make_shared<FilterItem>(nullptr, nullptr));
    EXPECT_EQ(shared.ids, range(3));
}

TEST_F(WheelActionItemBaseTest, TheShareItemMakerMakesEachItem) {
    FakeArchive archive(*fake, 2);
    // Adds nothing to its base; the type exists to be recognised by the cast at the end.
    class Marked : public ActivityItemProvider {
        using ActivityItemProvider::ActivityItemProvider;
    };
    WheelActionItemBase::setShareItemMaker([](const DentPtr& d) { return std::make_shared<Marked>(d); });
    std::vector<ActivityItemProviderPtr> items;
    WheelActionItemBase::activityItemProviderWithCompletion(
        [&](auto answer) { items = answer.value_or(std::vector<ActivityItemProviderPtr>{}); }, nullptr);
    runUntilIdle();
    // The maker is static and would carry over into other tests. It is reset before the ASSERT,
    // which can leave the test early.
    WheelActionItemBase::setShareItemMaker(nullptr);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(dynamic_cast<Marked*>(items[0].get()));
}

TEST(WheelActionItemBaseFilterTest, TheInformationIsThePeriodAndMergingReplacesTheSameOperation) {
    // The two times are 86399 seconds apart: the first is a midnight in UTC and the second the
    // last second of that day.
    auto period =
        DentFilter::withPeriodFrom(1583020800, 1583107199);  // a whole day: the end moves to midnight
    auto media = DentFilter::withCategories({"media"});
    struct Case {
        const char* name;
        DentFilterPtr own;
        std::optional<std::string> info;
    };
    // The period is found both as the filter itself and as one node of a conjunction; without a
    // period there is no information, whether or not there is a filter.
    const Case cases[] = {
        {"a period", period, period->periodDescription()},
        {"a period among other nodes", DentFilter::withConjunctFilters({media, period}),
         period->periodDescription()},
        {"no period", media, std::nullopt},
        {"no filter", nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterItem(c.own, nullptr).itemInfo(), c.info) << c.name;
    EXPECT_NE(period->periodDescription(), "");

    // The item's node takes the place of the current filter's node of the same operation.
    auto current = DentFilter::withConjunctFilters({media, DentFilter::withPeriodFrom(0, 10)});
    // The 0 to 10 period gives way to the item's, and media stays in front. When one side is null
    // the other comes back as the same object, as the two checks after this show.
    auto merged = FilterItem(period, nullptr).dentFilterMergedWith(current);
    EXPECT_EQ(*merged, *DentFilter::withConjunctFilters({media, period}));
    EXPECT_EQ(FilterItem(period, nullptr).dentFilterMergedWith(nullptr), period);
    EXPECT_EQ(FilterItem(nullptr, nullptr).dentFilterMergedWith(current), current);
}

TEST_F(WheelActionItemBaseTest, ThePictureIsASnapshotOfTheSourceView) {
    auto plain = std::make_shared<FilterItem>(nullptr, nullptr);
    EXPECT_EQ(plain->actionTitle(), "(missing title)");
    EXPECT_EQ(plain->defaultColor(), gfx::Color::black());
    EXPECT_FALSE(plain->abbreviatedName());
    // respondsTo() tells callers which optional parts an item offers; the base has a title icon
    // but does not count records.
    EXPECT_TRUE(plain->respondsTo(WheelActionItem::Optional::TitleIcon));
    EXPECT_FALSE(plain->respondsTo(WheelActionItem::Optional::CalculateDentCount));

    // Without a source view the failure comes at once.
    std::vector<std::string> events;
    plain->requestImageWithCompletion(
        [&](auto, auto) { events.push_back("image"); },
        [&](WheelActionItemPtr item) { events.push_back(item == plain ? "failure" : "?"); });
    EXPECT_EQ(events, std::vector<std::string>{"failure"});

    auto view = std::make_shared<views::View>();
    // The frame gives the snapshot its size, 20 by 10 points.
    view->setFrame({0, 0, 20, 10});
    view->setBackgroundColor(gfx::Color(1, 0, 0));
    auto item = std::make_shared<FilterItem>(nullptr, view);
    std::shared_ptr<gfx::Image> snapshot;
    item->requestImageWithCompletion(
        [&](std::shared_ptr<gfx::Image> image, WheelActionItemPtr from) {
            EXPECT_EQ(from, item);
            snapshot = std::move(image);
            events.push_back("image");
        },
        [&](auto) { events.push_back("failure"); });
    EXPECT_EQ(events.size(), 1u);  // on the main queue, later
    runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"failure", "image"}));
    ASSERT_TRUE(snapshot);
    // The width is in pixels: 20 points make 40 at a scale of 2.
    EXPECT_EQ(snapshot->pixelWidth(),
              static_cast<int>(20 * views::Screen::main().scale()));  // at the screen's scale
}

}  // namespace
}  // namespace murvel
