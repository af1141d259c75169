/*
 * Tests the concrete wheel items (tags, people, time spans, map regions, filtered sets and chosen
 * records): the filter node each makes, and the title, information, colour and picture it gives.
 * For tags and people it also follows that node as it is merged into the current filter and taken
 * out again, steps that depend on the filter's originator mark and on a preference.
 * WheelItemsBackendTest adds a fake transport for preferences, geocoding, pictures and counts.
 * Preferences, settings and the geocoding cache are shared by the process, so that fixture puts
 * them back after each test.
 */
#include <gtest/gtest.h>

#include "app/Vello/VelloFixture.h"
#include "base/Settings.h"
#include "model/DentCollection.h"
#include "model/FilteredItems.h"
#include "model/HTMLColor.h"
#include "model/PeopleCellData.h"
#include "model/PeopleSelection.h"
#include "model/PlacesRegion.h"
#include "model/PreferencesManager.h"
#include "model/ReverseGeolocationLookup.h"
#include "model/TagCellData.h"
#include "model/TagSelection.h"
#include "model/TimelineTimespan.h"
#include "views/View.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Reads the raw token array of a filter that is itself a token node; a conjunction would have to
// be opened first.
base::Value tokensOf(const DentFilterPtr& filter) {
    return filter->filter()->get("tokens");
}

TEST(WheelItemsTest, ATagGivesOneTokenMarkedByTheTagsView) {
    // In the token, id becomes value, fullName becomes displayValue, and deetName and deetCategory
    // become name and category. The abbreviated name and the partition serve the view and stay out
    // of the filter.
    auto tag = TagCellData::TagCellDataWithData(base::Dictionary{{"id", 42},
                                                                 {"fullName", "Summer house"},
                                                                 {"deetName", "tag"},
                                                                 {"deetCategory", "document"},
                                                                 {"abbreviatedName", "SH"},
                                                                 {"partition", "S"}});
    auto filter = tag->dentFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->operation(), "inSearchTokens");
    // The key is left out altogether, not set to false.
    EXPECT_FALSE(filter->filter()->contains("fromSearchField"));
    EXPECT_EQ(
        tokensOf(filter),
        base::Value(base::Array{base::Dictionary{
            {"name", "tag"}, {"value", 42}, {"displayValue", "Summer house"}, {"category", "document"}}}));
    EXPECT_EQ(filter->filterOriginator(), "tagsView");
    EXPECT_EQ(tag->actionTitle(), "Summer house");
    EXPECT_EQ(tag->abbreviatedName(), "SH");
    EXPECT_EQ(tag->partition(), "S");
    EXPECT_FALSE(tag->isPlaceholder());
    EXPECT_FALSE(tag->itemInfo());
    EXPECT_EQ(tag->defaultColor(), gfx::Color::black());

    // A placeholder has no filter until the view fills it.
    auto placeholder = TagCellData::TagCellDataPlaceholder("B");
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_FALSE(placeholder->dentFilter());
    EXPECT_EQ(placeholder->partition(), "B");
}

TEST(WheelItemsTest, APersonTokenCarriesTheDigestOnlyWhenThereIsOne) {
    // The first phone has a "tel:" prefix and the second has none. personInfo() strips the prefix
    // and lists phones before emails, one to a line.
    base::Dictionary entry{{"id", "p7"},
                           {"fullName", "Anna Berg"},
                           {"phones", base::Array{"tel:+4611", "0702"}},
                           {"emails", base::Array{"anna@example.com"}}};
    auto person = PeopleCellData::PeopleCellDataWithData(entry);
    // Unlike a tag's token, this one has no category, and without a digest in the entry it has no
    // imageDigest key either.
    EXPECT_EQ(tokensOf(person->dentFilter()),
              base::Value(base::Array{
                  base::Dictionary{{"name", "person"}, {"value", "p7"}, {"displayValue", "Anna Berg"}}}));
    EXPECT_EQ(person->dentFilter()->filterOriginator(), "peopleView");
    EXPECT_EQ(person->personInfo(), "+4611\n0702\nanna@example.com");
    EXPECT_EQ(person->defaultColor(), *HTMLColor::colorWithHTMLColor("7cb93c"));
    EXPECT_TRUE(person->respondsTo(WheelActionItem::Optional::Phones));

    // The digest is set on a copy, so the entry behind the first person stays unchanged.
    auto withPicture = entry.copy();
    withPicture.set("imageDigest", "abc");
    auto pictured = PeopleCellData::PeopleCellDataWithData(withPicture);
    // The three keys seen above and the digest make four.
    EXPECT_EQ(tokensOf(pictured->dentFilter()).array()[0].dictionary().size(), 4u);
    EXPECT_EQ(pictured->constructionImageDigest(), "abc");

    // No picture to load: the completion comes at once, with no image, and never the failure.
    int completions = 0;
    // The weights keep the outcomes apart in one number: 1 for a completion without image, 100 for
    // one with an image, 1000 for a failure. A total of 1 therefore means one call of the first
    // kind and no other.
    pictured->requestImageWithCompletion([&](auto image, auto) { completions += image ? 100 : 1; },
                                         [&](auto) { completions += 1000; });
    EXPECT_EQ(completions, 1);
}

