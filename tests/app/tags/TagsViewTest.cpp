// The tags view and its parts against a scripted backend: the answers to the root container, loading in the
// three orders (pages of 64, the next one 60 before the end, the index's placeholders filled where the person
// looks), stale and failed answers, the pinch's limits, taps and long presses; the cells and headers; the tag
// strip's requests, pages, end dot, missing keys and the filter a tap opens; the popup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "ViewControllers/tags/TagCollectionCell.h"
#include "ViewControllers/tags/TagCollectionHeader.h"
#include "ViewControllers/tags/TagPopupViewController.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/tags/TagViewController.h"
#include "app/Vello/VelloFixture.h"
#include "base/Json.h"
#include "gfx/TextLayout.h"
#include "model/FilterListVelloRetriever.h"
#include "model/FilterManager.h"
#include "model/TagCellData.h"
#include "shell/SubMenuView.h"
#include "ui/AlphaScrubView.h"
#include "ui/LetterDiscView.h"
#include "views/CollectionView.h"
#include "views/Label.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

using Path = views::IndexPath;

class RecordingHost : public PrimaryViewControllerDelegate {
public:
    std::vector<std::pair<std::string, DentFilterPtr>> pushed;
    int waitingOn = 0, waitingOff = 0;
    void primaryViewChanged(MainViewBaseViewController&) override {}
    void primaryViewDidScroll(double, double, double, MainViewBaseViewController&) override {}
    double primaryViewRequestInsetForScrollToTop() override { return 0; }
    void setWaiting(bool waiting) override { ++(waiting ? waitingOn : waitingOff); }
    void pushNewPrimaryView(const std::string& viewId, DentFilterPtr filter) override {
        pushed.emplace_back(viewId, filter);
    }
    void updateMultiSelectButtons() override {}
    void multiSelectCountChanged() override {}
    void multiSelectDone() override {}
};

// The tag named by a position: "tag000" ... in the alphabetic list, partitions of 26 letters.
std::string tagEntry(int i, const std::string& partition) {
    return R"({"id":"tag)" + std::to_string(i) + R"(","displayName":"tag )" + std::to_string(i) +
           R"(","fullName":"tag )" + std::to_string(i) +
           R"(","abbreviatedName":"T","deetName":"tag","deetCategory":1,"partition":")" + partition + R"("})";
}

