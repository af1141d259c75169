// The people view: its sections and paging (pages of 64, prefetch at 60, placeholders from the index filled
// as they come into view), the requests it sends, pinch bounds, taps, multi-select; the cells and headers;
// the silhouette loading animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ViewControllers/people/PeopleCollectionCell.h"
#include "ViewControllers/people/PeopleCollectionHeader.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "app/PeopleGridChecks.h"
#include "app/Vello/VelloFixture.h"
#include "base/Json.h"
#include "model/FilterManager.h"
#include "model/IndexSections.h"
#include "net/URL.h"
#include "ui/AlphaScrubView.h"
#include "ui/AnimatedPeopleLoadingView.h"
#include "ui/LetterDiscView.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;
using test::everyShownCellNamed;

std::string person(int i, const std::string& partition, bool picture = false) {
    std::string id = "p" + std::to_string(i);
    std::string out = R"({"id":")" + id + R"(","fullName":"Person )" + std::to_string(i) +
                      R"(","displayName":"Person )" + std::to_string(i) + R"(","abbreviatedName":"P)" +
                      std::to_string(i % 10) + R"(","partition":")" + partition +
                      R"(","phones":["tel:+46 70 1"],"emails":[])";
    if (picture)
        out += R"(,"imageURL":"https://a.example:8443/content/d)" + std::to_string(i) +
               R"(","imageDigest":"d)" + std::to_string(i) + "\"";
    return out + "}";
}

// Persons first..first+count-1, a new partition every `perPartition`.
std::string page(int first, int count, int perPartition = 1000) {
    std::string out = "[";
    for (int i = first; i < first + count; ++i) {
        if (i > first) out += ",";
        out += person(i, "S" + std::to_string(i / perPartition));
    }
    return out + "]";
}

