// The feed's layouts, cell geometry, day header, loading animation and screen (title, insets, routing).
#include <gtest/gtest.h>

#include "../StandInHooks.h"
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "base/Calendar.h"
#include "model/DeetSearchToken.h"
#include "model/Dent.h"
#include "support/ManualClockFixture.h"
#include "ui/TagsPlateView.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/CollectionViewTransitionLayout.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

// Builds the moment from calendar parts and returns it as seconds since 1970. The result of date()
// is dereferenced unchecked, so the parts must form a real date. The default hour of noon keeps
// the moment well away from either end of its day.
double localTime(int year, int month, int day, int hour = 12) {
    base::DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = 0, c.second = 0;
    return base::Calendar().date(c)->timeIntervalSince1970();
}

// Makes a record from defaults and then lays extra over them, so a key given in extra wins over
// the default of the same name. Every record made here has id 7; tests that need distinct records
// build their own dictionaries.
DentPtr dent(const std::string& category, base::Dictionary extra = {}) {
    base::Dictionary d{{"dentId", std::int64_t(7)},
                       {"date", 1000.0},
                       {"category", category},
                       {"title", "A title"},
                       {"providerTypeName", "Photos"}};
    for (const auto& [key, value] : extra) d.set(std::string(key), value);
    return Dent::withDictionary(d);
}

class FeedViewTest : public support::ManualClockFixture {};

// Checks sizes at two levels: the fixed item size that updateLayout writes into a layout, then the
// size the collection view gives for one index path, which may depend on the card.
TEST_F(FeedViewTest, ItemSizesPerModeAndWidth) {
    using F = FeedFlow;
    struct Case {
        double width;
        FeedFlow flowType;
        gfx::Size size;
    };
    // The grid sizes are whole points and fit four cells to a row: 4 x 93 = 372 of 390, 4 x 76 =
    // 304 of 320 and 4 x 80 = 320 of 335, leaving 18, 16 and 15 points for the gaps.
    for (const auto& c :
         {Case{390, F::Clean, {390, 70}}, Case{390, F::Grid, {93, 93}}, Case{390, F::Compressed, {390, 70}},
          Case{390, F::Detailed, {390, 80}}, Case{320, F::Clean, {320, 70}}, Case{320, F::Grid, {76, 76}},
          Case{320, F::Compressed, {320, 70}}, Case{320, F::Detailed, {320, 80}},
          Case{335, F::Grid, {80, 80}}}) {
        auto layout = FeedRegularCell::flowLayoutForType(c.flowType);
        ASSERT_TRUE(FeedRegularCell::updateLayout(*layout, {c.width, 844}));
        EXPECT_EQ(layout->itemSize, c.size) << c.width << " " << static_cast<int>(c.flowType);
        EXPECT_EQ(layout->headerReferenceSize, (gfx::Size{200, 45}));
    }
    auto layout = FeedRegularCell::flowLayoutForType(FeedFlow::Clean);
    // Without a width there is nothing to divide, so updateLayout answers false, and a caller has
    // to look at the result before relying on itemSize.
    EXPECT_FALSE(FeedRegularCell::updateLayout(*layout, {0, 844}));
    // A value that is none of the modes yields a null layout rather than a default one, so the
    // result must not be dereferenced for an unchecked number.
    EXPECT_EQ(FeedRegularCell::flowLayoutForType(static_cast<FeedFlow>(4)), nullptr);

    // Cards: the simple and detailed views ask the card; grid, list and the load indicator do not.
    auto source = std::make_shared<CollectionDataSource>();
    // One page with one card: index path {0, 0} is the card and {0, 1} lies just past it, where
    // the load indicator goes.
    source->pageArrived({dent("unknownkind")}, 0);
    auto view = FeedCollectionView::create({0, 0, 390, 844});
    // The layout pass has to come first, because the sizes asked for below rest on the view having
    // worked out its frame sizes.
    view->layoutSubviews();
    ASSERT_TRUE(view->didSetFrameSizes());
    // The footer is measured with the cell's own function instead of a fixed number, so the
    // detailed expectation below follows the tag plate's height.
    double footer =
        FeedRegularCell::footerHeightForData(source->dataItemForIndexPath({0, 0}), FeedFlow::Detailed, 390);
    // CellGeometry places the content 70 points down and ends it 15 above the bottom, so 185
    // leaves 100 for the content. The detailed size agrees: 170 is the same 70 + 100, with the
    // footer taking the place of the 15.
    EXPECT_EQ(view->sizeForItemAtIndexPath(*view->layoutForFlowType(FeedFlow::Clean), {0, 0}, source.get()),
              (gfx::Size{390, 185}));
    EXPECT_EQ(
        view->sizeForItemAtIndexPath(*view->layoutForFlowType(FeedFlow::Detailed), {0, 0}, source.get()),
        (gfx::Size{390, 170 + footer}));
    EXPECT_EQ(
        view->sizeForItemAtIndexPath(*view->layoutForFlowType(FeedFlow::Compressed), {0, 0}, source.get()),
        (gfx::Size{390, 70}));
    // Clean mode asks the card for its height, but there is no card at this position, so the item
    // keeps the layout's plain 390 x 70.
    EXPECT_EQ(view->sizeForItemAtIndexPath(*view->layoutForFlowType(FeedFlow::Clean), {0, 1}, source.get()),
              (gfx::Size{390, 70}));
}