class TagsFixture : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        fake->setDelivery(support::FakeTransport::Delivery::Manual);
        fake->setResponder(
            [this](const net::Request& request) -> std::optional<net::Result> { return answer(request); });
    }
    void TearDown() override {
        FilterManager::manager().setDentFilter(nullptr);
        VelloFixture::TearDown();
    }

    // A stand-in backend of `total` tags: "gettagindex" (letters A.. of `perLetter` tags) and the list pages.
    std::optional<net::Result> answer(const net::Request& request) {
        std::string path = request.url.path();
        if (failNext) {
            failNext = false;
            return support::FakeTransport::answer(500, "no");
        }
        if (path.find("/gettagindex/") != std::string::npos) {
            std::string json = "[";
            for (int start = 0, letter = 0; start < total; start += perLetter, ++letter) {
                if (json.size() > 1) json += ",";
                json += R"({"partition":")" + std::string(1, char('A' + letter)) + R"(","offset":)" +
                        std::to_string(start) + R"(,"count":)" +
                        std::to_string(std::min(perLetter, total - start)) + "}";
            }
            return support::FakeTransport::answer(200, json + "]");
        }
        if (path.find("/which/list/") == std::string::npos) return std::nullopt;
        std::vector<std::string> parts;
        for (std::size_t at = 0, next; at <= path.size(); at = next + 1) {
            next = path.find('/', at);
            if (next == std::string::npos) next = path.size();
            parts.push_back(path.substr(at, next - at));
        }
        int offset = std::stoi(parts[parts.size() - 3]), count = std::stoi(parts[parts.size() - 2]);
        const std::string& order = parts.back();
        std::string json = "[";
        for (int i = offset; i < std::min(total, offset + count); ++i) {
            if (json.size() > 1) json += ",";
            std::string partition = order == "time" ? "Week " + std::to_string(i / 10)
                                                    : std::string(1, char('A' + i / perLetter));
            json += tagEntry(i, partition);
        }
        return support::FakeTransport::answer(200, json + "]");
    }

    // The path of the last list or index request below the endpoint, how many were sent, and a path's last
    // `n` components.
    std::string lastPath() {
        for (std::size_t n = sent(); n > 0; --n)
            if (isTagRequest(sentPath(n - 1))) return sentPath(n - 1);
        return "<none>";
    }
    std::size_t tagRequests() {
        std::size_t count = 0;
        for (std::size_t n = 0; n < sent(); ++n) count += isTagRequest(sentPath(n));
        return count;
    }
    static bool isTagRequest(const std::string& path) {
        return path.find("/which/list/") != std::string::npos ||
               path.find("gettagindex") != std::string::npos;
    }
    std::string tail(const std::string& path, int n) {
        std::size_t at = path.size();
        for (int i = 0; i < n && at != std::string::npos; ++i) at = path.rfind('/', at - 1);
        return at == std::string::npos ? path : path.substr(at + 1);
    }
    // Answers everything, also what the answers ask for.
    void deliver() {
        for (int round = 0; round < 20; ++round) {
            runUntilIdle();
            if (fake->deliverAll() == 0) break;
            runUntilIdle();
        }
    }

    std::shared_ptr<TagViewController> showTags() {
        auto tags = TagViewController::create();
        tags->setPrimaryHost(host);
        window->setRootViewController(tags);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        tags->viewDidAppear(false);
        return tags;
    }

    int total = 200;
    int perLetter = 26;
    bool failNext = false;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<views::Window> window = views::Window::create({0, 0, 390, 844});
};

TEST_F(TagsFixture, AnswersTheRootContainer) {
    auto tags = TagViewController::create();
    EXPECT_EQ(tags->queryNavigationBarTitle(), "TAGS");
    auto items = tags->querySubMenuItems();
    ASSERT_TRUE(items);
    std::vector<std::string> words;
    for (const auto& item : *items) words.push_back(item.text);
    EXPECT_EQ(words, (std::vector<std::string>{"Most common", "Latest", "All"}));
    EXPECT_FALSE(tags->queryTagSearchButtonVisible());
    EXPECT_EQ(tags->queryRangeFilterButtonImage(), nullptr);
    EXPECT_EQ(tags->querySelectedSubMenuItem(), 1);  // starts in "Latest"
    tags->loadViewIfNeeded();
    for (auto [index, order] : {std::pair{0L, 2}, {2L, 0}, {7L, 0}, {-1L, 0}, {1L, 1}}) {
        tags->subMenuItemSelected(index);
        EXPECT_EQ(tags->sortOrder(), order) << index;
    }
    // The filter of the root container plays no part.
    tags->updateWithFilter(DentFilter::withCategories({"media"}), true);
    EXPECT_EQ(tags->myFilter, nullptr);
}

