// The top bars over the real feed, driven as a finger drives them: drags and flings through the window's
// touch path on the manual clock, and the tap on the status bar.
#include "WheelsMenuFixture.h"

#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "model/Dent.h"
#include "shell/AnimatedBurgerButton.h"
#include "views/Label.h"

namespace murvel::test {
namespace {

class TopBarsScrollTest : public WheelsMenuTest {
protected:
    // The container with the feed shown, holding a day of cards for each of 60 days.
    FeedV2ViewController& openFeed() {
        views::Storyboard::registerScene(
            "FeedV2View", "feed",
            []() -> std::shared_ptr<views::ViewController> { return FeedV2ViewController::create(); });
        views::Storyboard::setInitialScene("FeedV2View", "feed");
        auto& menu = start();
        menu.showPrimaryViewWithId("feed");
        container = &menu;
        auto feed = std::dynamic_pointer_cast<FeedV2ViewController>(menu.activeViewController());
        std::vector<DentPtr> cards;
        for (int i = 0; i < 60; ++i) {
            cards.push_back(Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(i + 1)},
                                                                  {"date", 1'700'000'000.0 - i * 86400.0},
                                                                  {"category", "note"},
                                                                  {"title", "Card " + std::to_string(i)},
                                                                  {"providerTypeName", "Evernote"}}));
        }
        feed->dataSource()->pageArrived(cards, 0);
        feed->setStripsEmpty(false, false);
        window->layoutIfNeeded();
        finishAnimations();
        return *feed;
    }

    // A straight vertical drag of the finger over the cards (held still for a moment before it lifts when
    // `hold`, so that nothing glides), then time for a glide and the bars to settle.
    void drag(double fromY, double toY, double duration, int steps, bool hold = false) {
        auto touch = driver.touchDown({195, fromY});
        for (int i = 1; i <= steps; ++i)
            driver.touchMove(touch, {195, fromY + (toY - fromY) * i / steps}, duration / steps);
        if (hold) driver.touchMove(touch, {195, toY}, 0.5);
        driver.touchUp(touch, 0);
        finishAnimations();
    }

    // Whole: every bar in place (or every moving bar away), as drawn and as laid out.
    void expectWhole(bool inPlace) {
        auto& menu = *container;
        EXPECT_EQ(container->topBarsState(), inPlace ? 1 : 0);
        EXPECT_EQ(menu.topBarVerticalConstraint(), inPlace ? 0 : -55);
        EXPECT_EQ(menu.subMenuVerticalConstraint(), inPlace ? -16 : -66);
        EXPECT_EQ(menu.topTitle()->alpha(), inPlace ? 1 : 0);
        EXPECT_EQ(menu.burgerButton()->alpha(), inPlace ? 1 : 0);
        EXPECT_EQ(menu.topView()->layer()->presentation().position, menu.topView()->layer()->position());
    }

    WheelsMenuViewController* container = nullptr;
};

TEST_F(TopBarsScrollTest, TheBarsComeToRestWholeAfterEveryDrag) {
    auto& feed = openFeed();
    auto& cards = *feed.collectionView();
    ASSERT_GT(cards.contentSize().height, 3000);
    expectWhole(true);

    // A fast fling towards the end takes the bars away; scrolling back a little brings them back whole,
    // and so does a drag back whose steps are long (frames far apart).
    struct Step {
        const char* what;
        double fromY, toY, duration;
        int steps;
        bool hold, inPlace;
    } steps[] = {
        {"fling towards the end", 700, 250, 0.12, 8, false, false},
        {"back a little", 300, 360, 0.6, 12, false, true},
        {"fling again", 700, 250, 0.12, 8, false, false},
        {"back in long steps", 300, 500, 0.1, 3, false, true},
        {"a short way towards the end", 600, 470, 0.8, 16, false, false},
        {"back a little again", 300, 340, 0.6, 12, false, true},
        {"away in long steps, held", 600, 300, 0.1, 4, true, false},
        {"back in long steps, held", 300, 550, 0.1, 4, true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        double before = cards.contentOffset().y;
        drag(step.fromY, step.toY, step.duration, step.steps, step.hold);
        EXPECT_NE(cards.contentOffset().y, before);
        expectWhole(step.inPlace);
    }
}

// With the bars away the filter bar rides up to the status-bar plate and stops there: its text stays whole,
// and the cards begin under it.
TEST_F(TopBarsScrollTest, TheFilterBarStaysWholeUnderThePlateWhenTheBarsHaveGone) {
    auto& feed = openFeed();
    auto filter = DentFilter::withCategories({"media"})->dentFilterByMergingFilter(
        DentFilter::withPeriodFrom(1.6e9, 1.7e9));
    // Shown by the bar alone: the cards stay as they are.
    container->dentFiltersView()->setDentFilter(filter);
    container->view()->setNeedsLayout();
    window->layoutIfNeeded();
    finishAnimations();
    const auto& bar = *container->dentFiltersView();
    ASSERT_GT(bar.bounds().height(), 0);
    const double plateBottom = container->topStatusBarPlateView()->frame().maxY();
    for (const bool away : {true, false}) {
        SCOPED_TRACE(away ? "bars away" : "bars back");
        drag(away ? 700 : 300, away ? 250 : 500, away ? 0.5 : 0.1, away ? 10 : 3, true);
        expectWhole(!away);
        const gfx::Rect frame = bar.frame();
        EXPECT_GE(frame.minY(), plateBottom);
        EXPECT_EQ(frame.minY(), away ? plateBottom : container->subMenuView()->frame().maxY());
        EXPECT_EQ(feed.givenContentInset().top, frame.maxY());
    }
}

TEST_F(TopBarsScrollTest, AStatusBarTapShowsTheFeedAsFirstOpened) {
    auto& feed = openFeed();
    auto& cards = *feed.collectionView();
    double top = cards.contentOffset().y;
    auto strips = feed.tagResultView()->convertRectTo(feed.tagResultView()->bounds(), nullptr);
    ASSERT_EQ(top, -cards.contentInset().top);
    ASSERT_GE(strips.minY(), container->topView()->frame().maxY());

    drag(700, 200, 0.12, 8);
    ASSERT_LT(container->topBarsState(), 1);
    driver.tapStatusBar();  // the feed declines the toolkit's own glide and moves itself
    finishAnimations();
    expectWhole(true);
    EXPECT_EQ(cards.contentOffset().y, top);
    EXPECT_EQ(feed.tagResultView()->convertRectTo(feed.tagResultView()->bounds(), nullptr), strips);
}

TEST_F(TopBarsScrollTest, AFlingBackToTheTopShowsTheFeedAsFirstOpened) {
    auto& feed = openFeed();
    auto& cards = *feed.collectionView();
    double top = cards.contentOffset().y;
    drag(700, 250, 0.5, 10, true);
    ASSERT_EQ(container->topBarsState(), 0);
    // The bars come back on the way up and the inset grows under the glide: it still ends at the top.
    drag(300, 400, 0.04, 4);
    expectWhole(true);
    EXPECT_EQ(cards.contentOffset().y, top);
}

}  // namespace
}  // namespace murvel::test
