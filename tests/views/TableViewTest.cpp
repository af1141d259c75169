/*
 * Drives a TableView through its data source and delegate, and checks that rows, cells, headers,
 * selection and geometry agree. One object holds the section arrays and answers in both roles, so
 * a test changes the arrays first and then tells the table what changed. Cells carry the name of
 * the row they were filled for, which lets a consistency check compare what the table shows with
 * the arrays after scrolling and updates. Many of the expected numbers follow from a 320 by 440
 * table with 44-point rows, ten to a screen. The last test renders to images and looks for dark
 * pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/TableView.h"
#include "views/Window.h"

using namespace views;

namespace {

struct TableNameCell : TableViewCell {
    std::string name;
    int reuses = 0;
    // Clearing the name means a recycled cell that was not filled again shows up as a mismatch
    // instead of passing with its old row's name.
    void prepareForReuse() override {
        TableViewCell::prepareForReuse();
        ++reuses;
        name.clear();
    }
};

// Rows are named by what they show, so tests can tell which cell shows which row after changes.
struct Rows : TableViewDataSource, TableViewDelegate {
    // The truth the table is checked against. Its shape must already match the outcome when an
    // update is announced to the table.
    std::vector<std::vector<std::string>> sections;
    std::vector<double> heights;  // per row of section 0 when not empty (delegate answer)
    std::vector<IndexPath> selected, deselected;
    int endedDisplaying = 0;

    // names("a", 3) gives a0, a1, a2: the number is the row's starting index, and stays with the
    // name when rows move.
    static std::vector<std::string> names(const std::string& prefix, int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
        return v;
    }
    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(TableView&, int s) override {
        return static_cast<int>(sections[static_cast<size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath p) override {
        // The cast is unchecked, so whatever class is registered under "Name" must derive from
        // TableNameCell.
        auto cell = std::static_pointer_cast<TableNameCell>(table.dequeueReusableCell("Name", p));
        cell->name = sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)];
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath p) override {
        // No answer leaves the height to the table's own settings. Once heights is filled it needs
        // an entry for each row of section 0, since the lookup has no bounds check.
        if (heights.empty() || p.section != 0) return std::nullopt;
        return heights[static_cast<size_t>(p.row)];
    }
    void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) override { ++endedDisplaying; }
    void didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p); }
    void didDeselectRowAtIndexPath(TableView&, IndexPath p) override { deselected.push_back(p); }
};

class TableViewTest : public views::test::ViewsTest {
protected:
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table = TableView::create({0, 0, 320, 440});

    void SetUp() override {
        ViewsTest::SetUp();
        table->registerClass<TableNameCell>("Name");
        table->dataSource = rows;
        table->delegate = rows;
    }
    // A row without a cell yields "(none)", so a failed comparison prints something readable
    // instead of dereferencing null.
    std::string nameAt(IndexPath p) {
        auto cell = std::static_pointer_cast<TableNameCell>(table->cellForRowAtIndexPath(p));
        return cell ? cell->name : "(none)";
    }
    // Every visible row has one cell, placed at its rect, showing its row; nothing else is in the table.
    void expectConsistent() {
        auto paths = table->indexPathsForVisibleRows();
        // The rows the table says are visible must be the ones its geometry puts inside the
        // bounds.
        EXPECT_EQ(paths, table->indexPathsForRowsInRect(table->bounds()));
        size_t cellsInTable = 0;
        // Counting the subviews finds cells left behind by rows that went away, which asking for
        // cells by index path would miss.
        for (auto& v : table->subviews()) cellsInTable += dynamic_cast<TableNameCell*>(v.get()) != nullptr;
        EXPECT_EQ(cellsInTable, paths.size());
        for (IndexPath p : paths) {
            auto cell = table->cellForRowAtIndexPath(p);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(p)) << p.description();
            // Compares with the fixture's rows, so this helper suits tests where that object is
            // still the data source.
            EXPECT_EQ(nameAt(p), rows->sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
        }
    }
};

TEST_F(TableViewTest, ScrollingAThousandRowsReusesAHandfulOfCells) {
    rows->sections = {Rows::names("r", 1000)};
    // No layout call comes before this: the query itself has to bring the table up to date with
    // the rows just assigned.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 10u);
    EXPECT_EQ(table->contentSize(), (gfx::Size{320, 44000}));
    std::set<TableNameCell*> seen;
    // A step of 37 is shorter than a row, so no row is skipped and the offsets fall at varying
    // places within rows. At offset 37 the bounds span 37 to 477 and touch rows 0 to 10, hence the
    // limit of eleven.
    for (double y = 0; y <= 44000 - 440; y += 37) {
        table->setContentOffset({0, y});
        auto paths = table->indexPathsForVisibleRows();
        ASSERT_LE(paths.size(), 11u);
        EXPECT_EQ(paths.front().row, static_cast<int>(y / 44));
        std::set<std::string> shown;
        for (auto& cell : table->visibleCells()) {
            auto* c = static_cast<TableNameCell*>(cell.get());
            EXPECT_TRUE(shown.insert(c->name).second) << "shown twice: " << c->name;
            EXPECT_TRUE(cell->frame().intersects(table->bounds()));
            seen.insert(c);
        }
    }
    expectConsistent();
    // One spare beyond the eleven that can show at once. The next check adds that each cell
    // created was actually put on screen at some point.
    EXPECT_LE(table->cellsCreated(), 12u);
    EXPECT_EQ(seen.size(), table->cellsCreated());
    int reuses = 0;
    for (auto* c : seen) reuses += c->reuses;
    // All 1000 rows pass through at most 12 cells, so about 990 fillings are reuses; likewise 989
    // rows have scrolled off the top by the end. The bound of 900 leaves slack.
    EXPECT_GT(reuses, 900);
    EXPECT_GT(rows->endedDisplaying, 900);
}

TEST_F(TableViewTest, BatchUpdatesKeepTheCellsOfRowsThatLiveOn) {
    rows->sections = {Rows::names("a", 20), Rows::names("b", 3)};
    std::map<std::string, std::shared_ptr<TableViewCell>> before;
    // Remembers cells by row name, because the index paths shift in the batch while the names do
    // not.
    for (IndexPath p : table->indexPathsForVisibleRows()) before[nameAt(p)] = table->cellForRowAtIndexPath(p);

    // Delete a2, insert "new" at the top, move a5 to the place after a7, all in one batch.
    auto& a = rows->sections[0];
    // The array goes through the edits one by one: a0 a1 a3 a4 a5, then new a0 a1 a3 a4 a5 a6 a7,
    // and finally new a0 a1 a3 a4 a6 a7 a5 a8.
    a.erase(a.begin() + 2);
    a.insert(a.begin(), "new");
    std::string moved = a[5];  // a5 (after the two changes above it still sits at 5)
    ASSERT_EQ(moved, "a5");
    a.erase(a.begin() + 5);
    a.insert(a.begin() + 7, moved);
    bool done = false;
    table->performBatchUpdates(
        [&] {
            // Deletions and the source of a move use indexes from before the batch; insertions and
            // the move's destination use indexes from after it. So a5 leaves old row 5 and arrives
            // at new row 7, whatever the other changes do in between.
            table->deleteRowsAtIndexPaths({{0, 2}});
            table->insertRowsAtIndexPaths({{0, 0}});
            table->moveRowAtIndexPath({0, 5}, {0, 7});
        },
        [&](bool finished) { done = finished; });
    // Completion waits for the animation, so it must not have run by the time the call returns.
    EXPECT_FALSE(done);
    stepFrames(30);
    EXPECT_TRUE(done);
    expectConsistent();
    for (IndexPath p : table->indexPathsForVisibleRows()) {
        std::string name = nameAt(p);
        if (name == "new") continue;
        // The ten rows now visible are "new" and nine that were visible before. A name missing
        // from the map would give a null cell here and fail.
        EXPECT_EQ(table->cellForRowAtIndexPath(p), before[name]) << name << " got another cell";
    }

    // Sections too: drop section 0, the old section 1 comes first.
    rows->sections.erase(rows->sections.begin());
    table->deleteSections({0});
    EXPECT_EQ(table->numberOfSections(), 1);
    expectConsistent();
    EXPECT_EQ(nameAt({0, 0}), "b0");
}

TEST_F(TableViewTest, UpdatesThatDisagreeWithTheDataSourceFailClearly) {
    rows->sections = {Rows::names("a", 5)};
    // Lets the table take in the five rows before a case alters them, so the update has an old
    // count to be checked against.
    table->layoutIfNeeded();
    // Each case pairs an edit of the data with an announcement that does not fit it, and names a
    // part of the error text expected.
    struct Case {
        const char* name;
        std::function<void(Rows&)> data;
        std::function<void(TableView&)> change;
        const char* message;
    };
    std::vector<Case> cases = {
        {"row added without insert", [](Rows& r) { r.sections[0].push_back("x"); },
         [](TableView& t) {
             t.reloadRowsAtIndexPaths({{0, 0}});
         },
         "invalid number of rows in section 0"},
        {"insert past the end", [](Rows& r) { r.sections[0].push_back("x"); },
         [](TableView& t) {
             // With six rows in the data the last valid index is 5, so row 7 cannot exist.
             t.insertRowsAtIndexPaths({{0, 7}});
         },
         "does not exist after the update"},
        {"delete twice",
         [](Rows& r) {
             // Two rows really go, so the count would agree with two deletions; what is wrong is
             // naming the same row twice.
             r.sections[0].pop_back();
             r.sections[0].pop_back();
         },
         [](TableView& t) {
             t.deleteRowsAtIndexPaths({{0, 1}, {0, 1}});
         },
         "changed more than once"},
        {"section count", [](Rows& r) { r.sections.push_back({"s"}); },
         [](TableView& t) { t.insertRowsAtIndexPaths({}); }, "invalid number of sections"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.data(*rows);
        try {
            c.change(*table);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The table starts over from the data source and stays usable.
        expectConsistent();
        // Restores the five rows so that the next case starts from the same state.
        rows->sections = {Rows::names("a", 5)};
        table->reloadData();
        expectConsistent();
    }
}

TEST_F(TableViewTest, PlainHeadersPinToTheTopUntilTheirSectionScrollsAway) {
    struct Headers : Rows {
        std::shared_ptr<View> viewForHeaderInSection(TableView&, int s) override {
            auto v = std::make_shared<View>();
            // The tag identifies the section a header was made for.
            v->setTag(100 + s);
            return v;
        }
    };
    auto data = std::make_shared<Headers>();
    data->sections = {Rows::names("a", 10), Rows::names("b", 10), Rows::names("c", 10)};
    table->dataSource = data;
    table->delegate = data;
    table->sectionHeaderHeight = 30;
    // Sections are 30 + 440 = 470 high.
    struct Case {
        double offset;
        int section;
        double y;  // of the header, or -1: not shown
    };
    // A pinned header sits at the offset until its section's end pushes it up: section 0 ends at
    // 470, so its 30-point header goes no lower than 440. At offset 450 it is at 440 while header
    // 1 waits in place at 470. At 470 header 0 lies wholly above the bounds and is gone. Section 2
    // starts at 940, so at 1000 its header is pinned.
    for (Case c : std::vector<Case>{{0, 0, 0},
                                    {100, 0, 100},
                                    {430, 0, 430},
                                    {450, 0, 440},
                                    {450, 1, 470},
                                    {469, 0, 440},
                                    {470, 0, -1},
                                    {470, 1, 470},
                                    {600, 1, 600},
                                    {1000, 2, 1000}}) {
        table->setContentOffset({0, c.offset});
        auto header = table->headerViewForSection(c.section);
        if (c.y < 0) {
            EXPECT_FALSE(header) << "offset " << c.offset;
            continue;
        }
        ASSERT_TRUE(header) << "offset " << c.offset;
        EXPECT_EQ(header->tag(), 100 + c.section);
        EXPECT_EQ(header->frame(), (gfx::Rect{0, c.y, 320, 30})) << "offset " << c.offset;
        // Above every row.
        auto& subs = table->subviews();
        // Later subviews are drawn on top, so no cell may follow the header in the list.
        auto at = std::find(subs.begin(), subs.end(), header);
        EXPECT_TRUE(std::none_of(at, subs.end(),
                                 [](auto& v) { return dynamic_cast<TableNameCell*>(v.get()) != nullptr; }));
    }

    // Grouped tables do not pin.
    auto grouped = TableView::create({0, 0, 320, 440}, TableViewStyle::Grouped);
    grouped->registerClass<TableNameCell>("Name");
    grouped->dataSource = data;
    grouped->delegate = data;
    grouped->sectionHeaderHeight = 30;
    // Header 0 keeps its place at 0 to 30, so at offset 100 it is out of sight and has no view. At
    // offset 20 its lower ten points still show, at the unpinned y of 0.
    grouped->setContentOffset({0, 100});
    EXPECT_FALSE(grouped->headerViewForSection(0));
    grouped->setContentOffset({0, 20});
    EXPECT_EQ(grouped->headerViewForSection(0)->frame().y(), 0);
}

TEST_F(TableViewTest, SectionTitlesMakeHeaders) {
    struct Titled : Rows {
        std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
            // A section without a title gets no header: its height is 0 and it has no header view.
            if (s == 1) return std::nullopt;
            return "Section " + std::to_string(s);
        }
    };
    auto data = std::make_shared<Titled>();
    data->sections = {Rows::names("a", 2), Rows::names("b", 2), Rows::names("c", 2)};
    table->dataSource = data;
    table->delegate = data;
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 28);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
    // Section 0 takes a 28-point header and two rows, section 1 just its two rows, then comes
    // section 2's own header: 232 in all.
    EXPECT_EQ(table->rectForRowAtIndexPath({2, 0}).y(), 28 + 88 + 88 + 28);
    auto header = table->headerViewForSection(2);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->subviews().size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Label>(header->subviews()[0])->text(), "Section 2");
    EXPECT_FALSE(table->headerViewForSection(1));
}

TEST_F(TableViewTest, GeometryAndIndexPathAtPoint) {
    rows->sections = {Rows::names("a", 3), Rows::names("b", 2)};
    rows->heights = {10, 20, 30};
    table->sectionHeaderHeight = 5;
    table->sectionFooterHeight = 7;
    // Section 0: header 0..5, rows 5..15, 15..35, 35..65, footer 65..72. Section 1: header 72..77, rows
    // at 44.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), (gfx::Rect{0, 35, 320, 30}));
    // Section 1 starts at 72; its header and first row take 5 and 44, which puts row 1 at 121. The
    // delegate gives no height for this section, so the rows are 44 high.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), (gfx::Rect{0, 121, 320, 44}));
    EXPECT_EQ(table->rectForSection(1), (gfx::Rect{0, 72, 320, 5 + 88 + 7}));
    EXPECT_EQ(table->contentSize().height, 172);
    struct Case {
        gfx::Point point;
        std::optional<IndexPath> expected;
    };
    // A row owns its top edge but not its bottom one: y 14.9 is row 0 and y 15 is row 1. Point 170
    // falls in the second footer, 165 to 172, and 500 is past the content.
    for (Case c : std::vector<Case>{{{10, 0}, std::nullopt},     // header
                                    {{10, 5}, IndexPath{0, 0}},  // first row's top edge
                                    {{10, 14.9}, IndexPath{0, 0}},
                                    {{10, 15}, IndexPath{0, 1}},
                                    {{10, 64}, IndexPath{0, 2}},
                                    {{10, 66}, std::nullopt},  // footer
                                    {{319, 80}, IndexPath{1, 0}},
                                    {{330, 80}, std::nullopt},  // beside the table
                                    {{10, 170}, std::nullopt},
                                    {{10, 500}, std::nullopt}}) {
        EXPECT_EQ(table->indexPathForRowAtPoint(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
}

TEST_F(TableViewTest, ScrollToRowPositions) {
    rows->sections = {Rows::names("a", 100)};  // 4400 high, 440 shown
    table->setContentInset({20, 0, 10, 0});
    struct Case {
        int row;
        TableViewScrollPosition position;
        double from, expected;
    };
    using P = TableViewScrollPosition;
    // The insets leave 20 to 430 of the table's height for rows. Middle centres row 50 there: 2222
    // - 225 = 1997. None moves as little as needed: from 2100 the row is already in view, from 0
    // it comes up to the bottom edge, from 3000 down to the top edge. Row 99 at Top would need
    // 4336, but the content ends at offset 3970.
    for (Case c : std::vector<Case>{{50, P::Top, 0, 2200 - 20},
                                    {50, P::Middle, 0, 2222 - (440 + 20 - 10) / 2.0},
                                    {50, P::Bottom, 0, 2244 - 440 + 10},
                                    {50, P::None, 2100, 2100},  // already fully visible
                                    {50, P::None, 0, 2244 - 440 + 10},
                                    {50, P::None, 3000, 2200 - 20},
                                    {0, P::Bottom, 500, -20},  // clamped at the top inset
                                    {99, P::Top, 0, 4400 + 10 - 440}}) {
        table->setContentOffset({0, c.from});
        table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.expected)
            << c.row << " " << static_cast<int>(c.position);
        expectConsistent();
    }
    table->setContentOffset({0, 0});
    table->scrollToRowAtIndexPath({0, 60}, P::Top, true);
    stepFrames(30);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 2640 - 20);
    EXPECT_EQ(nameAt({0, 60}), "a60");
    // Valid rows are 0 to 99; one past the end throws rather than being clamped.
    EXPECT_THROW(table->scrollToRowAtIndexPath({0, 100}, P::Top, false), std::out_of_range);
}

TEST_F(TableViewTest, SelfSizingRowsTakeTheirCellsHeight) {
    struct Tall : TableNameCell {
        gfx::Size sizeThatFits(gfx::Size s) const override { return {s.width, name.size() * 10.0}; }
    };
    // Registering the identifier again replaces the cell class. The data source's cast still holds
    // because Tall derives from TableNameCell.
    table->registerClass<Tall>("Name");
    table->rowHeight = TableView::automaticDimension;
    table->estimatedRowHeight = 44;
    rows->sections = {{"aaaaa", "bb", "cccccccc", "d"}};  // 50, 20, 80, 10
    table->layoutIfNeeded();
    // Uses the measured 50 and 20 of the rows above. With the estimate of 44 this row would start
    // at 88 and the content would be 176 high, not 160.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), (gfx::Rect{0, 70, 320, 80}));
    EXPECT_EQ(table->contentSize().height, 160);
    expectConsistent();
}

TEST_F(TableViewTest, TappingSelectsARow) {
    auto window = std::make_shared<Window>(gfx::Rect{0, 0, 320, 440});
    window->addSubview(table);
    TestDriver driver{window};
    rows->sections = {Rows::names("a", 20)};
    table->layoutIfNeeded();
    driver.tap({100, 100});  // row 2
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    stepFrames(30);
    driver.tap({100, 10});  // row 0
    // Selecting another row drops the earlier selection, and the delegate hears of it.
    EXPECT_EQ(rows->deselected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 0}}));

    // A drag scrolls the rows under the finger, and the glide after it keeps the cells coming.
    driver.drag({100, 400}, {100, 100}, 0.1);
    double afterDrag = table->contentOffset().y;
    // The finger travels 300 points; the lower bound leaves room for travel that does not turn
    // into scrolling.
    EXPECT_GT(afterDrag, 250);
    expectConsistent();
    stepFrames(60);
    EXPECT_GT(table->contentOffset().y, afterDrag);
    expectConsistent();
    // Brings rows 0 and 1 back on screen, since the checks below dereference their cells.
    table->setContentOffset({0, 0});

    // The selection follows its row through changes.
    rows->sections[0].insert(rows->sections[0].begin(), "top");
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isSelected());
}

}  // namespace

namespace {

// Darkest pixel (0 black .. 1 white) of a rectangle of a picture at scale 2.
double darkest(const gfx::Image& image, gfx::Rect r) {
    // Starts at white, so an area without pixels counts as blank.
    double v = 1;
    // Points become pixels by doubling, so the picture must be taken at scale 2. A strip at y
    // 43.5, half a point high, is exactly pixel row 87.
    for (int y = int(r.minY() * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.minX() * 2); x < int(r.maxX() * 2); ++x) {
            auto p = image.pixelAt(x, y);
            // Averages the channels and lays the pixel over white: opaque black gives 0,
            // half-transparent black 0.5, and a fully transparent pixel 1.
            v = std::min(v, (p.red + p.green + p.blue) / 3 * p.alpha + (1 - p.alpha));
        }
    return v;
}

}  // namespace

TEST_F(TableViewTest, AccessoriesAndSeparatorsAreDrawn) {
    using Type = TableViewCellAccessoryType;
    for (Type type : {Type::None, Type::DisclosureIndicator, Type::Checkmark, Type::DetailButton,
                      Type::DetailDisclosureButton}) {
        auto cell = std::make_shared<TableViewCell>();
        cell->setFrame({0, 0, 320, 44});
        cell->setAccessoryType(type);
        cell->layoutIfNeeded();
        auto image = Renderer::snapshot(*cell, 2);
        ASSERT_TRUE(image);
        // The area covers the right 60 points and stops at y 40, so the separator at 43.5 cannot
        // be mistaken for an accessory.
        bool drawn = darkest(*image, {260, 4, 60, 36}) < 0.9;
        EXPECT_EQ(drawn, type != Type::None) << static_cast<int>(type);
        // The type with both button and indicator must leave at least 50 points free of content;
        // for the others the content just has to stay within the cell.
        EXPECT_EQ(
            cell->contentView()->frame().maxX() <= 320 - (type == Type::DetailDisclosureButton ? 50 : 0),
            true);
        // The separator: a hairline along the bottom, from the inset to the right edge.
        EXPECT_LT(darkest(*image, {20, 43.5, 200, 0.5}), 0.9);
        EXPECT_GT(darkest(*image, {0, 43.5, 14, 0.5}), 0.99);
    }
    // A table without separators hides its cells' hairlines.
    rows->sections = {{"a", "b"}};
    table->separatorStyle = TableView::SeparatorStyle::None;
    table->reloadData();
    table->layoutIfNeeded();
    auto image = Renderer::snapshot(*table, 2);
    // The strip is the bottom of row 0, the same place where the cell on its own showed its
    // hairline above.
    EXPECT_GT(darkest(*image, {20, 43.5, 200, 0.5}), 0.99);
}