TEST_F(FeedViewTest, CellGeometry) {
    // The mentioned flag is what puts the tagged icon in front of the source's name, which the
    // icon check below depends on.
    auto card = FeedItemData::recordCard(dent("note", {{"mentioned", true}}));
    // The 52 points are the plate's 36 plus 16 around it. The transition checks at the end of this
    // test scale this same number.
    EXPECT_EQ(FeedRegularCell::footerHeightForData(card, FeedFlow::Detailed, 390),
              52);  // no tags: an empty plate of 36
    auto cell = std::make_shared<FeedRegularCell>();
    // The height of 120 drives the numbers below: in the list the square is 120 - 2 x 4 = 112 on a
    // side, and its left edge is 390 - 112 - 8 = 270.
    cell->setFrame({0, 0, 390, 120});
    cell->configureCell(card, nullptr);

    cell->setFlowType(FeedFlow::Compressed);
    cell->layoutSubviews();
    EXPECT_EQ(cell->mainView()->frame(), (gfx::Rect{390 - 112 - 8, 4, 112, 112}));  // a square at the right
    auto title = cell->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(title.maxX() + 65 + FeedRegularCell::HeaderMargin, 390);
    // The content area's frame is relative to the main view, so it starts at zero and fills the
    // square although the square itself sits at x 270.
    EXPECT_EQ(cell->contentAreaView()->frame(), (gfx::Rect{0, 0, 112, 112}));
    // The tagged icon takes 21 points before the source's name.
    double tagged = cell->providerName()->frame().origin.x;
    EXPECT_DOUBLE_EQ(cell->taggedIconImage()->frame().origin.x + 21, tagged);

    cell->setFlowType(FeedFlow::Clean);
    cell->layoutSubviews();
    // The content takes what is left between the 70 points at the top and the 15 at the bottom:
    // 120 - 70 - 15 = 35.
    EXPECT_EQ(cell->mainView()->frame(), (gfx::Rect{0, 70, 390, 120 - 70 - 15}));
    cell->setFlowType(FeedFlow::Grid);
    cell->layoutSubviews();
    EXPECT_EQ(cell->mainView()->frame(), (gfx::Rect{0, 0, 390, 120}));
    // In the grid the content covers the whole cell and the title is made transparent rather than
    // removed, so titleLabel() can still be used in this mode.
    EXPECT_EQ(cell->titleLabel()->alpha(), 0);
    // The detailed footer grows with a transition's progress.
    cell->setFlowType(FeedFlow::Detailed);
    // Progress scales the footer's height while its lower edge stays on the cell's: half of 52 is
    // 26, so it starts at 120 - 26 = 94, and at full progress at 120 - 52 = 68.
    cell->setFlowProgress(0.5);
    cell->layoutSubviews();
    EXPECT_EQ(cell->footerView()->frame(), (gfx::Rect{0, 120 - 26, 390, 26}));
    cell->setFlowProgress(1);
    cell->layoutSubviews();
    EXPECT_EQ(cell->footerView()->frame(), (gfx::Rect{0, 120 - 52, 390, 52}));
    EXPECT_EQ(cell->tagsPlateView()->frame().height(), 36);

    // Reuse drops the card, its content area and its sub-category images, while the title label
    // stays and is only emptied. Code that reaches a recycled cell must therefore expect a null
    // contentAreaView() until the cell is configured again.
    cell->prepareForReuse();
    EXPECT_EQ(cell->dataForCell(), nullptr);
    EXPECT_EQ(cell->contentAreaView(), nullptr);
    EXPECT_TRUE(cell->subCategoryImageViews().empty());
    EXPECT_EQ(cell->titleLabel()->text(), "");
}