base::Array array(const std::string& json) {
    return *base::Json::parse(json).value().getArray();
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

TEST(PeopleSectionsTest, PlaceholdersFromTheIndexAndThePositionArithmetic) {
    IndexSections<PeopleCellData> data(&PeopleCellData::PeopleCellDataPlaceholder,
                                       &PeopleCellData::PeopleCellDataWithData);
    EXPECT_TRUE(data.updateDataWithPlaceHolderInfoInPartition("A", 3));
    EXPECT_TRUE(data.updateDataWithPlaceHolderInfoInPartition("B", 2));
    EXPECT_FALSE(data.updateDataWithPlaceHolderInfoInPartition("A", 2));  // already padded
    EXPECT_EQ(data.sectionCount(), 2);
    EXPECT_EQ(data.sumOfElements(), 5);
    EXPECT_EQ(data.headerPartition(1), "B");
    EXPECT_EQ(data.offsetFromIndexPath({1, 1}), 4);
    EXPECT_EQ(data.indexPathFromOffset(3), (views::IndexPath{1, 0}));
    EXPECT_FALSE(data.indexPathFromOffset(5));
    EXPECT_EQ(data.nextIndexPath({0, 2}), (views::IndexPath{1, 0}));
    EXPECT_FALSE(data.nextIndexPath({1, 1}));
    EXPECT_EQ(data.previousIndexPath({1, 0}), (views::IndexPath{0, 2}));
    EXPECT_FALSE(data.previousIndexPath({0, 0}));
    EXPECT_EQ(data.itemCountFromIndexPathToEnd({0, 1}), 4);

    // A page at flat offset 2 fills across the section boundary and stops at the end.
    auto filled = data.receiveAlphaData(array(page(1, 5)), 2);
    EXPECT_EQ(filled, (std::vector<views::IndexPath>{{0, 2}, {1, 0}, {1, 1}}));
    EXPECT_FALSE(data.dataForIndexPath({1, 0})->isPlaceholder());
    EXPECT_EQ(data.dataForIndexPath({1, 0})->identifier().stringValue(), "p2");
    EXPECT_EQ(*data.dataForIndexPath({1, 0})->partition(), "B");  // an item keeps its section's partition
    // Visible span: only the placeholders at the front remain to load.
    EXPECT_EQ(data.placeholderSpan({{0, 0}, {1, 1}}), (std::pair<std::int64_t, std::int64_t>{0, 2}));
    data.receiveAlphaData(array(page(10, 2)), 0);
    EXPECT_FALSE(data.placeholderSpan({{0, 0}, {1, 1}}));
}

TEST(PeopleSectionsTest, AppendedPagesOpenSectionsWherePartitionsChangeAndReplaceKnownPersons) {
    IndexSections<PeopleCellData> data(&PeopleCellData::PeopleCellDataPlaceholder,
                                       &PeopleCellData::PeopleCellDataWithData);
    // The first entry always opens a section; entries without a text id are skipped.
    auto first = data.mergePage(
        array("[" + person(1, "X") + "," + person(2, "X") + R"(,{"id":7},)" + person(3, "Y") + "]"));
    EXPECT_EQ(first.sections, (std::vector<int>{0, 1}));
    EXPECT_EQ(data.headerPartition(0), "X");
    EXPECT_EQ(data.headerPartition(1), "Y");
    EXPECT_EQ(first.items, (std::vector<views::IndexPath>{{0, 0}, {0, 1}, {1, 0}}));
    // The next page continues the last section, then opens one.
    auto second = data.mergePage(array("[" + person(4, "Y") + "," + person(5, "Z") + "]"));
    EXPECT_EQ(second.sections, (std::vector<int>{2}));
    EXPECT_EQ(second.items, (std::vector<views::IndexPath>{{1, 1}, {2, 0}}));
    // A page of persons already shown replaces their data in place and inserts nothing.
    auto known = std::string(R"([{"id":"p1","fullName":"Renamed","partition":"X"}])");
    auto third = data.mergePage(array(known));
    EXPECT_TRUE(third.sections.empty());
    EXPECT_TRUE(third.items.empty());
    EXPECT_EQ(data.dataForIndexPath({0, 0})->fullName(), "Renamed");
    EXPECT_EQ(data.sumOfElements(), 5);
}

class PeopleHost : public PrimaryViewControllerDelegate {
public:
    void primaryViewChanged(MainViewBaseViewController&) override {}
    void primaryViewDidScroll(double step, double, double, MainViewBaseViewController&) override {
        scrolls.push_back(step);
    }
    double primaryViewRequestInsetForScrollToTop() override { return 0; }
    void setWaiting(bool w) override { waiting = w; }
    void pushNewPrimaryView(const std::string& viewId, DentFilterPtr filter) override {
        pushed.emplace_back(viewId, filter);
    }
    void updateMultiSelectButtons() override { ++buttonUpdates; }
    void multiSelectCountChanged() override {}
    void multiSelectDone() override { ++done; }
    std::vector<double> scrolls;
    bool waiting = false;
    std::vector<std::pair<std::string, DentFilterPtr>> pushed;
    int buttonUpdates = 0, done = 0;
};

class PeopleViewTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        FilterManager::manager().setDentFilter(nullptr);
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            auto parts = components(request.url.path());
            if (parts.size() >= 2 && parts[1] == "preferences") return FakeTransport::answer(200, "[]");
            if (parts.size() >= 2 && parts[1] == "getpersonindex") return FakeTransport::answer(200, index);
            if (parts.size() == 9 && parts[1] == "query" && parts[3] == "who") {
                pages.push_back(parts);
                int offset = std::stoi(parts[6]), count = std::stoi(parts[7]);
                if (failPages) return FakeTransport::answer(500, "");
                return FakeTransport::answer(
                    200, page(offset, std::max(0, std::min(count, total - offset)), perPartition));
            }
            return std::nullopt;
        });
    }
    // Shows the view (which loads its first page) once the test has scripted the backend.
    void show() {
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        people = PeopleViewController::create();
        people->setPrimaryHost(host);
        window->setRootViewController(people);
        window->makeKeyAndVisible();
        settle();
    }
    void TearDown() override {
        window.reset();
        people.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        VelloFixture::TearDown();
    }
    void settle(double seconds = 1) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
        window->layoutIfNeeded();
        runUntilIdle();
    }

    std::string index = "[]";
    int total = 0;
    int perPartition = 1000;
    bool failPages = false;
    std::vector<std::vector<std::string>> pages;
    std::shared_ptr<PeopleHost> host = std::make_shared<PeopleHost>();
    std::shared_ptr<views::Window> window;
    std::shared_ptr<PeopleViewController> people;
};