TEST_F(TagsFixture, LatestLoadsPagesOf64AndTheNextSixtyBeforeTheEnd) {
    auto tags = showTags();
    // The first appearance asks for the first page of the whole archive in the time order.
    ASSERT_EQ(tagRequests(), 1u);
    EXPECT_EQ(tail(lastPath(), 6),
              "which/list/" + *FilterListVelloRetriever::filterComponent(nullptr) + "/0/64/time");
    EXPECT_TRUE(tags->prefetchInProgress());
    fake->deliverNext();
    runUntilIdle();
    EXPECT_EQ(tags->list().sumOfElements(), 64);
    EXPECT_EQ(tags->list().sectionCount(), 7);  // weeks of ten
    EXPECT_EQ(tags->list().headerPartition(6), "Week 6");
    EXPECT_EQ(host->waitingOff, 1);
    // The cells on screen lie within 60 of the end of so short a list: the next page is out at once, and no
    // other while it is.
    ASSERT_EQ(tagRequests(), 2u);
    EXPECT_EQ(tail(lastPath(), 3), "64/64/time");
    EXPECT_TRUE(tags->prefetchInProgress());
    tags->cellForItemAtIndexPath(*tags->collection(), *tags->list().indexPathFromOffset(60));
    EXPECT_EQ(tagRequests(), 2u);
    fake->deliverNext();
    runUntilIdle();
    EXPECT_FALSE(tags->prefetchInProgress());
    EXPECT_EQ(tags->list().sumOfElements(), 128);
    // The page continued week 6 (tags 60 to 69) instead of starting another section.
    EXPECT_EQ(tags->list().itemCount(6), 10);
    EXPECT_EQ(tags->collection()->numberOfItemsInSection(6), 10);

    // A cell 61 from the end asks for nothing; 60 from the end asks for the page at 128.
    tags->cellForItemAtIndexPath(*tags->collection(), *tags->list().indexPathFromOffset(67));
    EXPECT_EQ(tagRequests(), 2u);
    tags->cellForItemAtIndexPath(*tags->collection(), *tags->list().indexPathFromOffset(68));
    ASSERT_EQ(tagRequests(), 3u);
    EXPECT_EQ(tail(lastPath(), 3), "128/64/time");
}

TEST_F(TagsFixture, AFailedPageClearsTheInProgressStateAndTheNextCellAsksAgain) {
    auto tags = showTags();
    failNext = true;
    deliver();
    EXPECT_FALSE(tags->prefetchInProgress());
    EXPECT_EQ(host->waitingOff, 1);
    EXPECT_FALSE(tags->list().hasData());
    // A pull asks again.
    tags->pulledRefresh();
    EXPECT_EQ(tail(lastPath(), 3), "0/64/time");
}

TEST_F(TagsFixture, AllFillsTheIndexWithPlaceholdersAndLoadsWhatIsOnScreen) {
    auto tags = showTags();
    deliver();
    tags->subMenuItemSelected(2);  // "All"
    EXPECT_EQ(tags->flowLayout()->sectionInset.right, 36);
    EXPECT_FALSE(tags->collection()->showsVerticalScrollIndicator);
    ASSERT_NE(lastPath().find("gettagindex/"), std::string::npos);
    deliver();
    // Every letter has its placeholders; the first page was asked for at once.
    EXPECT_EQ(tags->list().sectionCount(), 8);
    EXPECT_EQ(tags->list().sumOfElements(), 200);
    EXPECT_EQ(tags->alphaScrubView()->letters().size(), 8u);
    EXPECT_EQ(tags->alphaScrubView()->alpha(), 1);
    EXPECT_EQ(tail(lastPath(), 3), "0/64/alphabetic");
    EXPECT_FALSE(tags->list().dataForIndexPath({2, 11})->isPlaceholder());  // position 63
    EXPECT_TRUE(tags->list().dataForIndexPath({2, 12})->isPlaceholder());   // position 64

    // Scrubbing to a letter requests nothing; letting go loads the placeholders now on screen.
    auto before = tagRequests();
    tags->actionForScrubberDrag(5);
    EXPECT_EQ(tagRequests(), before);
    EXPECT_EQ(tags->scrubberLetterLabel()->text(), "F");
    tags->actionForScrubberDrag(-1);
    ASSERT_EQ(tagRequests(), before + 1);
    auto visible = tags->collection()->indexPathsForVisibleItems();
    auto first = tags->list().offsetFromIndexPath(*std::min_element(visible.begin(), visible.end()));
    auto last = tags->list().offsetFromIndexPath(*std::max_element(visible.begin(), visible.end()));
    EXPECT_EQ(tail(lastPath(), 3),
              std::to_string(first) + "/" + std::to_string(last - first + 1) + "/alphabetic");
    deliver();
    for (const auto& p : tags->collection()->indexPathsForVisibleItems())
        EXPECT_FALSE(tags->list().dataForIndexPath(p)->isPlaceholder());
}