TEST_F(FeedViewTest, DayHeaderTitles) {
    // Month names are not uniform: June is written out, while September is shortened and takes a
    // full stop. The weekday is written in full in both.
    EXPECT_EQ(FeedHeaderCollectionReusableView::titleForDate(localTime(2017, 6, 4)), "Sunday, 4 June 2017");
    EXPECT_EQ(FeedHeaderCollectionReusableView::titleForDate(localTime(2017, 9, 1)), "Friday, 1 Sep. 2017");
}

TEST_F(FeedViewTest, LoadingAnimation) {
    auto view = AnimatedFeedLoadingView::create({0, 0, 320, 600});
    EXPECT_GT(view->scrollDistance(), 0);
    // The view makes itself taller than the 600 points asked for, so that after moving by the
    // whole scroll distance it still has at least 600 points to show.
    EXPECT_GE(view->frame().height(), 600 + view->scrollDistance());
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    int stopped = 0;
    // A stop while nothing runs discards its completion instead of calling it, so a caller must
    // not hang necessary work on it without knowing that the animation is running.
    view->stopAnimationWithCompletion([&] { ++stopped; });  // not running: no completion
    runUntilIdle();
    EXPECT_EQ(stopped, 0);
    view->startAnimation();
    EXPECT_TRUE(view->isAnimating());
    ASSERT_TRUE(view->layer()->animationForKey(AnimatedFeedLoadingView::AnimationKey));
    // Speed is fixed at 50 points a second, so a distance of 1000 would take 20 seconds. The
    // literal key also pins the value of AnimationKey.
    EXPECT_DOUBLE_EQ(view->layer()->animationForKey("a")->duration, view->scrollDistance() / 50);
    view->stopAnimationWithCompletion([&] { ++stopped; });
    // The stop is not immediate: the completion is counted only after time has moved on and the
    // queued work has run.
    advance(1);
    runUntilIdle();
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(view->isRunning());
    // Back in front, the column scrolls again even when nothing is loading.
    view->applicationDidBecomeActive();
    // The two states are separate: isRunning() is true as soon as the column scrolls, while
    // isAnimating() stays false because startAnimation() was not called again.
    EXPECT_TRUE(view->isRunning());
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(FeedViewTest, ScreenTitleInsetsAndModes) {
    auto countTitle = FeedV2ViewController::countTitle("1234");
    // The number is followed by a narrow space and a filled circle. The circle is the last
    // character, which is why the smaller 15 point font is looked up at length() - 1.
    EXPECT_EQ(countTitle.string(), "1234\u2006\u25CF");
    EXPECT_EQ(countTitle.attributesAt(0).font->pointSize(), 20);
    EXPECT_EQ(countTitle.attributesAt(countTitle.length() - 1).font.value_or(gfx::Font()).pointSize(), 15);

    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    feed->updateWithFilter(nullptr, false);
    EXPECT_EQ(feed->attributedTitle().string(), "FEED");
    feed->setContentInset({64, 0, 10, 0});
    feed->setStripsEmpty(false, false);
    // The strips lie above the content's zero point, inside the top inset. The tag strip takes 50
    // points, from -150 to -100, and the contact strip 100, from -100 to 0, so the inset is 64 +
    // 150.
    EXPECT_EQ(feed->collectionView()->contentInset().top, 64 + 150);
    EXPECT_EQ(feed->tagResultView()->frame().origin.y, -150);
    EXPECT_EQ(feed->contactResultView()->frame().origin.y, -100);
    // The second argument empties the contact strip. Its 100 points go, the tag strip moves down
    // to -50 and the top inset shrinks to 64 + 50, while the bottom inset of 10 is untouched.
    feed->setStripsEmpty(false, true);
    EXPECT_EQ(feed->tagResultView()->frame().origin.y, -50);
    EXPECT_EQ(feed->collectionView()->contentInset().top, 64 + 50);
    EXPECT_EQ(feed->collectionView()->contentInset().bottom, 10);

    // One "who is this" token switches this screen to the detailed mode only.
    FeedV2ViewController::setProcessFlowType(FeedFlow::Compressed);
    auto token = std::make_shared<DeetSearchToken>(
        base::Dictionary{{"name", "tagfenro"}, {"value", "x"}, {"displayValue", "murvel:who-is-this?"}});
    feed->updateWithFilter(DentFilter::withSearchTokens({token}, false), false);
    EXPECT_EQ(feed->currentFlowType(), FeedFlow::Detailed);
    EXPECT_EQ(FeedV2ViewController::processFlowType(), FeedFlow::Compressed);
    // A screen made afterwards starts from the process-wide mode, which proves that the token's
    // switch to detailed did not leak out of the first screen.
    auto later = FeedV2ViewController::create();
    later->loadViewIfNeeded();
    EXPECT_EQ(later->currentFlowType(), FeedFlow::Compressed);
    // The mode is static and outlives this test, so it is set back to Clean for the tests that run
    // later in the same process.
    FeedV2ViewController::setProcessFlowType(FeedFlow::Clean);
}

// The container's side of the contract, as far as the feed reports to it.
struct Host : PrimaryViewControllerDelegate {
    void primaryViewChanged(MainViewBaseViewController&) override {}
    void primaryViewDidScroll(double, double, double, MainViewBaseViewController&) override {}
    double primaryViewRequestInsetForScrollToTop() override { return 0; }
    void setWaiting(bool) override {}
    void pushNewPrimaryView(const std::string& viewId, DentFilterPtr filter) override {
        pushed.emplace_back(viewId, filter);
    }
    void updateMultiSelectButtons() override {}
    void multiSelectCountChanged() override {}
    // Like the container: leaving multi-select ends it in the active view.
    void multiSelectDone() override {
        // The count comes before the call into the view, so a view that reported the end back to
        // its host would show up as a count above one.
        ++done;
        if (view) view->multiSelectDone();
    }
    std::vector<std::pair<std::string, DentFilterPtr>> pushed;
    int done = 0;
    // Not owned: the test keeps the feed alive. Left null, the host only counts the end and passes
    // nothing on.
    MainViewBaseViewController* view = nullptr;
};

TEST_F(FeedViewTest, TapRouting) {
    using Route = FeedV2ViewController::Route;
    struct Case {
        std::string category;
        bool session;
        Route route;
    };
    for (const auto& c :
         {Case{"image", false, Route::PhotoPager}, Case{"note", false, Route::NoteViewer},
          Case{"contact", false, Route::ContactViewer}, Case{"mail", false, Route::MailViewer},
          Case{"music", false, Route::MusicViewer}, Case{"music", true, Route::OpenSession},
          Case{"document", false, Route::DocumentPreview}, Case{"event", false, Route::Nothing},
          Case{"call", false, Route::Nothing}}) {
        auto record = dent(c.category, {{"outbound", true}});  // the category, not the extended category
        // The same music record is wrapped either as a session card or as a plain record card, so
        // the two music rows differ only in the kind of card, and that alone decides between
        // OpenSession and MusicViewer.
        auto card = c.session ? FeedItemData::sessionCard(
                                    MusicSessionItem::createFromDictionary(base::Dictionary{
                                        {"start", 1}, {"stop", 2}, {"count", 1}, {"artists", base::Array{}}}),
                                    record, false)
                              : FeedItemData::recordCard(record);
        EXPECT_EQ(FeedV2ViewController::routeForCard(*card), c.route) << c.category;
    }
    // A stay (a "document" of GPX) is a place: it opens on the map, never as a preview of its markup.
    auto stay = FeedItemData::recordCard(dent("document", {{"contentType", "application/gpx+xml"}}));
    EXPECT_EQ(FeedV2ViewController::routeForCard(*stay), Route::Place);

    // A session card opens a new feed of the session, expanded.
    auto root = std::make_shared<Host>();
    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    feed->setPrimaryHost(root);
    feed->openSession(MusicSessionItem::createFromDictionary(
        base::Dictionary{{"start", 100}, {"stop", 200}, {"count", 2}, {"artists", base::Array{}}}));
    ASSERT_EQ(root->pushed.size(), 1u);
    EXPECT_EQ(root->pushed[0].first, "feed");
    // A session is identified in the filter by its start and stop joined with a plus sign, here
    // 100 and 200.
    EXPECT_TRUE(root->pushed[0].second->inExpandedMusicSession("100+200"));
}

TEST_F(FeedViewTest, ShareLimit) {
    // Held for the whole scope because the test replaces musicPlaysOf in the process-wide hooks
    // further down, and other tests use the same hooks.
    test::HooksInPlace<ScreenHooks> restored(ScreenHooks::installed());
    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    std::vector<std::string> notices;
    std::size_t shared = 0;
    feed->showNotice = [&](const std::string& m) { notices.push_back(m); };
    feed->shareDents = [&](std::vector<DentPtr> dents) { shared = dents.size(); };
    auto host = std::make_shared<Host>();
    host->view = feed.get();
    feed->setPrimaryHost(host);
    auto source = feed->dataSource();
    // Each call starts multi-select anew. The second call expects exactly 99, so nothing may carry
    // over from the first: ids 0 to 98 occur in both, but a leftover card 99 would make 100 again.
    auto select = [&](int count) {
        source->multiSelectActivation(true);
        for (int i = 0; i < count; ++i) {
            auto card = FeedItemData::recordCard(
                Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(i)}, {"date", 1.0}}));
            source->setCardSelected(card, true);
        }
    };
    // The limit lies between 99 and 100. A plain selection of 100 is turned down at once, with no
    // wait screen and, as the check of notices after the next share shows, no notice either.
    select(100);
    feed->multiSelectShareButtonPressed();
    runUntilIdle();
    EXPECT_EQ(shared, 0u);
    EXPECT_EQ(feed->presentedViewController(), nullptr);
    select(99);
    feed->multiSelectShareButtonPressed();
    advance(1);
    runUntilIdle();
    advance(1);
    runUntilIdle();
    EXPECT_EQ(shared, 99u);
    EXPECT_EQ(feed->presentedViewController(), nullptr);  // the wait screen is gone
    EXPECT_EQ(host->done, 1);  // the container heard the end once (and did not loop back)
    EXPECT_TRUE(notices.empty());

    // Two sessions of 60 plays each grow a selection of two cards past the limit: a notice, no share.
    shared = 0;
    ScreenHooks::installed().musicPlaysOf = [](const DentFilterPtr&, MusicSessionItem::DentsHandler handler) {
        handler(
            std::vector<DentPtr>(60, Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(1)}})));
    };
    source->multiSelectActivation(true);
    // The starts 100 and 300 give the sessions the spans 100 to 200 and 300 to 400, so they are
    // two different cards. Two cards pass the limit on their own; the excess appears only once
    // their plays are fetched.
    for (int start : {100, 300}) {
        auto session = MusicSessionItem::createFromDictionary(base::Dictionary{
            {"start", start}, {"stop", start + 100}, {"count", 60}, {"artists", base::Array{}}});
        source->setCardSelected(
            FeedItemData::sessionCard(
                session, Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(start)}}), false),
            true);
    }
    feed->multiSelectShareButtonPressed();
    advance(1);
    runUntilIdle();
    advance(1);
    runUntilIdle();
    EXPECT_EQ(shared, 0u);
    EXPECT_EQ(notices.size(), 1u);
    // The refusal must also take the wait screen down, not only a successful share.
    EXPECT_EQ(feed->presentedViewController(), nullptr);
}