TEST(WheelItemsTest, SpanAndRegionFilters) {
    auto view = std::make_shared<views::View>();
    // The bounds go into the filter as given, fraction included.
    TimelineTimespan span(1000.0, 2000.5, view);
    EXPECT_EQ(*span.dentFilter()->filter(),
              (base::Dictionary{{"operation", "inPeriod"}, {"from", 1000.0}, {"to", 2000.5}}));
    EXPECT_EQ(span.actionTitle(), "Time span");

    // A region is given by its centre and spans, but its filter by the south-west corner and the
    // same spans: 59.0 - 2.0 / 2 = 58.0 and 18.0 - 4.0 / 2 = 16.0.
    auto region = std::make_shared<PlacesRegion>(PlacesRegion::Region{59.0, 18.0, 2.0, 4.0}, view);
    EXPECT_EQ(*region->dentFilter()->filter(), (base::Dictionary{{"operation", "inArea"},
                                                                 {"minLatitude", 58.0},
                                                                 {"minLongitude", 16.0},
                                                                 {"latitudeSpan", 2.0},
                                                                 {"longitudeSpan", 4.0}}));
    EXPECT_EQ(region->actionTitle(), "Places");
    EXPECT_EQ(region->sourceView(), view);
    // The region keeps just a weak reference, so the view dies once the span and the local pointer
    // let go. The picture request then fails within the call, without a turn of the loop.
    span.setSourceView(nullptr);  // the span held it strongly
    view.reset();
    int failures = 0;
    region->requestImageWithCompletion([](auto, auto) {}, [&](auto) { ++failures; });
    EXPECT_EQ(failures, 1);  // the map view is gone

    // The categories are given as music, media and come back as media, music, so callers must not
    // count on their own order.
    FilteredItems items(DentFilter::withCategories({"music", "media"}), nullptr);
    EXPECT_EQ(items.categories(), (std::vector<std::string>{"media", "music"}));
    EXPECT_EQ(items.actionTitle(), "Filtered items");
    EXPECT_TRUE(items.respondsTo(WheelActionItem::Optional::ItemIcon));
}

TEST(WheelItemsTest, FilteredItemsTakeTheFilterColourAndARegionShowsItsCentre) {
    // One category gives its own colour, the mixture of event and media another, and no filter at
    // all gives black.
    EXPECT_EQ(FilteredItems(DentFilter::withCategories({"media"}), nullptr).defaultColor(),
              *HTMLColor::colorWithHTMLColor("86238A"));
    EXPECT_EQ(FilteredItems(DentFilter::withCategories({"event", "media"}), nullptr).defaultColor(),
              *HTMLColor::colorWithHTMLColor("36314C"));
    EXPECT_EQ(FilteredItems(nullptr, nullptr).defaultColor(), gfx::Color::black());

    // The sign becomes the letter and the fraction becomes minutes: -33.75 is 33 degrees and 0.75
    // * 60 = 45 minutes south, -70.5 is 70 degrees 30 minutes west.
    PlacesRegion south(PlacesRegion::Region{-33.75, -70.5, 0.5, 1.0}, nullptr);
    EXPECT_EQ(south.itemInfo(), "33\u00b0 45' S 70\u00b0 30' W");
    south.setDentFilter(DentFilter::withCategories({"media"}));  // no area left to describe
    EXPECT_FALSE(south.itemInfo());
}