// A finger on the scrubber, as the window delivers it: the list follows it through the letters, also when the
// scrubber is laid out again meanwhile, and the letter bubble goes when it lifts, also right after it came.
TEST_F(TagsFixture, TheScrubberFollowsTheFingerAndItsBubbleGoesWhenLetGo) {
    auto tags = showTags();
    deliver();
    tags->subMenuItemSelected(2);  // "All"
    deliver();
    window->layoutIfNeeded();
    const auto& scrubber = *tags->alphaScrubView();
    // On the letter itself, where a finger goes.
    auto letterAt = [&](int i) {
        auto label = scrubber.labelsView()->viewWithTag(AlphaScrubView::FirstLabelTag + i);
        return label->convertPointTo(label->bounds().center(), nullptr);
    };
    views::TestDriver driver(window);
    const auto& bubble = *tags->scrubberLetterLabel();
    auto finger = driver.touchDown(letterAt(0));
    EXPECT_EQ(bubble.text(), "A");
    // The jump moves the root container's bars, whose insets move and lay out the scrubber again under the
    // finger: it still has the touch.
    tags->setContentInset({120, 0, 60, 0});
    window->layoutIfNeeded();
    for (int i = 1; i <= 3; ++i) {
        driver.touchMove(finger, letterAt(i));
        EXPECT_EQ(bubble.text(), std::string(1, char('A' + i)));
        EXPECT_GT(bubble.alpha(), 0);
    }
    EXPECT_GT(tags->collection()->contentOffset().y, 0);
    driver.touchUp(finger);
    views::TestDriver::advance(0.5);
    EXPECT_EQ(bubble.alpha(), 0);
    EXPECT_EQ(bubble.layer()->presentation().opacity, 0);

    // A short one: down, a step of a few points, up within a frame or two.
    finger = driver.touchDown(letterAt(5));
    driver.touchMove(finger, {letterAt(5).x, letterAt(5).y + 4}, 0.01);
    driver.touchUp(finger, 0.01);
    views::TestDriver::advance(0.5);
    EXPECT_EQ(bubble.text(), "F");
    EXPECT_EQ(bubble.alpha(), 0);
    EXPECT_EQ(bubble.layer()->presentation().opacity, 0);
}

TEST_F(TagsFixture, AnswersForAnOrderNoLongerShownAreDropped) {
    auto tags = showTags();
    // A time page is out when the person picks "All": its answer is not placed in the alphabetic list.
    tags->subMenuItemSelected(2);
    fake->deliverAll();  // the time page (already dropped) and the index
    runUntilIdle();
    deliver();  // the first alphabetic page
    EXPECT_EQ(tags->list().sumOfElements(), 200);
    EXPECT_EQ(*tags->list().dataForIndexPath({0, 0})->tagData()->getString("partition"), "A");

    // An index that arrives after the person went back to "Latest" is dropped.
    tags->subMenuItemSelected(2);
    tags->subMenuItemSelected(1);
    deliver();
    EXPECT_EQ(tags->sortOrder(), 1);
    EXPECT_EQ(tags->list().headerPartition(0), "Week 0");
    EXPECT_EQ(tags->list().sumOfElements(), 128);  // the first page and the one its cells asked for
}