// In the application the feed is a child of its container, which presents for it: the wait screen shown
// while the selection is fetched is gone before the selection is shared.
TEST_F(FeedViewTest, ASelectionSharedFromTheContainerLetsTheWaitScreenGoFirst) {
    auto container = std::make_shared<views::ViewController>();
    container->loadViewIfNeeded();
    auto feed = FeedV2ViewController::create();
    container->addChild(feed);
    container->view()->addSubview(feed->view());
    std::size_t shared = 0;
    // The check sits inside the callback because the order matters: looking only afterwards could
    // not tell whether the wait screen left before or after the share.
    feed->shareDents = [&](std::vector<DentPtr> dents) {
        shared = dents.size();
        EXPECT_FALSE(container->presentedViewController()) << "the wait screen is still shown";
    };
    auto host = std::make_shared<Host>();
    host->view = feed.get();
    feed->setPrimaryHost(host);
    feed->dataSource()->multiSelectActivation(true);
    feed->dataSource()->setCardSelected(
        FeedItemData::recordCard(Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(1)}})), true);
    feed->multiSelectShareButtonPressed();
    for (int i = 0; i < 3; ++i) {
        advance(1);
        runUntilIdle();
    }
    // A count of one also proves that the callback ran, without which the check inside it would
    // have passed unnoticed.
    EXPECT_EQ(shared, 1u);
    EXPECT_FALSE(container->presentedViewController()) << "the wait screen is still shown";
}

