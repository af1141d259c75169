// The list behind the index views: placeholders from the index, placement by position, merging pages of the
// time and count orders, the flat-position arithmetic and the span of visible placeholders.
#include <gtest/gtest.h>

#include "base/Json.h"
#include "model/IndexSections.h"
#include "model/TagCellData.h"

namespace murvel {
namespace {

using Path = views::IndexPath;

// The list makes its items through these two functions: the first turns a partition text into a
// placeholder, the second turns an answer entry into a loaded item.
IndexSections<TagCellData> makeList() {
    return IndexSections<TagCellData>(
        [](std::string p) { return TagCellData::TagCellDataPlaceholder(std::move(p)); },
        [](base::Dictionary e) { return TagCellData::TagCellDataWithData(std::move(e)); });
}

// The text must be a valid JSON array; the result is a copy, since the parsed value does not
// outlive the call.
base::Array array(const std::string& json) {
    return base::Json::parse(json)->array();
}

// Writes each id as the display name too. The texts are pasted in without escaping, so they must
// not hold quotes or backslashes.
std::string entries(std::initializer_list<std::pair<const char*, const char*>> idAndPartition) {
    std::string json = "[";
    for (const auto& [id, partition] : idAndPartition) {
        // The text starts as "[", so a length above 1 means an entry has already been written and
        // a comma is due.
        if (json.size() > 1) json += ",";
        json += std::string(R"({"id":")") + id + R"(","displayName":")" + id + R"(","partition":")" +
                partition + R"("})";
    }
    return json + "]";
}

// Gives the item count of each section in order, which lets a test compare the whole shape of the
// list at once.
std::vector<int> sizes(const IndexSections<TagCellData>& list) {
    std::vector<int> out;
    for (int s = 0; s < list.sectionCount(); ++s) out.push_back(list.itemCount(s));
    return out;
}