TEST_F(TagsFixture, PinchesClampAndTapsOpenTheFeedOnTheTagAlone) {
    struct Case {
        gfx::Size size;
        double scale;
        gfx::Size expected;
    };
    for (const Case& c : {Case{{80, 94}, 1.2, {88, 103.4}}, Case{{80, 94}, 0.1, {58.5, 69.0}},
                          Case{{80, 94}, 2.0, {101.4, 119.6}}, Case{{60, 70}, 1.0, {60, 70}}}) {
        auto s = TagViewController::pinchedItemSize(c.size, c.scale);
        EXPECT_NEAR(s.width, c.expected.width, 1e-9) << c.scale;
        EXPECT_NEAR(s.height, c.expected.height, 1e-9) << c.scale;
    }

    FilterManager::manager().setDentFilter(DentFilter::withCategories({"media"}));
    auto tags = showTags();
    deliver();
    tags->didSelectItemAtIndexPath(*tags->collection(), {0, 2});
    ASSERT_EQ(host->pushed.size(), 1u);
    EXPECT_EQ(host->pushed[0].first, "feed");
    auto filter = host->pushed[0].second;
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->operation(), "inSearchTokens");
    EXPECT_EQ(filter->filterOriginator(), std::optional<std::string>(TagCellData::Originator));
    auto token = (*filter->filter()->getArray("tokens"))[0].getDictionary();
    EXPECT_EQ(*token->getString("value"), "tag2");
    EXPECT_EQ(*token->getString("name"), "tag");
    // A placeholder does nothing.
    tags->subMenuItemSelected(2);
    deliver();
    tags->didSelectItemAtIndexPath(*tags->collection(), {7, 0});
    EXPECT_EQ(host->pushed.size(), 1u);
}

TEST(TagCells, CellsShowTheirTagPlaceholdersAndWhoIsThis) {
    auto cell = std::make_shared<TagCollectionCell>();
    cell->setFrame({0, 0, 80, 94});
    cell->layoutIfNeeded();
    auto placeholder = TagCellData::TagCellDataPlaceholder("A");
    cell->setPerson(placeholder);
    EXPECT_EQ(cell->name()->text(), "");
    EXPECT_EQ(cell->initials()->getText().value_or(""), "");
    EXPECT_EQ(cell->iconView()->image(), nullptr);
    EXPECT_EQ(cell->image()->alpha(), 0);

    auto who = TagCellData::TagCellDataWithData(base::Dictionary{
        {"id", "w"}, {"displayName", "murvel:who-is-this?"}, {"fullName", "x"}, {"deetName", "tagfenro"}});
    cell->resetContent();
    cell->setPerson(who);  // no picture to load: the completion runs at once
    EXPECT_EQ(cell->name()->text(), "Who is this?");
    EXPECT_EQ(cell->initials()->getText(), "Who?");
    EXPECT_NE(cell->iconView()->image(), nullptr);
    EXPECT_EQ(cell->initials()->alpha(), 1);
    EXPECT_EQ(cell->name()->font().name(), "ProximaNova-Bold");  // its own deet name is predefined
    EXPECT_TRUE(who->popupDone());

    auto plain = TagCellData::TagCellDataWithData(base::Dictionary{
        {"id", "p"}, {"displayName", "picnic"}, {"abbreviatedName", "P"}, {"deetName", "tag"}});
    cell->resetContent();
    cell->setPerson(plain);
    EXPECT_EQ(cell->name()->text(), "picnic");
    EXPECT_EQ(cell->name()->font().name(), "ProximaNova-Regular");
}