TEST_F(PeopleViewTest, MostCommonAndLatestLoadPagesOf64AndPrefetchSixtyBeforeTheEnd) {
    total = 150;
    perPartition = 20;
    show();
    // The view opens on "Most common": the first page, with the empty filter's path form in its place. Its
    // cells on screen lie within 60 of its end, so the second page follows at once.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0][4], "list");
    EXPECT_EQ(net::URL::percentDecode(pages[0][5]),
              net::URL::percentDecode(DentFilter::emptyFilterURLRepresentation()));
    EXPECT_EQ((std::vector<std::string>{pages[0][6], pages[0][7], pages[0][8]}),
              (std::vector<std::string>{"0", "64", "count"}));
    EXPECT_EQ(pages[1][6], "64");
    EXPECT_EQ(people->data().sumOfElements(), 128);
    EXPECT_EQ(people->data().sectionCount(), 7);  // partitions change every 20
    EXPECT_FALSE(people->prefetchInProgress());
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(people->querySelectedSubMenuItem(), 0);

    // A cell 60 from the end asks for the next page; 61 from the end does not.
    auto& collection = *people->collection();
    people->cellForItemAtIndexPath(collection, *people->data().indexPathFromOffset(128 - 61));
    EXPECT_EQ(pages.size(), 2u);
    people->cellForItemAtIndexPath(collection, *people->data().indexPathFromOffset(128 - 60));
    settle();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2][6], "128");
    EXPECT_EQ(people->data().sumOfElements(), 150);

    // "Latest" (sub-menu item 1) starts over with the order word "time"; item 3 is ignored.
    people->subMenuItemSelected(3);
    EXPECT_EQ(people->sortOrder(), PeopleViewController::MostCommon);
    people->subMenuItemSelected(1);
    settle();
    ASSERT_GE(pages.size(), 4u);
    EXPECT_EQ(pages[3][8], "time");
    EXPECT_EQ(pages[3][6], "0");
    EXPECT_EQ(people->data().sumOfElements(), 128);
}

TEST_F(PeopleViewTest, AFailedPageClearsTheInProgressFlagSoLoadingResumes) {
    total = 100;
    failPages = true;
    show();
    EXPECT_FALSE(people->prefetchInProgress());
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(people->data().sumOfElements(), 0);
    failPages = false;
    people->reloadWithMessage();
    settle();
    EXPECT_EQ(people->data().sumOfElements(), 100);  // the first page, then the rest as its cells show
}