TEST(IndexSections, IndexMakesPlaceholderSectionsAndSkipsEmptyOrMalformedPartitions) {
    auto list = makeList();
    EXPECT_FALSE(list.hasData());
    auto result = list.receiveIndexData(
        array(R"([{"partition":"A","count":3,"offset":0},{"partition":"Q","count":0,"offset":3},
        {"partition":7,"count":2},{"partition":"B","count":2,"offset":3},{"partition":"C","count":"x"},"junk"])"));
    EXPECT_TRUE(result.changed);
    // Of six elements two survive: Q has a count of 0, one partition is a number, the count of C
    // is text, and the last element is not an object.
    EXPECT_EQ(result.letters, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(sizes(list), (std::vector<int>{3, 2}));
    EXPECT_EQ(list.headerPartition(0), "A");
    EXPECT_EQ(list.headerPartition(1), "B");
    for (auto p : {Path(0, 0), Path(0, 2), Path(1, 1)}) {
        auto item = list.dataForIndexPath(p);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isPlaceholder());
        EXPECT_FALSE(item->tagData());
    }
    // The same partition again: extended when longer, unchanged when not.
    EXPECT_TRUE(list.updateDataWithPlaceHolderInfoInPartition("A", 4));
    // A shorter count never cuts a section: A stays at 4 items after being told 2.
    EXPECT_FALSE(list.updateDataWithPlaceHolderInfoInPartition("A", 2));
    EXPECT_EQ(sizes(list), (std::vector<int>{4, 2}));
    // An empty answer: nothing made, nothing to ask for.
    auto empty = makeList();
    auto none = empty.receiveIndexData({});
    EXPECT_FALSE(none.changed);
    EXPECT_TRUE(none.letters.empty());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(IndexSections, PagesArePlacedByPositionAcrossSections) {
    auto list = makeList();
    list.receiveIndexData(array(R"([{"partition":"A","count":3},{"partition":"B","count":2}])"));
    auto changed =
        list.receiveAlphaData(array(entries({{"ant", "A"}, {"ape", "A"}, {"axe", "A"}, {"bee", "B"}})), 0);
    // Section A holds flat positions 0 to 2, so the fourth entry lands at position 3, the first
    // row of B.
    EXPECT_EQ(changed, (std::vector<Path>{{0, 0}, {0, 1}, {0, 2}, {1, 0}}));
    EXPECT_EQ(*list.dataForIndexPath({1, 0})->displayName(), "bee");
    EXPECT_FALSE(list.dataForIndexPath({1, 0})->isPlaceholder());
    EXPECT_TRUE(list.dataForIndexPath({1, 1})->isPlaceholder());
    // From offset 4: the last placeholder is filled, the entries past the end are dropped.
    changed = list.receiveAlphaData(array(entries({{"bug", "B"}, {"cat", "C"}, {"cow", "C"}})), 4);
    EXPECT_EQ(changed, (std::vector<Path>{{1, 1}}));
    EXPECT_EQ(list.sumOfElements(), 5);
    // Offset 9 lies past the 5 items, so nothing is placed and no path is reported.
    EXPECT_TRUE(list.receiveAlphaData(array(entries({{"x", "X"}})), 9).empty());
}

TEST(IndexSections, FlatPositionsAcrossSectionsWithEmptyOnes) {
    auto list = makeList();
    // Sections of 2, 0, 3, 0 and 1 items.
    for (auto [p, n] : {std::pair{"A", 2}, {"E", 0}, {"B", 3}, {"F", 0}, {"C", 1}})
        list.updateDataWithPlaceHolderInfoInPartition(p, n);
    ASSERT_EQ(sizes(list), (std::vector<int>{2, 0, 3, 0, 1}));
    EXPECT_EQ(list.sumOfElements(), 6);
    // An empty path means that the offset lies past the last item.
    struct Case {
        std::int64_t offset;
        std::optional<Path> path;
    };
    // The filled sections start at flat positions 0, 2 and 5. Offset 4 is therefore row 4 - 2 = 2
    // of section 2. A negative offset is taken as the first item, while 6 equals the total and has
    // no path.
    for (const Case& c : {Case{-3, Path(0, 0)}, Case{0, Path(0, 0)}, Case{1, Path(0, 1)}, Case{2, Path(2, 0)},
                          Case{4, Path(2, 2)}, Case{5, Path(4, 0)}, Case{6, std::nullopt}}) {
        EXPECT_EQ(list.indexPathFromOffset(c.offset), c.path) << c.offset;
        // The way back is checked only for offsets from 0 up, because -3 was moved to the first
        // item and would come back as 0.
        if (c.path && c.offset >= 0) {
            EXPECT_EQ(list.offsetFromIndexPath(*c.path), c.offset) << c.offset;
        }
    }
    EXPECT_EQ(list.nextIndexPath({0, 1}), Path(2, 0));  // over the empty section
    EXPECT_EQ(list.nextIndexPath({2, 2}), Path(4, 0));
    EXPECT_EQ(list.nextIndexPath({4, 0}), std::nullopt);
    // Going backwards also steps over the empty section and lands on the last row of the one
    // before it.
    EXPECT_EQ(list.previousIndexPath({2, 0}), Path(0, 1));
    EXPECT_EQ(list.previousIndexPath({4, 0}), Path(2, 2));
    EXPECT_EQ(list.previousIndexPath({0, 0}), std::nullopt);
    EXPECT_EQ(list.itemCountFromIndexPathToEnd({0, 0}), 6);
    // Row 1 of section 2 is flat position 3, and the count includes the item itself: 6 - 3 = 3. A
    // section that does not exist counts as 0.
    EXPECT_EQ(list.itemCountFromIndexPathToEnd({2, 1}), 3);
    EXPECT_EQ(list.itemCountFromIndexPathToEnd({9, 0}), 0);
    // Neither path has an item: section 1 is empty, and row 3 is one past the last row of section
    // 2.
    EXPECT_EQ(list.dataForIndexPath({1, 0}), nullptr);
    EXPECT_EQ(list.dataForIndexPath({2, 3}), nullptr);
    // Without data every question answers nothing.
    auto none = makeList();
    EXPECT_EQ(none.indexPathFromOffset(0), std::nullopt);
    EXPECT_EQ(none.sumOfElements(), 0);
    EXPECT_EQ(none.nextIndexPath({0, 0}), std::nullopt);
}

TEST(IndexSections, TimePagesAppendMergeByIdAndStartSectionsWherePartitionsChange) {
    auto list = makeList();
    // No index came first here: the page itself creates the sections from the partition texts of
    // its entries.
    auto first = list.mergePage(array(entries({{"a", "May 2024"}, {"b", "May 2024"}, {"c", "April 2024"}})));
    EXPECT_EQ(first.sections, (std::vector<int>{0, 1}));
    // Paths are reported in page order, with rows starting again at 0 in the new section.
    EXPECT_EQ(first.items, (std::vector<Path>{{0, 0}, {0, 1}, {1, 0}}));
    EXPECT_EQ(list.headerPartition(1), "April 2024");
    // The next page continues the last section, replaces a listed tag in place, skips an entry without a text
    // id, and starts a section where the partition changes.
    auto second = list.mergePage(
        array(R"([{"id":"d","partition":"April 2024"},{"id":"a","displayName":"A!","partition":"May 2024"},
        {"id":5,"partition":"April 2024"},{"partition":"April 2024"},{"id":"e","partition":"March 2024"}])"));
    // Only the March section is new. The entry "a" names May while April is the last section, yet
    // it starts no section because its id is already listed.
    EXPECT_EQ(second.sections, (std::vector<int>{2}));
    // These are the added items alone: "d" joins April and "e" opens March. The replaced "a" is
    // not reported, although its new display name is in place below.
    EXPECT_EQ(second.items, (std::vector<Path>{{1, 1}, {2, 0}}));
    EXPECT_EQ(sizes(list), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(*list.dataForIndexPath({0, 0})->displayName(), "A!");
    EXPECT_EQ(list.headerPartition(2), "March 2024");
    // An empty page (past the end) changes nothing.
    auto last = list.mergePage({});
    EXPECT_TRUE(last.sections.empty() && last.items.empty());
    // Three items from the first page plus "d" and "e".
    EXPECT_EQ(list.sumOfElements(), 5);
}

TEST(IndexSections, VisiblePlaceholderSpanIsTrimmedOfLoadedItems) {
    auto list = makeList();
    list.receiveIndexData(array(R"([{"partition":"A","count":4},{"partition":"B","count":4}])"));
    list.receiveAlphaData(array(entries({{"a0", "A"}, {"a1", "A"}})), 0);
    // The two sections cover flat positions 0 to 7. Positions 0 and 1 were filled above and this
    // fills 7, so placeholders remain at 2 to 6.
    list.receiveAlphaData(array(entries({{"b3", "B"}})), 7);
    std::vector<Path> visible;
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 4; ++r) visible.push_back({s, r});
    std::reverse(visible.begin(), visible.end());  // any order
    // The pair is a start and a length, not a start and an end: five items from position 2.
    EXPECT_EQ(list.placeholderSpan(visible), std::make_pair(std::int64_t{2}, std::int64_t{5}));
    // Fills exactly positions 2 to 6, after which no visible placeholder is left and there is no
    // span to ask for.
    list.receiveAlphaData(array(entries({{"a2", "A"}, {"a3", "A"}, {"b0", "B"}, {"b1", "B"}, {"b2", "B"}})),
                          2);
    EXPECT_EQ(list.placeholderSpan(visible), std::nullopt);
    EXPECT_EQ(list.placeholderSpan({}), std::nullopt);
}

}  // namespace
}  // namespace murvel