class WheelItemsBackendTest : public VelloFixture {
protected:
    // The base TearDown() comes last because resetting the preferences still needs the fixture's
    // transport and loop.
    void TearDown() override {
        usePreferences("[]");
        ReverseGeolocationLookup::clearCacheForTesting();
        base::Settings::reload();
        VelloFixture::TearDown();
    }
    // Loads the shared preferences with "distinctdeetviewfilters" set as given (or the raw list).
    void usePreferences(const std::string& list) {
        // Touching the manager first makes sure it exists, so that the fetch it starts on first
        // use cannot take the answer registered below.
        PreferencesManager::manager();
        runUntilIdle();  // a fetch under way (the first one, made on first use) ends first
        fake->respond("GET", "/Vello/preferences/", 200, list);
        PreferencesManager::manager().fetch();
        runUntilIdle();
    }
    // The value travels as the text "true" or "false" with the type "boolean", and booleanForKey()
    // turns it into a bool.
    void distinctViewFilters(bool on) {
        usePreferences(std::string(R"([{"name":"distinctdeetviewfilters","value":")") +
                       (on ? "true" : "false") + R"(","type":"boolean","groupId":1}])");
        // Confirms that the preference really arrived before a test relies on it. A failing ASSERT
        // leaves this helper but not the test that called it.
        ASSERT_EQ(PreferencesManager::manager().booleanForKey("distinctdeetviewfilters"), on);
    }
};

TEST_F(WheelItemsBackendTest, APersonReplacesTheViewsNodeOrJoinsItAsThePreferenceSays) {
    auto anna = PeopleCellData::PeopleCellDataWithData(base::Dictionary{{"id", "p1"}, {"fullName", "Anna"}});
    auto bo = PeopleCellData::PeopleCellDataWithData(base::Dictionary{{"id", "p2"}, {"fullName", "Bo"}});
    auto media = DentFilter::withCategories({"media"});
    // media holds no people node yet, so there is nothing to replace and this merge may come
    // before the preference is set.
    auto current = anna->dentFilterMergedWith(media);  // and [media, Anna], marked by the people view
    // Collects the titles of the token nodes and passes over the media node, which has another
    // operation.
    auto tokenNodes = [](const DentFilterPtr& f) {
        std::vector<std::string> people;
        for (const auto& sub : f->subfilters())
            if (sub->operation() == "inSearchTokens") people.push_back(sub->title());
        return people;
    };
    for (bool distinct : {true, false}) {
        SCOPED_TRACE(distinct ? "distinct" : "joined");
        distinctViewFilters(distinct);
        // With the preference on, Bo takes Anna's place; with it off, both nodes stay, Anna first.
        // The media node survives either way.
        auto merged = bo->dentFilterMergedWith(current);
        const auto people =
            distinct ? std::vector<std::string>{"Bo"} : std::vector<std::string>{"Anna", "Bo"};
        EXPECT_EQ(tokenNodes(merged), people);
        EXPECT_TRUE(merged->includesCategory("media"));
        EXPECT_EQ(merged->filterOriginator(), "peopleView");
        EXPECT_EQ(current->filterOriginator(), "peopleView");

        // The view's own node goes only with the preference on and only from a filter the view made.
        auto without = bo->filterWithoutPeople(merged);
        // From [media, Bo] the people node is removed when the preference is on; when it is off,
        // the list is unchanged.
        EXPECT_EQ(tokenNodes(without), distinct ? std::vector<std::string>() : people);
        // media carries no mark of the people view, so the very same object comes back.
        EXPECT_EQ(bo->filterWithoutPeople(media), media);
    }
}

TEST_F(WheelItemsBackendTest, ATagNodeLeavesATagsViewFilterWithThePreferenceOn) {
    distinctViewFilters(true);
    auto tag = TagCellData::TagCellDataWithData(
        base::Dictionary{{"id", 4}, {"fullName", "Boat"}, {"deetName", "tag"}, {"deetCategory", "media"}});
    auto media = DentFilter::withCategories({"media"});
    // The merge gives [media, Boat]. Taking Boat out must leave the plain media node, not a
    // conjunction with one member.
    auto merged = tag->dentFilterMergedWith(media);
    auto without = tag->filterWithoutTags(merged);
    ASSERT_TRUE(without);
    EXPECT_EQ(*without->filter(), *media->filter());
    EXPECT_FALSE(tag->filterWithoutTags(tag->dentFilter()));  // its own node alone: no filter left
    // The copy has the same nodes and differs in its mark alone, which shows that the mark decides
    // whether a tag node may be removed.
    auto fromElsewhere = merged->copy();
    fromElsewhere->setFilterOriginator("search");
    EXPECT_EQ(tag->filterWithoutTags(fromElsewhere), fromElsewhere);
}