TEST_F(PeopleViewTest, AllShowsTheIndexAsPlaceholdersAndFillsWhatComesIntoView) {
    index =
        R"([{"partition":"A","count":40,"offset":0},{"partition":"B","count":100,"offset":40},{"partition":"C","count":60,"offset":140}])";
    total = 200;
    perPartition = 1000;
    show();
    people->subMenuItemSelected(2);
    settle();
    EXPECT_EQ(people->sortOrder(), PeopleViewController::All);
    EXPECT_EQ(people->data().sectionCount(), 3);
    EXPECT_EQ(people->data().sumOfElements(), 200);
    EXPECT_EQ(people->alphaScrubView()->letters(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(people->alphaScrubView()->alpha(), 1);
    // The first page fills the first 64 items in place.
    EXPECT_EQ(pages.back()[8], "alphabetic");
    EXPECT_FALSE(people->data().dataForIndexPath({1, 23})->isPlaceholder());
    EXPECT_TRUE(people->data().dataForIndexPath({1, 24})->isPlaceholder());

    // The scrubber jumps to "C"; letting go loads just the placeholders in view.
    people->actionForScrubberDrag(2);
    EXPECT_EQ(people->scrubberLetterLabel()->text(), "C");
    window->layoutIfNeeded();
    auto before = pages.size();
    people->actionForScrubberDrag(-1);
    settle();
    ASSERT_EQ(pages.size(), before + 1);
    auto visible = people->collection()->indexPathsForVisibleItems();
    auto [low, high] = std::minmax_element(visible.begin(), visible.end());
    EXPECT_EQ(std::stoll(pages.back()[6]), people->data().offsetFromIndexPath(*low));
    EXPECT_EQ(std::stoll(pages.back()[7]),
              people->data().offsetFromIndexPath(*high) - people->data().offsetFromIndexPath(*low) + 1);
    for (const auto& path : visible)
        EXPECT_FALSE(people->data().dataForIndexPath(path)->isPlaceholder()) << path.description();
}

TEST_F(PeopleViewTest, AllFillsWhereTheListStandsAfterATabSwitchOrAJumpWithoutADrag) {
    index =
        R"([{"partition":"A","count":2,"offset":0},{"partition":"B","count":300,"offset":2},{"partition":"C","count":300,"offset":302}])";
    total = 602;
    show();
    people->collection()->setContentOffset({0, 2000});
    people->subMenuItemSelected(2);
    settle();
    auto allFilled = [&] {
        auto visible = people->collection()->indexPathsForVisibleItems();
        return !visible.empty() && std::none_of(visible.begin(), visible.end(), [&](const auto& path) {
            return people->data().dataForIndexPath(path)->isPlaceholder();
        });
    };
    EXPECT_TRUE(allFilled());
    // A jump and its release with nothing laid out between them.
    people->actionForScrubberDrag(2);
    people->actionForScrubberDrag(-1);
    settle();
    EXPECT_TRUE(allFilled());

    // A letter of two people keeps the grid's first two columns rather than spreading to the edges.
    auto cell = [&](int section, int item) {
        return people->collection()->layoutAttributesForItemAtIndexPath({section, item})->frame;
    };
    EXPECT_EQ(cell(0, 0).minX(), cell(1, 0).minX());
    EXPECT_EQ(cell(0, 1).minX(), cell(1, 1).minX());
}

TEST_F(PeopleViewTest, APinchResizesTheCellsThoughTheListScrollsToo) {
    total = 100;
    show();
    const double before = people->collection()->layoutAttributesForItemAtIndexPath({0, 0})->frame.width();
    views::TestDriver driver(window);
    auto a = std::make_shared<views::Touch>(), b = std::make_shared<views::Touch>();
    a->locationInWindow = {170, 400};
    b->locationInWindow = {220, 400};
    driver.touchesDown({a, b});
    for (int i = 1; i <= 10; ++i)
        driver.touchesMove({a, b}, {{170.0 - 8 * i, 400.0 + 3 * i}, {220.0 + 8 * i, 400.0 + 3 * i}});
    driver.touchesUp({a, b});
    settle();
    EXPECT_GT(people->collection()->layoutAttributesForItemAtIndexPath({0, 0})->frame.width(), before);
}

// Another order starts at its top, whatever the last one's offset was: not at the old offset, past the end
// of a list that has only its first page yet.
TEST_F(PeopleViewTest, AnotherOrderAfterADeepScrollStartsAtItsTopWithItsPersonsShown) {
    total = 2000;
    perPartition = 50;
    index = "[";
    for (int i = 0; i < total / perPartition; ++i)
        index += std::string(i ? "," : "") + R"({"partition":"S)" + std::to_string(i) +
                 R"(","count":50,"offset":)" + std::to_string(i * perPartition) + "}";
    index += "]";
    show();
    auto& collection = *people->collection();
    // Read far down "Most common": its pages follow as their cells come into view.
    while (people->data().sumOfElements() < 600) {
        const double end = collection.contentSize().height - collection.bounds().height();
        collection.setContentOffset({0, end});
        settle(0.5);
    }
    ASSERT_GT(collection.contentOffset().y, 8000);
    const double top = -collection.adjustedContentInset().top;
    for (long item : {1L, 2L, 0L}) {  // "Latest", "All", "Most common" again
        people->subMenuItemSelected(item);
        settle(2);
        EXPECT_EQ(collection.contentOffset().y, top) << item;
        EXPECT_TRUE(everyShownCellNamed(collection)) << item;
        collection.setContentOffset({0, collection.contentSize().height - collection.bounds().height()});
        settle(0.5);
    }
}

