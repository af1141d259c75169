/*
 * Exercises a collection view end to end: flow layout geometry, cell reuse, batch updates, pinned
 * headers, hit testing, scrolling to items, a custom layout, layout transitions, taps and status
 * bar taps. Tests write names into a shared Items object, which answers the view's data source and
 * delegate calls; the view takes positions from its layout and fills dequeued NameCell objects,
 * which record what happens to them. After a change, expectConsistent compares the cells on screen
 * with both the layout's attributes and the names in Items. Changed data has to be announced by a
 * reload or a batch update, and animations progress as a test steps the clock.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/Window.h"

using namespace views;

namespace gfx {
// GoogleTest finds PrintTo by argument-dependent lookup, so an overload has to sit in the
// namespace of the type it prints. With it a failed comparison reads like {0, 85, 80, 80}.
static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << "}";
}
static void PrintTo(const Size& s, std::ostream* os) {
    *os << "{" << s.width << ", " << s.height << "}";
}
static void PrintTo(const Point& p, std::ostream* os) {
    *os << "{" << p.x << ", " << p.y << "}";
}
}  // namespace gfx
namespace views {
// IndexPath belongs to views, hence a second namespace block: in gfx the lookup would not find
// this overload.
static void PrintTo(const IndexPath& p, std::ostream* os) {
    *os << p.description();
}
}  // namespace views

namespace {

// A cell that carries its item's name, so a test can tell which item a reused cell now shows, and
// that logs reuse and layout transitions. The logged layout pointers are non-owning and serve for
// identity comparison, so a test must keep the layouts alive while it compares them.
struct NameCell : CollectionViewCell {
    std::string name;
    int reuses = 0;
    int applied = 0;
    std::vector<std::string> transitions;
    std::vector<std::pair<CollectionViewLayout*, CollectionViewLayout*>> transitionLayouts;
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        ++reuses;
    }
    // Counts the call without reading the attributes. The geometry checks in expectConsistent
    // therefore depend on the view placing the cell outside this hook.
    void applyLayoutAttributes(const CollectionViewLayoutAttributes&) override { ++applied; }
    void willTransitionFromLayout(CollectionViewLayout* from, CollectionViewLayout* to) override {
        transitions.push_back("will");
        transitionLayouts.push_back({from, to});
    }
    void didTransitionFromLayout(CollectionViewLayout* from, CollectionViewLayout* to) override {
        transitions.push_back("did");
        transitionLayouts.push_back({from, to});
    }
};

// Data source and delegate in one. An item's name is sections[section][row], and tests edit these
// vectors directly, so the view's idea of the counts can differ from the data until a reload or
// batch update.
struct Items : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    std::vector<std::vector<std::string>> sections;
    // Sizes for chosen items; a path without an entry takes the layout's itemSize.
    std::map<IndexPath, gfx::Size> sizes;
    std::vector<IndexPath> selected;

    // Numbers from zero: names("a", 3) gives a0, a1, a2. Prefixes must differ between sections,
    // because expectConsistent treats a repeated name as an item shown twice.
    static std::vector<std::string> names(const std::string& prefix, int n) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
        return v;
    }
    int numberOfSectionsInCollectionView(CollectionView&) override {
        return static_cast<int>(sections.size());
    }
    int numberOfItemsInSection(CollectionView&, int s) override {
        return static_cast<int>(sections[static_cast<size_t>(s)].size());
    }
    // The static cast holds because the tests register NameCell, or a class derived from it, under
    // "Cell". The name is written on each dequeue, since a reused cell still carries that of its
    // former item.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, IndexPath p) override {
        auto cell = std::static_pointer_cast<NameCell>(cv.dequeueReusableCell("Cell", p));
        cell->name = sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)];
        return cell;
    }
    // Serves headers and footers alike: SetUp registers both kinds under the identifier "Header",
    // and the kind keeps them apart. The tag records the section.
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView& cv,
                                                                              const std::string& kind,
                                                                              IndexPath p) override {
        auto v = cv.dequeueReusableSupplementaryView(kind, "Header", p);
        v->setTag(p.section);
        return v;
    }
    std::optional<gfx::Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                                    IndexPath p) override {
        auto it = sizes.find(p);
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    }
    void didSelectItemAtIndexPath(CollectionView&, IndexPath p) override { selected.push_back(p); }
    int scrollToTopAsked = 0;
    // Refuses the scroll and counts the question, so a test can tell a refusal from not having
    // been asked.
    bool scrollViewShouldScrollToTop(ScrollView&) override {
        ++scrollToTopAsked;
        return false;
    }
};

// Fixture with a 335 by 400 view over a flow layout. Members are initialised in declaration order,
// and cv is created from flow, so flow has to stay declared before it.
class CollectionViewTest : public views::test::ViewsTest {
protected:
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<CollectionViewFlowLayout> flow = std::make_shared<CollectionViewFlowLayout>();
    std::shared_ptr<CollectionView> cv = CollectionView::create({0, 0, 335, 400}, flow);

    // Classes are registered before the data source is attached, so that a cell requested from
    // then on can be dequeued by its identifier.
    void SetUp() override {
        ViewsTest::SetUp();
        cv->registerClass<NameCell>("Cell");
        cv->registerClassForSupplementaryView<CollectionReusableView>(
            CollectionView::elementKindSectionHeader, "Header");
        cv->registerClassForSupplementaryView<CollectionReusableView>(
            CollectionView::elementKindSectionFooter, "Header");
        cv->dataSource = items;
        cv->delegate = items;
    }
    // Reads the layout's answer, not the cell's position, so it also works for items off screen.
    // The path must exist in the layout, because the result is dereferenced unchecked.
    gfx::Rect frameOf(IndexPath p) { return cv->layoutAttributesForItemAtIndexPath(p)->frame; }
    // An item without a cell at the moment yields "(none)", which makes a comparison fail readably
    // instead of dereferencing null.
    std::string nameAt(IndexPath p) {
        auto cell = std::static_pointer_cast<NameCell>(cv->cellForItemAtIndexPath(p));
        return cell ? cell->name : "(none)";
    }
    // Checks the invariant that the cells on screen are those the layout asks for, in the right
    // place and with the right name. It can be called after any settled change, but not in the
    // middle of an animation that still has to move cells.
    void expectConsistent() {
        std::set<std::string> shown;
        for (IndexPath p : cv->indexPathsForVisibleItems()) {
            auto cell = cv->cellForItemAtIndexPath(p);
            // Compares centre and bounds instead of the cell's frame: a transform, such as the
            // doubling in DiagonalLayout, alters a view's frame but leaves these two alone.
            EXPECT_EQ(cell->center(), cv->layoutAttributesForItemAtIndexPath(p)->center()) << p.description();
            EXPECT_EQ(cell->bounds().size, frameOf(p).size) << p.description();
            EXPECT_TRUE(frameOf(p).intersects(cv->bounds())) << p.description();
            EXPECT_EQ(nameAt(p), items->sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
            EXPECT_TRUE(shown.insert(nameAt(p)).second) << "shown twice: " << nameAt(p);
        }
        size_t cells = 0;
        // Counts the NameCells really in the view tree. A recycled cell left behind as a subview
        // would make this exceed the number of names shown.
        for (auto& v : cv->subviews()) cells += dynamic_cast<NameCell*>(v.get()) != nullptr;
        EXPECT_EQ(cells, shown.size());
    }
};

// Table-driven: a case configures a fresh layout and the shared data, then lists the frames worth
// checking and the content size. The sums behind the expected numbers stand beside the cases.
TEST_F(CollectionViewTest, FlowLayoutFrames) {
    struct Case {
        const char* name;
        std::function<void(CollectionViewFlowLayout&, Items&)> setup;
        std::vector<std::pair<IndexPath, gfx::Rect>> frames;
        gfx::Size contentSize;
    };
    std::vector<Case> cases = {
        {"grid of four 80-point squares in 335 points",
         [](CollectionViewFlowLayout& f, Items& d) {
             // Four squares and three gaps take 4 * 80 + 3 * 5 = 335, the exact width. The last
             // line holds two items, whose gap takes up the spare 175, so item 5 starts at 80 +
             // 175 = 255. The height is 80 + 5 + 80 = 165.
             f.itemSize = {80, 80};
             f.minimumInteritemSpacing = f.minimumLineSpacing = 5;
             d.sections = {Items::names("a", 6)};
         },
         {{{0, 0}, {0, 0, 80, 80}},
          {{0, 3}, {255, 0, 80, 80}},
          {{0, 4}, {0, 85, 80, 80}},
          {{0, 5}, {255, 85, 80, 80}}},
         {335, 165}},
        {"insets, a header and a footer per section; spare room spread between items; a lone item centred",
         [](CollectionViewFlowLayout& f, Items& d) {
             // The insets run top, left, bottom, right. The first item stands at y 45 + 15 = 60,
             // the second line at 60 + 50 + 20 = 130. A lone item is centred between the insets:
             // 12 + (287 - 100) / 2 = 105.5. Section 0 ends at 130 + 50 + 15 + 10 = 205, where the
             // second header begins.
             f.itemSize = {100, 50};
             f.minimumInteritemSpacing = 10;
             f.minimumLineSpacing = 20;
             f.sectionInset = {15, 12, 15, 36};
             f.headerReferenceSize = {200, 45};
             f.footerReferenceSize = {0, 10};
             d.sections = {Items::names("a", 3), Items::names("b", 1)};
         },
         // Width 335 - 48 = 287 fits two items; the gap grows to 87.
         {{{0, 0}, {12, 60, 100, 50}},
          {{0, 1}, {199, 60, 100, 50}},
          {{0, 2}, {105.5, 130, 100, 50}},
          {{1, 0}, {105.5, 205 + 45 + 15, 100, 50}}},
         {335, 205 + 45 + 15 + 50 + 15 + 10}},
        {"delegate sizes: a line is as tall as its tallest item, the others centred in it",
         [](CollectionViewFlowLayout& f, Items& d) {
             // Three items of 100 leave 35, so the gaps are 17.5 and the items start at 0, 117.5
             // and 235. The line is 80 high, which puts a 40-point item at (80 - 40) / 2 = 20.
             // Item 3 fills the width and gets a line to itself at y 80.
             f.itemSize = {100, 40};
             f.minimumInteritemSpacing = 0;
             f.minimumLineSpacing = 0;
             d.sections = {Items::names("a", 4)};
             d.sizes[{0, 1}] = {100, 80};
             d.sizes[{0, 3}] = {335, 10};
         },
         {{{0, 0}, {0, 20, 100, 40}},
          {{0, 1}, {117.5, 0, 100, 80}},
          {{0, 2}, {235, 20, 100, 40}},
          {{0, 3}, {0, 80, 335, 10}}},
         {335, 90}},
        {"packed lines: a grid whose short lines start where the full ones do, at the minimum spacing",
         [](CollectionViewFlowLayout& f, Items& d) {
             // The same grid as the first case, but item 4 stays at x 0 and the lone item of
             // section 1 is not centred. Section 0 is 80 + 5 + 80 = 165 high, so section 1 begins
             // there.
             f.itemSize = {80, 80};
             f.minimumInteritemSpacing = f.minimumLineSpacing = 5;
             f.packsLines = true;
             d.sections = {Items::names("a", 5), Items::names("b", 1)};
         },
         // Four of 80 at 5 apart take 335 - 0: a full line; 335 - 335 = 0 spare. A short line: 0, 85...
         {{{0, 3}, {255, 0, 80, 80}}, {{0, 4}, {0, 85, 80, 80}}, {{1, 0}, {0, 165, 80, 80}}},
         {335, 245}},
        {"packed lines with room to spare: the grid stands centred, its short lines aligned to it",
         [](CollectionViewFlowLayout& f, Items& d) {
             // A fifth item would need 370 points, so a line holds four. The second line starts at
             // the same 20 as the first and its second item at 20 + 75 = 95; nothing is stretched
             // to the right edge.
             f.itemSize = {70, 70};
             f.minimumInteritemSpacing = f.minimumLineSpacing = 5;
             f.packsLines = true;
             d.sections = {Items::names("a", 6)};
         },
         // Four of 70 at 5 apart take 295 of 335: 20 on each side.
         {{{0, 0}, {20, 0, 70, 70}},
          {{0, 3}, {245, 0, 70, 70}},
          {{0, 4}, {20, 75, 70, 70}},
          {{0, 5}, {95, 75, 70, 70}}},
         {335, 145}},
        {"horizontal: items fill columns top to bottom, headers stand before their section",
         [](CollectionViewFlowLayout& f, Items& d) {
             // Here a line is a column: interitem spacing runs down and line spacing across. Two
             // items and a gap fill 190 + 20 + 190 = 400. The third item is alone in its column,
             // centred at (400 - 190) / 2 = 105. The header takes 30 of width, its 999 height
             // having no effect on the positions. Section 0 ends at 145 + 100 + 5 = 250.
             f.scrollDirection = CollectionViewScrollDirection::Horizontal;
             f.itemSize = {100, 190};
             f.minimumInteritemSpacing = 20;
             f.minimumLineSpacing = 10;
             f.sectionInset = {0, 5, 0, 5};
             f.headerReferenceSize = {30, 999};
             d.sections = {Items::names("a", 3), Items::names("b", 2)};
         },
         {{{0, 0}, {35, 0, 100, 190}},
          {{0, 1}, {35, 210, 100, 190}},
          {{0, 2}, {145, 105, 100, 190}},
          {{1, 0}, {250 + 30 + 5, 0, 100, 190}},
          {{1, 1}, {285, 210, 100, 190}}},
         {390, 400}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        flow = std::make_shared<CollectionViewFlowLayout>();
        // The layout is new for each case but items is shared, so sizes from the delegate case
        // would otherwise leak into the later ones.
        items->sizes.clear();
        c.setup(*flow, *items);
        cv->setCollectionViewLayout(flow);
        // The setup also replaced the sections, which installing a layout does not announce; the
        // reload makes the view count them again.
        cv->reloadData();
        for (auto& [p, frame] : c.frames) EXPECT_EQ(frameOf(p), frame) << p.description();
        EXPECT_EQ(cv->contentSize(), c.contentSize);
        expectConsistent();
    }
}

TEST_F(CollectionViewTest, ScrollingAThousandItemsReusesAHandfulOfCells) {
    flow->itemSize = {80, 80};
    flow->minimumInteritemSpacing = flow->minimumLineSpacing = 5;
    items->sections = {Items::names("i", 1000)};             // 250 rows of four, 85 apart
    EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 20u);  // rows 0..4 reach into 400
    std::set<NameCell*> seen;
    // A step of 61 is less than the row pitch of 85, so no row is skipped. The offsets end at
    // 20801, where the view reaches down to 21201 and so meets the last row, which starts at
    // 21165.
    for (double y = 0; y <= cv->contentSize().height - 400; y += 61) {
        cv->setContentOffset({0, y});
        for (auto& cell : cv->visibleCells()) seen.insert(static_cast<NameCell*>(cell.get()));
        // A 400-point window over rows of 80 at a pitch of 85 meets at most six rows, hence 24
        // items.
        ASSERT_LE(cv->indexPathsForVisibleItems().size(), 24u);
    }
    expectConsistent();
    // The limit allows one row of four beyond the 24 that can be visible at once.
    EXPECT_LE(cv->cellsCreated(), 28u);
    // Equality means that no cell was created without being shown at some offset.
    EXPECT_EQ(seen.size(), cv->cellsCreated());
    int reuses = 0;
    for (auto* c : seen) reuses += c->reuses;
    // The pass shows 1000 items with at most 28 cells, so at least 972 showings need a reused
    // cell.
    EXPECT_GT(reuses, 900);
}

TEST_F(CollectionViewTest, BatchUpdatesAppendSectionsAndItemsAndKeepCells) {
    flow->itemSize = {335, 50};
    flow->minimumLineSpacing = 0;
    flow->headerReferenceSize = {0, 20};
    items->sections = {Items::names("a", 3)};
    // Cells by name, held strongly, so that the later comparisons are about the very same objects
    // and not about equal-looking replacements.
    std::map<std::string, std::shared_ptr<CollectionViewCell>> before;
    for (IndexPath p : cv->indexPathsForVisibleItems()) before[nameAt(p)] = cv->cellForItemAtIndexPath(p);
    ASSERT_EQ(before.size(), 3u);

    // A page arrives: two more items for the last section and a new section, as a paging list does it.
    bool done = false;
    // The data changes inside the block together with the announcements. Insertions name positions
    // in the finished data: the section becomes a0, x, a1, a2, a3, so the new items are 1 and 4,
    // and a1 and a2 move to 2 and 3.
    cv->performBatchUpdates(
        [&] {
            items->sections[0].insert(items->sections[0].begin() + 1, "x");
            items->sections[0].push_back("a3");
            items->sections.push_back(Items::names("b", 2));
            cv->insertSections({1});
            cv->insertItemsAtIndexPaths({{0, 1}, {0, 4}, {1, 0}, {1, 1}});
        },
        [&](bool finished) { done = finished; });
    // The completion belongs to the end of the animation, so it must not have run before a frame
    // is stepped.
    EXPECT_FALSE(done);
    // The kept cells glide to their new places.
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 2})->layer()->presentation().frame(),
              (gfx::Rect{0, 70, 335, 50}));
    stepFrames(30);
    EXPECT_TRUE(done);
    expectConsistent();
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 0}), before["a0"]);
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 2}), before["a1"]);
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 3}), before["a2"]);
    // The header's 20 and two items of 50 put a1 at 120, whereas the presentation above still
    // started from 70. Five items end at 20 + 250 = 270, where the new section's header goes.
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 2})->frame(), (gfx::Rect{0, 120, 335, 50}));
    EXPECT_EQ(cv->supplementaryViewForElementKind(CollectionView::elementKindSectionHeader, {1, 0})->frame(),
              (gfx::Rect{0, 270, 335, 20}));

    // Reloads and deletions drop the cell; a move keeps it.
    auto a2 = cv->cellForItemAtIndexPath({0, 3});
    // This time the data is edited ahead of the batch. Deletions and the source of a move count in
    // the old order a0, x, a1, a2, a3, and the destination of the move in the new one.
    items->sections[0] = {"a0", "a2", "x", "a3"};  // a1 deleted, a2 moved to 1
    cv->performBatchUpdates([&] {
        cv->deleteItemsAtIndexPaths({{0, 2}});
        cv->moveItemAtIndexPath({0, 3}, {0, 1});
        cv->reloadItemsAtIndexPaths({{0, 0}});
    });
    stepFrames(30);
    expectConsistent();
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 1}), a2);

    // A count that does not add up fails with a clear message, and the view starts over.
    items->sections[1].push_back("b2");
    try {
        // Two items less one deletion make one, but the data now holds three, so the update must
        // throw.
        cv->performBatchUpdates([&] { cv->deleteItemsAtIndexPaths({{1, 0}}); });
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("invalid number of items in section 1"), std::string::npos)
            << e.what();
    }
    expectConsistent();
    // Three is the count in the data, which shows that the failed batch did not leave the view
    // with its old two.
    EXPECT_EQ(cv->numberOfItemsInSection(1), 3);
}

// A pinned header stands at the visible top, offset + 64, but not above its natural place nor
// lower than 40 points before its section's end. At offset 450 the visible top is 514, yet section
// 0 ends at 540 and holds its header at 500, while the next header is still at 540.
TEST_F(CollectionViewTest, PinnedHeadersFollowTheVisibleTop) {
    flow->itemSize = {335, 100};
    flow->minimumLineSpacing = 0;
    flow->headerReferenceSize = {0, 40};
    flow->sectionHeadersPinToVisibleBounds = true;
    items->sections = {Items::names("a", 5), Items::names("b", 5)};  // sections of 540
    cv->setContentInset({64, 0, 0, 0});
    struct Case {
        double offset;
        int section;
        double y;  // -1: not shown
    };
    for (Case c : std::vector<Case>{{-64, 0, 0},
                                    {0, 0, 64},
                                    {300, 0, 364},
                                    {450, 0, 500},
                                    {450, 1, 540},
                                    {600, 0, -1},
                                    {600, 1, 664},
                                    {680, 1, 744}}) {
        cv->setContentOffset({0, c.offset});
        auto header =
            cv->supplementaryViewForElementKind(CollectionView::elementKindSectionHeader, {c.section, 0});
        if (c.y < 0) {
            // At offset 600 the first header can be no lower than 500 to 540, which is above the
            // bounds, so no view for it may remain.
            EXPECT_FALSE(header) << c.offset;
            continue;
        }
        ASSERT_TRUE(header) << c.offset;
        EXPECT_EQ(header->frame(), (gfx::Rect{0, c.y, 335, 40})) << c.offset;
        // The raised z position keeps the pinned header over the cells that scroll beneath it.
        EXPECT_EQ(header->layer()->zPosition(), 1024);
    }
}

TEST_F(CollectionViewTest, IndexPathAtPointAndScrollToItem) {
    flow->itemSize = {80, 80};
    flow->minimumInteritemSpacing = flow->minimumLineSpacing = 5;
    flow->headerReferenceSize = {0, 30};
    items->sections = {Items::names("a", 100)};  // rows start at 30 + 85 k
    // Rows are 80 high at a pitch of 85, and the top edge belongs to the item. Point (334, 150)
    // lies in row 1, from 115 to 195, and in column 3, from 255 to 335: item 7.
    struct PointCase {
        gfx::Point point;
        std::optional<IndexPath> expected;
    };
    for (PointCase c : std::vector<PointCase>{{{10, 10}, std::nullopt},  // header
                                              {{10, 30}, IndexPath{0, 0}},
                                              {{82, 40}, std::nullopt},  // between items
                                              {{334, 150}, IndexPath{0, 7}},
                                              {{10, 30 + 85 * 24 + 79}, IndexPath{0, 96}},
                                              {{10, 5000}, std::nullopt}}) {
        EXPECT_EQ(cv->indexPathForItemAtPoint(c.point), c.expected) << c.point.x << "," << c.point.y;
    }

    namespace P = CollectionViewScrollPosition;
    // Expected offsets are clamped to 0..1750. Item 99 starts at 2070 but can rise no further than
    // 1750; item 0 at the bottom would need 110 - 400 = -290 and gets 0. With None an item in view
    // leaves the offset alone, otherwise the view scrolls just far enough: 960 - 400 = 560.
    struct ScrollCase {
        int item;
        unsigned position;
        double from, expected;
    };
    // Item 40 is in row 10: 880..960. Content is 30 + 25 * 85 - 5 = 2150 high.
    for (ScrollCase c : std::vector<ScrollCase>{{40, P::Top, 0, 880},
                                                {40, P::CenteredVertically, 0, 920 - 200},
                                                {40, P::Bottom, 0, 960 - 400},
                                                {40, P::None, 700, 700},
                                                {40, P::None, 0, 560},
                                                {99, P::Top, 0, 2150 - 400},
                                                {0, P::Bottom, 900, 0}}) {
        cv->setContentOffset({0, c.from});
        cv->scrollToItemAtIndexPath({0, c.item}, c.position, false);
        EXPECT_DOUBLE_EQ(cv->contentOffset().y, c.expected) << c.item << " " << c.position;
        // The cell must be there right after the jump, without a frame being stepped.
        EXPECT_EQ(nameAt({0, c.item}), "a" + std::to_string(c.item));
    }
    cv->setContentOffset({0, 0});
    // Item 60 is in row 15, which starts at 30 + 85 * 15 = 1305, within the clamp.
    cv->scrollToItemAtIndexPath({0, 60}, P::Top, true);
    stepFrames(30);
    EXPECT_DOUBLE_EQ(cv->contentOffset().y, 30 + 85 * 15);
    EXPECT_THROW(cv->scrollToItemAtIndexPath({0, 100}, P::Top, false), std::out_of_range);
}

// A layout of its own: items on a diagonal, each half-transparent and above the one before, with its own
// attributes class; it keeps the content offset on whole items.
struct StepAttributes : CollectionViewLayoutAttributes {
    int step = 0;
    // Overridden so that a copy is a StepAttributes too; a copy made as the base class would lose
    // step.
    std::shared_ptr<CollectionViewLayoutAttributes> copy() const override {
        return std::make_shared<StepAttributes>(*this);
    }
    // Attributes that differ in step alone must count as unequal, or a change of step could pass
    // for no change.
    bool isEqual(const CollectionViewLayoutAttributes& o) const override {
        return CollectionViewLayoutAttributes::isEqual(o) &&
               step == static_cast<const StepAttributes&>(o).step;
    }
};

// prepareLayout fills the list that the other queries read, so it has to run before them and again
// after invalidation. The two counters let the test see when the view prepares the layout and when
// it asks about bounds changes.
struct DiagonalLayout : CollectionViewLayout {
    int prepared = 0;
    int boundsQuestions = 0;
    AttributesList all;
    std::shared_ptr<CollectionViewLayoutAttributes> makeLayoutAttributes() const override {
        return std::make_shared<StepAttributes>();
    }
    // Item i occupies 100 points from (50i, 50i), so neighbours overlap by half and zIndex decides
    // which is on top. The frame is the untransformed one, and the doubling is handed to the cell
    // separately.
    void prepareLayout() override {
        ++prepared;
        all.clear();
        int n = collectionView()->numberOfItemsInSection(0);
        for (int i = 0; i < n; ++i) {
            auto a = std::static_pointer_cast<StepAttributes>(makeLayoutAttributes());
            a->indexPath = {0, i};
            a->frame = {i * 50.0, i * 50.0, 100, 100};
            a->zIndex = i;
            a->alpha = 0.5;
            a->transform = gfx::AffineTransform::makeScale(2, 2);
            a->step = i;
            all.push_back(a);
        }
    }
    AttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override {
        AttributesList found;
        for (auto& a : all) {
            if (a->frame.intersects(rect)) found.push_back(a);
        }
        return found;
    }
    // A row past the end gives null. The section is ignored, as the layout serves section 0.
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath p) override {
        return p.row < static_cast<int>(all.size()) ? all[static_cast<size_t>(p.row)] : nullptr;
    }
    // The last of n items ends at 50(n - 1) + 100 = 50n + 50.
    gfx::Size collectionViewContentSize() override {
        return {all.size() * 50.0 + 50, all.size() * 50.0 + 50};
    }
    // Answering false keeps the prepared attributes while scrolling, as the test confirms by
    // prepared staying at 1.
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) override {
        ++boundsQuestions;
        return false;
    }
    // Snaps to multiples of 50: 520 becomes 500 and 530 becomes 550.
    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point p) override {
        return {std::round(p.x / 50) * 50, std::round(p.y / 50) * 50};
    }
};

TEST_F(CollectionViewTest, ACustomLayoutPlacesTheCells) {
    // Reads the custom field back. It stays at -1 unless attributes of the layout's own class
    // reach the cell.
    struct StepCell : NameCell {
        int step = -1;
        void applyLayoutAttributes(const CollectionViewLayoutAttributes& a) override {
            if (auto* s = dynamic_cast<const StepAttributes*>(&a)) step = s->step;
        }
    };
    // Registered under the same identifier, so the unchanged data source now dequeues StepCells.
    cv->registerClass<StepCell>("Cell");
    items->sections = {Items::names("d", 40)};
    auto layout = std::make_shared<DiagonalLayout>();
    cv->setCollectionViewLayout(layout);
    EXPECT_EQ(cv->contentSize(), (gfx::Size{2050, 2050}));
    EXPECT_EQ(layout->prepared, 1);
    // The 335 x 400 view at the origin meets items 0..6 (item 7 starts at x 350).
    auto paths = cv->indexPathsForVisibleItems();
    EXPECT_EQ(paths.size(), 7u);
    auto cell = std::static_pointer_cast<StepCell>(cv->cellForItemAtIndexPath({0, 3}));
    EXPECT_EQ(cell->step, 3);
    EXPECT_EQ(cell->center(), (gfx::Point{200, 200}));
    EXPECT_EQ(cell->bounds().size, (gfx::Size{100, 100}));
    EXPECT_EQ(cell->transform(), gfx::AffineTransform::makeScale(2, 2));
    EXPECT_DOUBLE_EQ(cell->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(cell->layer()->zPosition(), 3);
    // The topmost item wins at a point where items overlap.
    EXPECT_EQ(cv->indexPathForItemAtPoint({120, 120}), (IndexPath{0, 2}));

    cv->setContentOffset({500, 500});
    EXPECT_GT(layout->boundsQuestions, 0);
    EXPECT_EQ(layout->prepared, 1);
    expectConsistent();
    // Item 8 ends exactly at 500 and merely touches the bounds, which does not count as
    // intersecting; item 9 spans 450 to 550.
    EXPECT_EQ(cv->indexPathsForVisibleItems().front(), (IndexPath{0, 9}));
    layout->invalidateLayout();
    cv->layoutIfNeeded();
    EXPECT_EQ(layout->prepared, 2);

    // Swapping layouts, animated: cells hear of the transition, the offset lands where the new layout wants.
    auto stepCell = std::static_pointer_cast<NameCell>(cv->cellForItemAtIndexPath({0, 10}));
    cv->setContentOffset({520, 530});
    flow->itemSize = {335, 100};
    bool done = false;
    // The list is as wide as the view, so x must return to 0, while y 530 is within its range and
    // stays. Item 10 starts at 1000 or lower there, below the visible end at 930, and its cell
    // must still hear both transition calls.
    cv->setCollectionViewLayout(flow, true, [&](bool finished) { done = finished; });
    stepFrames(30);
    EXPECT_TRUE(done);
    EXPECT_EQ(stepCell->transitions, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(cv->contentOffset(), (gfx::Point{0, 530}));
    expectConsistent();
}

TEST_F(CollectionViewTest, TappingSelectsAnItem) {
    auto window = std::make_shared<Window>(gfx::Rect{0, 0, 335, 400});
    window->addSubview(cv);
    TestDriver driver{window};
    flow->itemSize = {80, 80};
    flow->minimumInteritemSpacing = flow->minimumLineSpacing = 5;
    items->sections = {Items::names("a", 20)};
    // Lays the cells out before the tap, so that there is something under the finger.
    cv->layoutIfNeeded();
    driver.tap({100, 100});  // row 1, column 1: item 5
    EXPECT_EQ(items->selected, (std::vector<IndexPath>{{0, 5}}));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 5})->isSelected());
    stepFrames(30);
    driver.tap({82, 100});  // in a gap: nothing
    EXPECT_EQ(items->selected.size(), 1u);
    // A tap in a gap neither selects nor clears the earlier selection.
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));
}

TEST_F(CollectionViewTest, InteractiveLayoutTransitionFinishesOrCancelsOnTheClock) {
    items->sections = {Items::names("a", 6)};
    flow->itemSize = {100, 100};  // three to a row
    auto list = std::make_shared<CollectionViewFlowLayout>();
    list->itemSize = {335, 40};
    list->minimumLineSpacing = 0;
    cv->layoutIfNeeded();
    const IndexPath p{0, 4};
    // Taken while the grid is installed, since frameOf asks the current layout. In the list, item
    // 4 spans 160 to 200, hence the centre at 180.
    const gfx::Point gridCenter = frameOf(p).center();
    const gfx::Point listCenter{167.5, 180};

    // Cancelling comes first because it leaves the grid in place for the second round to start
    // from. Finishing then leaves the list installed, which the checks after the loop rely on.
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finish" : "cancel");
        auto cell = std::static_pointer_cast<NameCell>(cv->cellForItemAtIndexPath(p));
        ASSERT_TRUE(cell);
        cell->transitionLayouts.clear();
        // Empty until the completion runs. The first flag tells whether the new layout was taken,
        // the second whether the glide ran to its end.
        std::optional<std::pair<bool, bool>> ending;
        auto transition =
            cv->startInteractiveTransitionToCollectionViewLayout(list, [&](bool completed, bool finished) {
                ending = {completed, finished};
            });
        ASSERT_TRUE(transition);
        EXPECT_EQ(cv->collectionViewLayout(), transition);
        EXPECT_EQ(cv->transitionLayout(), transition);

        // Halfway, as a gesture would set it: the cell stands between its two places, at the size between.
        transition->setTransitionProgress(0.5);
        cv->layoutIfNeeded();
        // Halfway, the size is the mean of both: (100 + 335) / 2 = 217.5 by (100 + 40) / 2 = 70.
        EXPECT_EQ(cell->center(), gridCenter + (listCenter - gridCenter) * 0.5);
        EXPECT_EQ(cell->bounds().size, gfx::Size(217.5, 70));

        finish ? cv->finishInteractiveTransition() : cv->cancelInteractiveTransition();
        stepFrames(4);  // part of the 0.15 s glide over the remaining half
        double progress = transition->transitionProgress();
        // Finishing carries progress on from 0.5 towards 1, cancelling takes it back towards 0;
        // the strict bounds show that it is still under way.
        EXPECT_TRUE(finish ? progress > 0.5 && progress < 1 : progress > 0 && progress < 0.5) << progress;
        gfx::Point between = gridCenter + (listCenter - gridCenter) * progress;
        EXPECT_NEAR(cell->center().x, between.x, 1e-9);
        EXPECT_NEAR(cell->center().y, between.y, 1e-9);
        EXPECT_FALSE(ending);

        stepFrames(6);
        ASSERT_TRUE(ending);
        EXPECT_EQ(*ending, std::make_pair(finish, true));
        auto& kept = finish ? list : flow;
        EXPECT_EQ(cv->collectionViewLayout(), kept);
        EXPECT_FALSE(cv->transitionLayout());
        EXPECT_EQ(cell->center(), finish ? listCenter : gridCenter);
        // One call comes as the transition layout replaces the grid, two as it gives way to the
        // layout that is kept. The log was cleared above, so the first round's calls do not count
        // in the second.
        EXPECT_EQ(cell->transitionLayouts,
                  (std::vector<std::pair<CollectionViewLayout*, CollectionViewLayout*>>{
                      {flow.get(), transition.get()},
                      {transition.get(), kept.get()},
                      {transition.get(), kept.get()}}));
        expectConsistent();
    }

    // A change to either layout shows while the transition stands between them.
    std::optional<std::pair<bool, bool>> ending;
    cv->startInteractiveTransitionToCollectionViewLayout(flow, [&](bool c, bool f) { ending = {c, f}; });
    // The transition starts at progress 0, where the cell has the list's size, so the new height
    // of 60 must show in full.
    list->itemSize = {335, 60};
    list->invalidateLayout();
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->cellForItemAtIndexPath(p)->bounds().size, gfx::Size(335, 60));

    // One transition at a time; installing a layout meanwhile abandons the running one.
    EXPECT_THROW(cv->startInteractiveTransitionToCollectionViewLayout(list), std::logic_error);
    // The abandoned transition reports neither completed nor finished. Afterwards the installed
    // layout refers to the view and the list has been detached from it.
    cv->setCollectionViewLayout(flow);
    EXPECT_EQ(ending, std::make_pair(false, false));
    EXPECT_EQ(cv->collectionViewLayout(), flow);
    EXPECT_EQ(flow->collectionView(), cv.get());
    EXPECT_EQ(list->collectionView(), nullptr);
    cv->finishInteractiveTransition();  // nothing to finish
    expectConsistent();
}

TEST_F(CollectionViewTest, TheDelegateDecidesAboutAStatusBarTap) {
    items->sections = {Items::names("a", 60)};
    auto window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(cv);
    cv->setContentOffset({0, 300});
    EXPECT_FALSE(TestDriver(window).tapStatusBar());
    EXPECT_EQ(items->scrollToTopAsked, 1);
    // Gives a scroll time to happen, so the unchanged offset shows that the refusal was respected.
    advance(1);
    EXPECT_EQ(cv->contentOffset(), gfx::Point(0, 300));
}

}  // namespace