TEST_F(WheelItemsBackendTest, ARegionIsNamedByReverseGeocodingOnTheMainQueue) {
    base::Settings::setForTesting(base::Dictionary{{"geocodingURL", "https://geo.example/reverse"}});
    // A name cached by an earlier test would answer without a request and leave the registered
    // answers unused.
    ReverseGeolocationLookup::clearCacheForTesting();
    // The two answers are used in order: the first lookup succeeds and the second fails.
    fake->respond("GET", "/reverse", 200, R"({"display_name":"Gamla stan, Stockholm, Sweden"})");
    fake->respond("GET", "/reverse", 500, "down");
    auto region = std::make_shared<PlacesRegion>(PlacesRegion::Region{59.0, 18.0, 2.0, 4.0}, nullptr);
    EXPECT_TRUE(region->respondsTo(WheelActionItem::Optional::RequestExtendedItemInfo));
    std::vector<std::optional<std::string>> names;
    // Also checks that the callback hands back the region itself, so both lookups below must be
    // made on that object.
    auto record = [&](std::optional<std::string> name, WheelActionItemPtr item) {
        EXPECT_EQ(item, region);
        names.push_back(std::move(name));
    };
    region->requestExtendedItemInfo(record);
    // Nothing may arrive inside the call; the answer waits for the loop.
    EXPECT_TRUE(names.empty());
    runUntilIdle();
    // The name keeps the first two comma-separated parts of display_name and drops "Sweden".
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"Gamla stan, Stockholm"}));
    ASSERT_TRUE(region->geoName());
    // The corners lie half a span from the centre: 59.0 - 1.0 = 58.0 for the first latitude and
    // 18.0 + 2.0 = 20.0 for the second longitude.
    EXPECT_EQ(region->geoName()->pt1().latitude, 58.0);  // south-west corner first
    EXPECT_EQ(region->geoName()->pt2().longitude, 20.0);
    EXPECT_EQ(region->geoName()->result(), "Gamla stan, Stockholm");

    // Another region whose lookup fails (with no gazetteer to fall back on) answers nothing, still once.
    ReverseGeolocationLookup::setGazetteerForTesting(std::vector<views::MapData::City>());
    // A temporary region supplies the filter for the new area, so the same object can be asked
    // again about another place.
    region->setDentFilter(PlacesRegion(PlacesRegion::Region{10.0, 10.0, 1.0, 1.0}, nullptr).dentFilter());
    region->requestExtendedItemInfo(record);
    runUntilIdle();
    // The gazetteer override is static and not covered by TearDown(), so it is lifted here.
    ReverseGeolocationLookup::setGazetteerForTesting(std::nullopt);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_FALSE(names.back());
}

TEST_F(WheelItemsBackendTest, TheMergedFilterOfAPersonIsANewFilterMarkedByTheView) {
    auto person = PeopleCellData::PeopleCellDataWithData(base::Dictionary{{"id", "p1"}, {"fullName", "A"}});
    // With no current filter the result equals the person's own filter in content.
    EXPECT_EQ(*person->dentFilterMergedWith(nullptr), *person->dentFilter());
    auto current = DentFilter::withCategories({"media"});
    auto before = *current->filter();
    auto merged = person->dentFilterMergedWith(current);
    EXPECT_EQ(merged->filterOriginator(), "peopleView");
    EXPECT_EQ(*current->filter(), before);  // the caller's filter is not marked
    // A mark left on the caller's filter would make filterWithoutPeople() treat it as one that
    // this view had made.
    EXPECT_FALSE(current->filterOriginator());
}