// A pinch in the middle of "All": the person at the top stays there, and the cells that the smaller size
// brings into view show their persons once the fingers lift, without another drag.
TEST_F(PeopleViewTest, APinchKeepsThePersonAtTheTopAndFillsTheCellsItBringsIntoView) {
    index =
        R"([{"partition":"A","count":40,"offset":0},{"partition":"B","count":300,"offset":40},{"partition":"C","count":300,"offset":340}])";
    total = 640;
    show();
    people->subMenuItemSelected(2);
    settle();
    people->actionForScrubberDrag(1);
    people->actionForScrubberDrag(-1);
    settle();
    auto& collection = *people->collection();
    ASSERT_TRUE(everyShownCellNamed(collection));
    const double top = collection.contentOffset().y + collection.adjustedContentInset().top;
    std::optional<views::IndexPath> topmost;
    for (const auto& path : collection.indexPathsForVisibleItems())
        if (collection.layoutAttributesForItemAtIndexPath(path)->frame.maxY() > top &&
            (!topmost || path < *topmost))
            topmost = path;
    ASSERT_TRUE(topmost);
    const views::IndexPath first = *topmost;
    const double gap = collection.layoutAttributesForItemAtIndexPath(first)->frame.minY() - top;
    const double width = collection.layoutAttributesForItemAtIndexPath(first)->frame.width();

    views::TestDriver driver(window);
    auto a = std::make_shared<views::Touch>(), b = std::make_shared<views::Touch>();
    a->locationInWindow = {95, 400};
    b->locationInWindow = {295, 400};
    driver.touchesDown({a, b});
    for (int i = 1; i <= 10; ++i) driver.touchesMove({a, b}, {{95.0 + 8 * i, 400}, {295.0 - 8 * i, 400}});
    driver.touchesUp({a, b});
    settle();

    auto now = collection.layoutAttributesForItemAtIndexPath(first)->frame;
    EXPECT_LT(now.width(), width);
    EXPECT_NEAR(now.minY() - (collection.contentOffset().y + collection.adjustedContentInset().top), gap, 1);
    EXPECT_TRUE(everyShownCellNamed(collection));
}