// Names that are wider than the cell get a smaller size, or two lines, without a word broken or cut; a short
// one keeps the full size.
TEST(TagCells, NamesFitTheCellWhole) {
    auto cell = std::make_shared<TagCollectionCell>();
    cell->setFrame({0, 0, 78, 92});
    cell->layoutIfNeeded();
    const auto& name = *cell->name();
    for (const char* text :
         {"picnic", "paperwork", "Amsterdam", "Christmas holidays", "birthday party at the lake"}) {
        SCOPED_TRACE(text);
        auto tag = TagCellData::TagCellDataWithData(base::Dictionary{
            {"id", text}, {"displayName", text}, {"abbreviatedName", "T"}, {"deetName", "tag"}});
        cell->resetContent();
        cell->setPerson(tag);
        const gfx::Font& font = name.font();
        const double width = name.bounds().width();
        std::istringstream words{std::string(text)};
        for (std::string word; words >> word;)
            EXPECT_LE(gfx::TextLayout::measure(word, font).width, width) << word;
        const gfx::Size wrapped = gfx::TextLayout::measure(text, font, width);
        EXPECT_LE(wrapped.height, name.bounds().height());
        EXPECT_LE(wrapped.height, TagCollectionCell::NameLines * font.lineHeight() + 0.5);
        if (std::string(text) == "picnic") {
            EXPECT_EQ(font.pointSize(), 16);
        }
        EXPECT_GT(font.pointSize(), TagCollectionCell::MinimumNameSize);
    }
    // Laid out larger (a pinch), a name gets its room back.
    cell->resetContent();
    cell->setPerson(TagCellData::TagCellDataWithData(base::Dictionary{
        {"id", "c"}, {"displayName", "Christmas holidays"}, {"abbreviatedName", "C"}, {"deetName", "tag"}}));
    ASSERT_LT(name.font().pointSize(), 16);
    cell->setFrame({0, 0, 200, 230});
    cell->layoutIfNeeded();
    EXPECT_EQ(name.font().pointSize(), 16);
}

TEST(TagCells, TheHeaderShowsOneFaceAndClampsItsBar) {
    auto header = std::make_shared<TagCollectionHeader>();
    header->setFrame({0, 0, 360, 40});
    header->setProgress(0.5);
    EXPECT_FALSE(header->commonView()->isHidden());
    EXPECT_TRUE(header->latestView()->isHidden() && header->alphaView()->isHidden());
    EXPECT_DOUBLE_EQ(header->progressView()->frame().width(), 0.5 * (360 - 60));
    for (auto [given, kept] : {std::pair{-0.1, 0.0}, {1.7, 1.0}, {NAN, 0.0}}) {
        header->setProgress(given);
        EXPECT_EQ(header->progress(), kept);
    }
    header->setAlphaString("K");
    EXPECT_FALSE(header->alphaView()->isHidden());
    EXPECT_TRUE(header->commonView()->isHidden());
    EXPECT_EQ(header->alphaLabel()->text(), "K");
    header->setTimeSpan("May 2024");
    EXPECT_FALSE(header->latestView()->isHidden());
    EXPECT_TRUE(header->alphaView()->isHidden());
}

class RecordingStripDelegate : public TagResultViewDelegate {
public:
    int empty = 0, opened = 0;
    void tagsResultFinishedEmpty() override { ++empty; }
    void goModalButtonPressedForTagResultView(TagResultView&) override { ++opened; }
};