TEST_F(FeedViewTest, TagPlateButtonsOpenTheTagsFeedOrTheTagEditor) {
    // The animation engine and the application are shared by the whole process, so state left by
    // an earlier test is cleared before a real window is shown.
    views::AnimationEngine::shared().reset();
    views::Application::shared().reset();
    auto window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
    auto feed = FeedV2ViewController::create();
    window->setRootViewController(feed);
    window->makeKeyAndVisible();
    views::TestDriver driver(window);
    auto host = std::make_shared<Host>();
    feed->setPrimaryHost(host);
    auto tag = [](const char* value) {
        return base::Dictionary{
            {"name", "tagfenro"}, {"value", value}, {"displayValue", value}, {"category", 2}};
    };
    feed->dataSource()->pageArrived(
        {dent("note", {{"searchTokens", base::Array{tag("beach"), tag("murvel:who-is-this?")}}})}, 0);
    feed->subMenuItemSelected(3);
    advance(1);
    // Cells exist only after a layout pass, so without this the lookup below could find none for
    // the card.
    window->layoutIfNeeded();
    auto cell =
        std::dynamic_pointer_cast<FeedRegularCell>(feed->collectionView()->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto plate = cell->tagsPlateView();
    // Plate buttons are numbered from FirstTag in the order of the record's tokens: "beach" is
    // first and the special token second.
    auto beach = std::dynamic_pointer_cast<TagImageButton>(plate->viewWithTag(TagsPlateView::FirstTag));
    auto who = std::dynamic_pointer_cast<TagImageButton>(plate->viewWithTag(TagsPlateView::FirstTag + 1));
    ASSERT_TRUE(beach && who);
    // The person not named yet reads "Who is this?".
    auto whoIsThis = std::make_shared<DeetSearchToken>(
        base::Dictionary{{"name", "tagfenro"}, {"value", "x"}, {"displayValue", "Who is this?"}});
    // The width is compared with that of a token that really carries the readable text; a button
    // still drawing the raw "murvel:who-is-this?" would be wider.
    EXPECT_NEAR(who->frame().width(), TagImageButton::calculateTagViewSizeForToken(whoIsThis, false).width,
                1);
    // Taps at the control's centre in window coordinates, so the touch has to find its way through
    // the view tree as a finger's would, then lets a second pass for whatever it opens.
    auto tapOn = [&](const views::View& view) {
        driver.tap(view.convertPointTo(view.bounds().center(), nullptr));
        advance(1);
    };

    // A tag drills down into the feed of that tag.
    tapOn(*beach);
    ASSERT_EQ(host->pushed.size(), 1u);
    EXPECT_EQ(host->pushed[0].first, "feed");
    auto tokens = host->pushed[0].second->deetSearchTokens();
    ASSERT_TRUE(tokens && tokens->size() == 1u);
    EXPECT_EQ((*tokens)[0]["displayValue"].stringValue(), "beach");
    EXPECT_EQ(feed->presentedViewController(), nullptr);  // the card's own tap did not open a viewer

    // The special token, and the card's tag button, open the tag editor of the card's record.
    for (auto* control :
         {static_cast<views::View*>(who.get()), static_cast<views::View*>(cell->tagButton().get())}) {
        tapOn(*control);
        auto editor =
            std::dynamic_pointer_cast<EditSearchTokensViewController>(feed->presentedViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->dent(), cell->dataForCell()->dent);
        // The editor has to be gone before the next round, or it would cover the cell and take the
        // second tap itself.
        feed->dismiss(false);
        advance(1);
    }
    // Still the one push from "beach": neither the special token nor the tag button opened a feed.
    EXPECT_EQ(host->pushed.size(), 1u);
    FeedV2ViewController::setProcessFlowType(FeedFlow::Clean);
}

}  // namespace
}  // namespace murvel