// A finger that slides down the scrubber takes the list through the letters it crosses, with the letter shown
// all the while; when it lifts, the letter goes and the persons where it stopped show.
TEST_F(PeopleViewTest, AScrubberDragTakesTheListThroughTheLettersItCrosses) {
    index =
        R"([{"partition":"A","count":40,"offset":0},{"partition":"B","count":300,"offset":40},{"partition":"C","count":300,"offset":340},{"partition":"D","count":100,"offset":640}])";
    total = 740;
    show();
    people->subMenuItemSelected(2);
    settle();
    auto& collection = *people->collection();
    const auto& scrubber = *people->alphaScrubView();
    // The middle of the letter i of the scrubber, in the window.
    auto letter = [&](int i) {
        const double y = scrubber.bounds().height() * (i + 1.0) / (scrubber.letters().size() + 1);
        return scrubber.convertPointTo({scrubber.bounds().width() / 2, y}, window.get());
    };
    auto sectionAtTop = [&] {
        const double top = collection.contentOffset().y + collection.adjustedContentInset().top;
        auto visible = collection.indexPathsForVisibleItems();
        int section = 1000;
        for (const auto& path : visible)
            if (collection.layoutAttributesForItemAtIndexPath(path)->frame.maxY() > top)
                section = std::min(section, path.section);
        return section;
    };
    views::TestDriver driver(window);
    auto finger = driver.touchDown(letter(0));
    EXPECT_EQ(sectionAtTop(), 0);
    std::vector<std::string> shown;
    for (int i = 1; i <= 3; ++i) {
        const auto from = letter(i - 1), to = letter(i);
        for (int step = 1; step <= 5; ++step) driver.touchMove(finger, from + (to - from) * (step / 5.0));
        settle(0.2);
        EXPECT_EQ(sectionAtTop(), i) << "over the letter " << i;
        EXPECT_GT(people->scrubberLetterLabel()->alpha(), 0.5) << "over the letter " << i;
        shown.push_back(people->scrubberLetterLabel()->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"B", "C", "D"}));
    const auto back = letter(2);
    driver.touchMove(finger, back);
    driver.touchUp(finger);
    settle();
    EXPECT_EQ(sectionAtTop(), 2);
    EXPECT_EQ(people->scrubberLetterLabel()->alpha(), 0);
    EXPECT_TRUE(everyShownCellNamed(collection));
}

TEST_F(PeopleViewTest, AnEmptyIndexEndsLoadingAtOnceAndShowsTheNoContentMessage) {
    show();
    people->subMenuItemSelected(2);
    settle(2);
    EXPECT_EQ(people->data().sectionCount(), 0);
    EXPECT_TRUE(people->alphaScrubView()->letters().empty());
    EXPECT_EQ(people->noContentMessageLabel()->alpha(), 1);
    EXPECT_FALSE(people->animatedLoadingView()->animating());
}

// The list shows everyone whatever the filter bar holds; a tapped person's feed keeps that filter (a period
// drilled into from the timeline) and narrows it to the person.
TEST_F(PeopleViewTest, TapsDrillDownToThePersonWithinTheFilterAndSelectWhileSelecting) {
    total = 10;
    const auto period = DentFilter::withPeriodFrom(1'500'000'000, 1'530'000'000);
    FilterManager::manager().setDentFilter(period);
    show();
    auto& collection = *people->collection();
    people->didSelectItemAtIndexPath(collection, {0, 2});
    ASSERT_EQ(host->pushed.size(), 1u);
    EXPECT_EQ(host->pushed[0].first, "feed");
    const auto person = people->data().dataForIndexPath({0, 2})->dentFilter();
    EXPECT_EQ(host->pushed[0].second->urlRepresentation(),
              period->dentFilterByMergingFilter(person)->urlRepresentation());
    ASSERT_TRUE(host->pushed[0].second->periodFilter());
    EXPECT_EQ(host->pushed[0].second->subfilters().size(), 2u);

    // Selecting: taps toggle; merging needs two in the root container's bar.
    people->multiSelectActivation(true);
    people->didSelectItemAtIndexPath(collection, {0, 0});
    EXPECT_EQ(people->getMultiSelectCount(), 1);
    EXPECT_FALSE(people->multiSelectButtonIsEnabled(1));
    people->didSelectItemAtIndexPath(collection, {0, 1});
    EXPECT_TRUE(people->multiSelectButtonIsEnabled(1));
    EXPECT_FALSE(people->multiSelectButtonIsEnabled(0));
    EXPECT_EQ(host->buttonUpdates, 2);
    EXPECT_EQ(host->pushed.size(), 1u);
    FilterManager::manager().setDentFilter(nullptr);
}