TEST_F(TagsFixture, TheStripPagesByThirtyAndMarksItsEnd) {
    auto strip = TagResultView::create({0, 0, 390, 50});
    auto delegate = std::make_shared<RecordingStripDelegate>();
    strip->resultDelegate = delegate;
    total = 30;
    auto filter = DentFilter::withCategories({"media"});
    strip->updateWithFilter(filter, false);
    ASSERT_EQ(tagRequests(), 1u);
    EXPECT_EQ(tail(lastPath(), 6),
              "which/list/" + *FilterListVelloRetriever::filterComponent(filter) + "/0/30/time");
    deliver();
    // Exactly 30: the strip still expects more; the open button and its dot come first.
    EXPECT_EQ(strip->tagButtons().size(), 30u);
    ASSERT_TRUE(strip->goModalButton() && strip->goModalDelimiterView());
    EXPECT_FALSE(strip->noMoreData());
    EXPECT_EQ(strip->endDotView()->alpha(), 0);
    double firstX = strip->tagButtons().front()->frame().minX();
    EXPECT_EQ(firstX, strip->goModalDelimiterView()->frame().maxX() + 10);
    // Scrolling to within 50 points of the end asks for offset 30; the empty answer shows the end dot but
    // does not report an empty strip.
    strip->setContentOffset({strip->contentSize().width - 390 - 40, 0});
    ASSERT_EQ(tagRequests(), 2u);
    EXPECT_EQ(tail(lastPath(), 3), "30/30/time");
    deliver();
    EXPECT_TRUE(strip->noMoreData());
    EXPECT_EQ(strip->endDotView()->alpha(), 1);
    EXPECT_EQ(strip->endDotView()->center().x, strip->nextTagPosition() + 25);
    EXPECT_EQ(delegate->empty, 0);

    // A filter without tags: open button, dot, the end dot where the first tag would start, and the report.
    total = 0;
    strip->updateWithFilter(filter, false);
    EXPECT_TRUE(strip->tagButtons().empty());
    deliver();
    EXPECT_EQ(delegate->empty, 1);
    EXPECT_EQ(strip->endDotView()->center().x, strip->goModalDelimiterView()->frame().maxX() + 10 + 25);
    strip->goModalButtonPressed();
    EXPECT_EQ(delegate->opened, 1);

    // A new filter while a page is out: the old answer is never shown; a failed page lets the next scroll
    // ask.
    total = 5;
    strip->updateWithFilter(filter, false);
    strip->updateWithFilter(DentFilter::withCategories({"music"}), false);
    deliver();
    EXPECT_EQ(strip->tagButtons().size(), 5u);
    EXPECT_EQ(strip->dataOffset(), 5);
    failNext = true;
    strip->updateWithFilter(filter, false);
    deliver();
    EXPECT_FALSE(strip->fetchInProgress());
}

TEST(TagStrip, TokensFillMissingKeysAndTapsJoinTheCurrentFilter) {
    auto token = TagResultView::searchTokenFromTagEntry(base::Dictionary{});
    EXPECT_EQ(token->displayValue(), "\u2022");
    EXPECT_EQ(token->deetType(), "(missing name)");
    EXPECT_EQ(token->value(), "(missing value)");
    EXPECT_EQ(token->category().stringValue(), "(missing category)");
    EXPECT_EQ(token->imageDigest(), "missing imageDigest");
    auto full = TagResultView::searchTokenFromTagEntry(base::Dictionary{
        {"id", "sauna"}, {"displayName", "sauna"}, {"deetName", "tag"}, {"deetCategory", 1}});
    EXPECT_EQ(full->value(), "sauna");
    EXPECT_EQ(full->deetType(), "tag");

    auto tagFilter = full->dentFilter();
    EXPECT_EQ(TagResultView::filterForTappedToken(full, nullptr)->description(), tagFilter->description());
    auto current = DentFilter::withCategories({"media"});
    auto joined = TagResultView::filterForTappedToken(full, current);
    EXPECT_EQ(joined->description(), current->dentFilterByAddingOperation(tagFilter)->description());
    EXPECT_EQ(joined->operation(), "and");
    // Already a conjunct: the filter stays as it was.
    EXPECT_EQ(TagResultView::filterForTappedToken(full, joined)->description(), joined->description());
}

TEST_F(TagsFixture, ThePopupEmbedsATagsViewWithItsOwnMenu) {
    auto popup = TagPopupViewController::create();
    window->setRootViewController(popup);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto tags = popup->tagViewController();
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->popupController.lock(), popup);
    EXPECT_EQ(tags->primaryHost(), static_cast<PrimaryViewControllerDelegate*>(popup.get()));
    EXPECT_EQ(popup->subMenuView()->itemCount(), 3u);
    EXPECT_EQ(popup->subMenuView()->selectedItem(), 1);
    EXPECT_EQ(popup->primaryViewRequestInsetForScrollToTop(), 0);
}

}  // namespace
}  // namespace murvel