TEST_F(WheelItemsBackendTest, APictureThatCannotBeLoadedCompletesWithNothingOnTheMainQueue) {
    // The fallback answers requests that have no answer of their own, so whatever the picture load
    // asks for gets a 500.
    fake->setFallback(FakeTransport::answer(500, "down"));
    auto tag = TagCellData::TagCellDataWithData(base::Dictionary{{"id", 1},
                                                                 {"fullName", "T"},
                                                                 {"imageURL", "https://store.example/t.jpg"},
                                                                 {"imageDigest", "not-a-digest"}});
    std::vector<std::string> events;
    tag->requestImageWithCompletion(
        [&](std::shared_ptr<gfx::Image> image, WheelActionItemPtr item) {
            // The three outcomes are told apart: an image, nothing for the right item, and "?" for
            // nothing with a wrong item.
            events.push_back(image ? "image" : item == tag ? "nothing" : "?");
        },
        [&](auto) { events.push_back("failure"); });
    runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"nothing"});
    // A failed load must not leave a cached picture behind.
    EXPECT_FALSE(tag->cachedImage());
}

TEST_F(WheelItemsBackendTest, ChosenRecordsAreCountedAtOnceAFilterByTheBackend) {
    std::vector<DentPtr> dents;
    // The ids are out of order on purpose: the filter below must list them as chosen, 5, 3, 9.
    for (int id : {5, 3, 9}) dents.push_back(Dent::withDictionary(base::Dictionary{{"dentId", id}}));
    auto chosen = std::make_shared<DentCollection>(dents, "Feed selection");
    // The count is the length of the list, and it is there without a request.
    EXPECT_EQ(chosen->itemCount(), 3);
    EXPECT_EQ(*chosen->dentFilter()->filter(), (base::Dictionary{{"operation", "inDentIds"},
                                                                 {"ids", base::Array{5, 3, 9}},
                                                                 {"displayValue", "Feed selection"}}));
    EXPECT_EQ(chosen->actionTitle(), "Feed selection");
    EXPECT_EQ(chosen->itemInfo(), "Feed selection");
    int failures = 0;
    // The collection was given no source view, so there is nothing to draw and the failure comes
    // within the call.
    chosen->requestImageWithCompletion([](auto, auto) {}, [&](auto) { ++failures; });
    EXPECT_EQ(failures, 1);

    auto filtered = std::make_shared<DentCollection>(DentFilter::withCategories({"media"}), "Photos");
    // -1 means that the records have not been counted.
    EXPECT_EQ(filtered->itemCount(), -1);
    std::vector<std::int64_t> counts;
    fake->enqueue(FakeTransport::answer(200, "17"));
    fake->enqueue(FakeTransport::answer(500, "down"));
    filtered->calculateDentCount([&](std::int64_t n) { counts.push_back(n); });
    runUntilIdle();
    EXPECT_EQ(filtered->itemCount(), 17);
    // The second count fails and replaces the known 17 with -1, so an outdated number is not kept.
    filtered->calculateDentCount([&](std::int64_t n) { counts.push_back(n); });
    runUntilIdle();
    EXPECT_EQ(counts, (std::vector<std::int64_t>{17, -1}));  // a failed count is unknown, not 0
    EXPECT_EQ(filtered->itemCount(), -1);
    // Two requests in all, one for each calculateDentCount(); the chosen records caused none.
    EXPECT_EQ(sent(), 2u);
}

TEST(ItemSelectionTest, TogglingTwiceRestoresTheSet) {
    PeopleSelection people;
    TagSelection tags;
    int notifications = 0;
    auto s1 = people.observe("count", [&] { ++notifications; });
    auto a = PeopleCellData::PeopleCellDataPlaceholder("A");
    // Both placeholders have the partition "A", yet they are separate entries: the selection goes
    // by object, so removing a leaves b selected.
    auto b = PeopleCellData::PeopleCellDataPlaceholder("A");
    people.togglePerson(a);
    people.togglePerson(b);
    people.togglePerson(a);
    EXPECT_EQ(people.count(), 1u);
    EXPECT_FALSE(people.isPersonSelected(a));
    EXPECT_TRUE(people.isPersonSelected(b));
    EXPECT_EQ(notifications, 3);
    EXPECT_FALSE(people.isUsingFilter());
    EXPECT_FALSE(people.isAllSelected());

    auto tag = TagCellData::TagCellDataPlaceholder("A");
    tags.toggleTag(tag);
    tags.toggleTag(tag);
    EXPECT_EQ(tags.count(), 0u);
    int visited = 0;
    // With an empty selection the block must not be called at all.
    tags.enumerateTagsUsingBlock([&](const auto&, bool&) { ++visited; });
    EXPECT_EQ(visited, 0);
}

}  // namespace
}  // namespace murvel