// A finger held on a person opens the action wheel; lifting it afterwards drills into nothing. A short tap in
// the same place drills into the person's feed.
TEST_F(PeopleViewTest, ALongPressOnAPersonOpensOnlyTheWheel) {
    total = 10;
    show();
    auto cell = people->collection()->cellForItemAtIndexPath({0, 2});
    ASSERT_TRUE(cell);
    const auto point = cell->convertPointTo(cell->bounds().center(), window.get());
    views::TestDriver driver(window);
    auto finger = driver.touchDown(point);
    settle(1);
    EXPECT_TRUE(people->presentedViewController());  // the wheel
    driver.touchUp(finger);
    settle(1);
    EXPECT_TRUE(host->pushed.empty());

    people->dismiss(false);
    settle(1);
    driver.tap(point);
    settle(1);
    ASSERT_EQ(host->pushed.size(), 1u);
    EXPECT_EQ(host->pushed[0].first, "feed");
}

TEST(PeopleViewPinchTest, CellSizesStayWithinTheBounds) {
    const gfx::Size original{78, 92};
    struct Case {
        double scale;
        gfx::Size size;
    };
    for (const auto& c : {Case{1, {78, 92}}, Case{1.2, {78 * 1.1, 92 * 1.1}}, Case{0.2, {58.5, 69.0}},
                          Case{3, {101.4, 119.6}}}) {
        auto size = PeopleViewController::pinchedItemSize(original, c.scale);
        EXPECT_DOUBLE_EQ(size.width, c.size.width) << c.scale;
        EXPECT_DOUBLE_EQ(size.height, c.size.height) << c.scale;
    }
    EXPECT_EQ(PeopleViewController::subviewWord(7), "?");
}

TEST(PeopleHeaderTest, ProgressFillsItsShareOfTheContainerAndIsClamped) {
    EXPECT_DOUBLE_EQ(PeopleCollectionHeader::progressWidth(0.5, 300), 120);
    EXPECT_DOUBLE_EQ(PeopleCollectionHeader::progressWidth(-0.2, 300), 0);
    EXPECT_DOUBLE_EQ(PeopleCollectionHeader::progressWidth(1.7, 300), 240);
    PeopleCollectionHeader header({0, 0, 300, 34});
    header.setProgress(-0.1);
    EXPECT_EQ(header.progress(), 0);
    header.setAlphaString("K");
    EXPECT_TRUE(header.commonView()->isHidden());
    EXPECT_FALSE(header.alphaView()->isHidden());
}

class PeopleCellTest : public support::ManualClockFixture {};

TEST_F(PeopleCellTest, ALatePictureForAnotherPersonChangesNothingAndThePopHappensOnce) {
    auto cell = std::make_shared<PeopleCollectionCell>(gfx::Rect{0, 0, 78, 92});
    cell->layoutSubviews();
    auto anna =
        PeopleCellData::PeopleCellDataWithData(*base::Json::parse(person(1, "A")).value().getDictionary());
    auto bo =
        PeopleCellData::PeopleCellDataWithData(*base::Json::parse(person(2, "B")).value().getDictionary());
    cell->resetContent();
    cell->setPerson(bo);  // no picture: answered at once, the disc pops in from 0.8
    EXPECT_TRUE(bo->popupDone());
    EXPECT_EQ(cell->initials()->alpha(), 1);
    EXPECT_FALSE(cell->initials()->layer()->animationKeys().empty());  // the spring from 0.8
    views::TestDriver::stepFrames(60);
    advance(1);
    cell->pictureArrived(nullptr, anna);  // a late answer for someone else
    EXPECT_FALSE(anna->popupDone());
    EXPECT_EQ(cell->initials()->alpha(), 1);
    // Seen before: shown at once, without a pop.
    cell->resetContent();
    cell->setPerson(bo);
    EXPECT_TRUE(cell->initials()->layer()->animationKeys().empty());
    EXPECT_DOUBLE_EQ(cell->initials()->transform().a, 1);
    EXPECT_EQ(cell->name()->text(), "Person 2");
    // A placeholder: the light disc, no name.
    cell->resetContent();
    cell->setPerson(PeopleCellData::PeopleCellDataPlaceholder("A"));
    EXPECT_EQ(cell->name()->text(), "");
    EXPECT_EQ(cell->image()->alpha(), 0);
    EXPECT_EQ(PeopleCollectionCell::popDelayForDraw(2147483646), 0.3);
}

// A view not shown lets go of its cells' pictures; before it shows, each cell takes its picture again, at
// once while the shared cache still has it.
TEST_F(PeopleCellTest, ACellLetsItsPictureGoAndShowsItAgainFromTheCache) {
    auto cell = std::make_shared<PeopleCollectionCell>(gfx::Rect{0, 0, 78, 92});
    cell->layoutSubviews();
    auto anna = PeopleCellData::PeopleCellDataWithData(
        *base::Json::parse(person(1, "A", true)).value().getDictionary());
    auto picture = gfx::Image::create(156, 156);
    anna->setCachedImage(picture);
    cell->setPerson(anna);
    ASSERT_EQ(cell->image()->image(), picture);
    cell->releasePicture();
    EXPECT_FALSE(cell->image()->image());
    cell->restorePicture();
    EXPECT_EQ(cell->image()->image(), picture);
    EXPECT_EQ(cell->image()->alpha(), 1);
    EXPECT_EQ(cell->name()->text(), "Person 1");
}

class PeopleLoadingTest : public support::ManualClockFixture {};

TEST_F(PeopleLoadingTest, SilhouetteGeometryFromTheTemplateOrTheDefaults) {
    auto defaults = AnimatedPeopleLoadingView::geometryFor({390, 600}, nullptr);
    EXPECT_EQ(defaults.cellSize, (gfx::Size{65, 75}));
    EXPECT_EQ(defaults.inset.left, 15);
    EXPECT_EQ(defaults.itemSpacing, 5);
    EXPECT_EQ(defaults.verticalSpacing, 85);
    EXPECT_EQ(defaults.placeholderRows, 9);  // 600 / 85 + 2 = 9.06
    EXPECT_EQ(defaults.placeholderCols, 5);  // 390 / 70
    EXPECT_EQ(defaults.moveDistance, 3 * 75 + 600);

    auto layout = std::make_shared<views::CollectionViewFlowLayout>();
    layout->itemSize = {78, 92};
    layout->minimumLineSpacing = 12;
    layout->minimumInteritemSpacing = 10;
    auto grid = views::CollectionView::create({0, 0, 390, 844}, layout);
    auto g = AnimatedPeopleLoadingView::geometryFor({390, 844}, grid.get());
    EXPECT_EQ(g.cellSize, (gfx::Size{78, 92}));
    EXPECT_EQ(g.placeholderRows, static_cast<int>(844 / 104.0 + 2));

    auto view = std::make_shared<AnimatedPeopleLoadingView>(gfx::Rect{0, 0, 390, 600});
    view->startAnimation();
    const auto first = view->subviews().size();
    EXPECT_EQ(first, 9u * 5u);
    view->startAnimation();  // a second start changes nothing
    EXPECT_EQ(view->subviews().size(), first);
    ASSERT_TRUE(view->personImage());
    EXPECT_EQ(view->personImage()->size().width, 65);
    EXPECT_NEAR(view->personImage()->size().height, 97.5, 0.5);  // whole pixels
    // Rows keep coming, one per pitch's travel time, until the stop; then nothing new shows.
    advance(20.0 * 85 / 825 + 0.01);
    EXPECT_GT(view->subviews().size(), first);
    view->stopAnimation();
    const auto stopped = view->subviews().size();
    advance(5);
    EXPECT_LE(view->subviews().size(), stopped);
    for (const auto& v : view->subviews()) EXPECT_TRUE(v->isHidden());
}

}  // namespace
}  // namespace murvel
