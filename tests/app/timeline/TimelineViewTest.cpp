// The timeline view and screen without a backend: recentring, zoom, the load window and its statuses,
// answers and their swaps, hit tests and band taps, pinches through touches, and the screen's arguments,
// positioning, sub-menu and drill-downs.
#include <gtest/gtest.h>
#include <functional>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "ViewControllers/timeline/TimelineV2ViewController.h"
#include "ViewControllers/timeline/TimelineView.h"
#include "base/Clock.h"
#include "base/TimeZone.h"
#include "gfx/Image.h"
#include "gfx/ImageComparison.h"
#include "model/FilterManager.h"
#include "model/TimelineTimespan.h"
#include "support/ManualClockFixture.h"
#include "views/Compositor.h"
#include "views/DisplayLink.h"
#include "views/Renderer.h"
#include "views/Screen.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

class RecordingDelegate : public TimelineDataDelegate {
public:
    struct Request {
        int level;
        base::Date period;
    };
    std::vector<Request> requests;
    std::vector<TimelineDiscItemPtr> shortPressed, longPressed;
    std::vector<double> factors, steps;
    void requestDataForLevel(TimelineView&, int level, base::Date period) override {
        requests.push_back({level, period});
    }
    // Photos at hand by digest; every request is counted.
    std::map<std::string, std::shared_ptr<gfx::Image>> photos;
    int photoRequests = 0;
    std::shared_ptr<gfx::Image> requestPhotoForItem(TimelineView&, const TimelineDiscItemPtr& item) override {
        ++photoRequests;
        auto found = item->imageDigest ? photos.find(*item->imageDigest) : photos.end();
        return found != photos.end() ? found->second : nullptr;
    }
    void dataItemShortPressed(TimelineView&, const TimelineDiscItemPtr& item) override {
        shortPressed.push_back(item);
    }
    void dataItemLongPressed(TimelineView&, const TimelineDiscItemPtr& item) override {
        longPressed.push_back(item);
    }
    void screenIsChanging(TimelineView&, bool) override {}
    void changedZoomFactor(TimelineView&, double factor) override { factors.push_back(factor); }
    void didScroll(TimelineView&, double step) override { steps.push_back(step); }
};

base::Date local(int year, int month, int day, int hour = 0) {
    base::Calendar calendar;
    return *TimelineRulersLayer::dateFrom(year, month, day, hour, &calendar);
}

// A disc of a cluster at `time` as the screen makes it.
TimelineDiscItemPtr clusterAt(base::Date time, int level, std::int64_t count = 5,
                              const std::string& category = "event") {
    auto disc = TimelineDiscItem::newDiscItemWithCategory(
        category, count, TimelineRulersLayer::positionFromDate(time), level,
        static_cast<std::int64_t>(time.timeIntervalSince1970()));
    disc->setDentFilter(DentFilter::withCategories({category}));
    return disc;
}

// Six categories a month of 2015 at the years level: at a zoom of 3e-5 the columns are crowded.
std::vector<TimelineDiscItemPtr> crowdOf2015() {
    std::vector<TimelineDiscItemPtr> discs;
    const char* categories[] = {"event", "media", "message", "document", "contact", "music"};
    for (int month = 1; month <= 12; ++month)
        for (int c = 0; c < 6; ++c)
            discs.push_back(
                clusterAt(local(2015, month, 1), 1, 1 + (month * 7 + c * 13) % 300, categories[c]));
    return discs;
}

class TimelineViewTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        clock().setNow(local(2015, 6, 15, 12).timeIntervalSince1970());
        window->makeKeyAndVisible();
        window->addSubview(view);
        view->dataDelegate = delegate;
        view->seedRandom(9);
        view->setup();
        view->layoutIfNeeded();
    }
    TimelineDiscItemPtr cluster(base::Date time, int level, std::int64_t count = 5,
                                const std::string& category = "event") {
        return clusterAt(time, level, count, category);
    }
    void frames(int n) { views::TestDriver::stepFrames(n); }
    // Frames until the display link rests (at most `limit`), each period asked for answered without records.
    void framesUntilRest(int limit = 600) {
        for (int i = 0; i < limit && !view->displayLink()->isPaused(); ++i) {
            for (const auto& s : TimelineLoadStatuses(view->loadStatuses()))
                if (!s->loaded) view->updateData({}, s->level, s->period);
            frames(1);
        }
    }
    // Steps frames until the display link rests, composing into `target` as the window does: only when
    // something asked for a frame. `onFrame` sees each composed frame.
    void composeUntilRest(views::Compositor& compositor, gfx::BitmapContext& target,
                          const std::function<void(const views::Compositor&)>& onFrame = {}) {
        shownCounter = views::Layer::redrawCounter();
        for (int i = 0; i < 200 && !view->displayLink()->isPaused(); ++i) {
            frames(1);
            if (views::Layer::redrawCounter() == shownCounter) continue;
            shownCounter = views::Layer::redrawCounter();
            compositor.renderFrame(*window->layer(), target);
            if (onFrame) onFrame(compositor);
        }
    }
    // At rest the last frame composed is exact: nothing is left to draw, and it matches a fresh drawing.
    void expectExactAtRest(gfx::BitmapContext& target) {
        ASSERT_TRUE(view->displayLink()->isPaused());
        EXPECT_EQ(views::Layer::redrawCounter(), shownCounter);
        gfx::BitmapContext reference({390, 844}, views::Screen::main().scale(), true);
        views::Compositor::draw(*window->layer(), reference);
        auto compared = gfx::ImageComparison::compare(*target.makeImage(), *reference.makeImage(), 0);
        EXPECT_EQ(compared.differingFraction, 0) << compared.description();
    }
    std::shared_ptr<views::Window> window = views::Window::create({0, 0, 390, 844});
    std::shared_ptr<TimelineView> view = TimelineView::create({0, 0, 390, 844});
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::uint64_t shownCounter = 0;
};

TEST(TimelineViewLevels, ThresholdsBelongToTheLowerLevel) {
    struct Case {
        double factor;
        int level;
    };
    for (const Case& c : {Case{1e-7, 0}, Case{8e-6, 0}, Case{8.0001e-6, 1}, Case{1.5e-4, 1},
                          Case{1.50001e-4, 2}, Case{0.0025, 2}, Case{0.00251, 3}, Case{0.25, 3}})
        EXPECT_EQ(TimelineView::dataLevelForZoomFactor(c.factor), c.level) << c.factor;
    base::Date d = local(2017, 8, 23, 15);
    EXPECT_EQ(TimelineView::alignTimeToPeriod(d, 0), local(2010, 1, 1));
    EXPECT_EQ(TimelineView::alignTimeToPeriod(d, 1), local(2017, 1, 1));
    EXPECT_EQ(TimelineView::alignTimeToPeriod(d, 2), local(2017, 8, 1));
    EXPECT_EQ(TimelineView::alignTimeToPeriod(d, 3), local(2017, 8, 23));
    EXPECT_EQ(TimelineView::nextPeriod(local(2010, 1, 1), 0), local(2020, 1, 1));
    EXPECT_EQ(TimelineView::nextPeriod(local(2017, 1, 31), 2), local(2017, 2, 28));
    EXPECT_EQ(TimelineView::nextPeriod(local(2017, 8, 23), 3), local(2017, 8, 24));
}

TEST_F(TimelineViewTest, PositionsZoomAboutAPointAndRecentres) {
    double p = TimelineRulersLayer::positionFromDate(local(2015, 3, 1));
    view->setDirectPosition(p, false);
    EXPECT_EQ(view->scroller()->contentOffset().y, 5000);
    EXPECT_NEAR(view->positionForFramePosition(422), p, 1e-3);
    // Zooming keeps the position at the centre point.
    double at300 = view->positionForFramePosition(300);
    view->changeScale(0.02, 300);
    EXPECT_EQ(view->scale(), 0.02);
    EXPECT_NEAR(view->positionForFramePosition(300), at300, 1e-3);
    EXPECT_EQ(delegate->factors.back(), 0.02);
    view->changeScale(0, 300);
    view->changeScale(-1, 300);
    EXPECT_EQ(view->scale(), 0.02);

    // Below 4,000 and above 6,000 the scroller jumps back to 5,000 and the position stays.
    for (double y : {3999.0, 6001.0}) {
        double before = view->currentPosition() - view->scroller()->contentOffset().y + y;
        view->scroller()->setContentOffset({0, y});
        EXPECT_EQ(view->scroller()->contentOffset().y, 5000) << y;
        EXPECT_NEAR(view->currentPosition(), before, 1e-6 * std::fabs(before)) << y;
    }
    // Downward the jumps stop once the top lies 34,180 points or more past position 0.
    view->setDirectPosition(34'000 / view->scale(), false);
    double adjustment = view->contentOffsetAdjustment();
    view->scroller()->setContentOffset({0, 6100});
    EXPECT_EQ(view->scroller()->contentOffset().y, 6100);
    EXPECT_EQ(view->contentOffsetAdjustment(), adjustment);
    // Small steps are reported; a jump (placing the axis), or a step of 50 points, is not.
    delegate->steps.clear();
    view->setDirectPosition(p, false);
    for (double y : {5005.0, 5015.0, 5065.0, 5075.0}) view->scroller()->setContentOffset({0, y});
    EXPECT_EQ(delegate->steps, (std::vector<double>{5, 10, 10}));
    EXPECT_EQ(view->getZoomFactor(1), 0.08);
    EXPECT_EQ(view->getZoomFactor(-1), 0.005);
    EXPECT_EQ(view->getZoomFactor(0), 0.02);
}

TEST_F(TimelineViewTest, LoadsThePeriodsOfTheWindowOnceAndSwapsAnswers) {
    view->setPosition(local(2015, 3, 15), 1e-4, 0.5, true);  // level 1: years
    ASSERT_EQ(TimelineView::dataLevelForZoomFactor(view->scale()), 1);
    ASSERT_FALSE(delegate->requests.empty());
    for (const auto& r : delegate->requests) {
        EXPECT_EQ(r.level, 1);
        EXPECT_EQ(TimelineView::alignTimeToPeriod(r.period, 1), r.period);
    }
    auto requested = delegate->requests.size();
    view->loadDataForCurrentPosition();
    EXPECT_EQ(delegate->requests.size(), requested);  // not asked again
    EXPECT_EQ(view->loadStatuses().size(), requested);

    // An answer: discs sit half a sub-period later, sorted oldest first, growing in.
    base::Date year = local(2015, 1, 1);
    view->updateData({cluster(local(2015, 3, 1), 1), cluster(local(2015, 1, 1), 1, 40, "media")}, 1, year);
    ASSERT_EQ(view->discs().size(), 2u);
    EXPECT_EQ(view->discs()[0]->position(),
              TimelineRulersLayer::positionFromDate(local(2015, 1, 1)) - 1'296'000);
    EXPECT_EQ(view->discs()[1]->position(),
              TimelineRulersLayer::positionFromDate(local(2015, 3, 1)) - 1'296'000);
    EXPECT_EQ(view->discs()[0]->radius(), 0);
    EXPECT_EQ(view->discs()[0]->friction(), 0.1);
    EXPECT_TRUE(view->discs()[0]->finalIconLayer);
    frames(60);
    EXPECT_EQ(view->discs()[0]->radius(), view->discs()[0]->wantedRadius());
    EXPECT_EQ(view->discs()[0]->friction(), 0.6);
    EXPECT_TRUE(view->swapAnimators().empty());
    EXPECT_EQ(view->discs()[0]->finalIconLayer->opacity(), 1);

    // Dropped: an answer for a period without a status, and one for another level.
    view->updateData({cluster(local(2011, 3, 1), 1)}, 1, local(2011, 1, 1));
    view->updateData({cluster(local(2015, 3, 1), 2)}, 2, local(2015, 3, 1));
    EXPECT_EQ(view->discs().size(), 2u);

    // A second answer for the year replaces its discs: they shrink away (and none grow in).
    view->updateData({}, 1, year);
    EXPECT_EQ(view->swapAnimators().size(), 1u);
    frames(30);
    EXPECT_TRUE(view->discs().empty());
    for (const auto& s : view->loadStatuses()) EXPECT_TRUE(s->period != year || s->loaded);
}

TEST_F(TimelineViewTest, ALoadedAnswerRemovesTheStatusesItOverlaps) {
    view->setPosition(local(2015, 3, 15), 1e-4, 0.5, true);
    auto years = view->loadStatuses().size();
    ASSERT_GE(years, 1u);
    // Zoom in to months: the months of 2015 get statuses of their own.
    view->zoomToFactor(0.001, 0);
    ASSERT_EQ(TimelineView::dataLevelForZoomFactor(view->scale()), 2);
    ASSERT_GT(view->loadStatuses().size(), years);
    view->updateData({cluster(local(2015, 3, 10), 2)}, 2, local(2015, 3, 1));
    for (const auto& s : view->loadStatuses()) EXPECT_FALSE(s->level == 1 && s->period == local(2015, 1, 1));
    EXPECT_EQ(view->discs().front()->position(),
              TimelineRulersLayer::positionFromDate(local(2015, 3, 10)) - 43'200);
    view->clearContent();
    EXPECT_TRUE(view->loadStatuses().empty());
    EXPECT_TRUE(view->discs().empty());
}

TEST_F(TimelineViewTest, AnAnswerForALevelLeftIsAskedForAgainOnTheWayBack) {
    view->setPosition(local(2015, 3, 15), 1e-4, 0.5, true);  // years
    const base::Date year = local(2015, 1, 1);
    view->zoomToFactor(0.001, 0);  // months, before the year's answer came
    ASSERT_EQ(TimelineView::dataLevelForZoomFactor(view->scale()), 2);
    view->updateData({cluster(local(2015, 3, 1), 1)}, 1, year);
    EXPECT_TRUE(view->discs().empty());
    delegate->requests.clear();
    view->zoomToFactor(1e-4, 0);  // back to years
    ASSERT_EQ(TimelineView::dataLevelForZoomFactor(view->scale()), 1);
    EXPECT_TRUE(std::any_of(delegate->requests.begin(), delegate->requests.end(),
                            [&](const auto& r) { return r.level == 1 && r.period == year; }));
}

// A clock each reading of which is a little later than the one before, as on a busy machine within one frame.
class CreepingClock final : public base::Clock {
public:
    CreepingClock(std::shared_ptr<base::Clock> under, double step)
        : Clock(true), under_(std::move(under)), step_(step) {}
    double now() const override { return under_->now(); }
    double monotonic() const override { return under_->monotonic() + (crept_ += step_); }
    WorkId scheduleAt(double due, std::shared_ptr<base::DispatchQueue> queue, base::Task task) override {
        return under_->scheduleAt(due, std::move(queue), std::move(task));
    }
    bool cancel(WorkId id) override { return under_->cancel(id); }

private:
    std::shared_ptr<base::Clock> under_;
    double step_;
    mutable double crept_ = 0;
};

TEST_F(TimelineViewTest, AZoomEndsOnItsScaleWhenTheClockMovesOnWithinAFrame) {
    view->setPosition(local(2015, 3, 15), 2e-6, 0.5, true);
    view->zoomToFactor(5e-5, 0.4);
    frames(3);
    ASSERT_TRUE(view->isAutoZooming());
    // The next frame begins just before the zoom's end, and its later readings of the clock fall after it.
    const auto& zoom = *view->zoomAnimators().front();
    const double left =
        zoom.startTimeSecs() + zoom.animationLengthSecs() - base::Clock::current().monotonic();
    advance(left - 1.5e-4);
    auto manual = base::Clock::currentShared();
    base::Clock::install(std::make_shared<CreepingClock>(manual, 1e-4));
    view->displayLinkTick();
    base::Clock::install(manual);
    frames(3);
    EXPECT_FALSE(view->isAutoZooming());
    EXPECT_EQ(view->scale(), 5e-5);
}

TEST_F(TimelineViewTest, TapsZoomInTheBandAndHitTheLaterDiscOutsideIt) {
    view->setPosition(local(2015, 3, 15), 0.001, 0.5, true);
    view->updateData({cluster(local(2015, 3, 14, 23), 2), cluster(local(2015, 3, 15), 2)}, 2,
                     local(2015, 3, 1));
    frames(60);
    auto older = view->discs()[0], later = view->discs()[1];
    // Both anchored on one spot for the test: the later one in the list wins.
    for (const auto& d : {older, later}) {
        d->setX(100);
        d->setY(later->y());
    }
    gfx::Point onDisc{100, view->framePositionForPosition(later->y())};
    EXPECT_EQ(view->findDiscItemIndexForPoint(onDisc), 1);
    view->handleShortPress(onDisc);
    ASSERT_EQ(delegate->shortPressed.size(), 1u);
    EXPECT_EQ(delegate->shortPressed[0], later);
    view->handleLongPress(onDisc);
    EXPECT_EQ(delegate->longPressed.size(), 1u);
    EXPECT_EQ(view->findDiscItemIndexForPoint({100, onDisc.y + 200}), -1);

    // The band's left edge zooms 8 times about the tap; its right edge is outside the band.
    later->setX(215);
    older->setX(-500);
    view->handleShortPress({215, onDisc.y});
    EXPECT_EQ(delegate->shortPressed.size(), 2u);
    EXPECT_TRUE(view->zoomAnimators().empty());
    view->handleShortPress({175, onDisc.y});
    ASSERT_EQ(view->zoomAnimators().size(), 1u);
    EXPECT_EQ(view->zoomAnimators()[0]->endScale(), 0.008);
    EXPECT_EQ(view->zoomAnimators()[0]->center(), onDisc.y);
    auto requests = delegate->requests.size();
    frames(40);
    EXPECT_EQ(view->scale(), 0.008);
    EXPECT_FALSE(view->isAutoZooming());
    EXPECT_GT(delegate->requests.size(), requests);  // the end of the zoom loads the day level
    EXPECT_EQ(delegate->requests.back().level, 3);
}

TEST_F(TimelineViewTest, APinchOfTwoFingersZoomsBetweenLevelsAndLoadsAtTheEnd) {
    view->setPosition(local(2015, 3, 15), 1e-4, 0.5, true);
    view->updateData({}, 1, local(2015, 1, 1));
    delegate->requests.clear();
    views::TestDriver driver(window);
    auto a = std::make_shared<views::Touch>(), b = std::make_shared<views::Touch>();
    a->locationInWindow = {195, 400};
    b->locationInWindow = {195, 440};
    driver.touchesDown({a, b});
    for (int i = 1; i <= 10; ++i) driver.touchesMove({a, b}, {{195, 400.0 - 20 * i}, {195, 440.0 + 20 * i}});
    EXPECT_TRUE(view->isPinching());
    EXPECT_GT(view->scale(), 1e-4 * 5);
    EXPECT_TRUE(delegate->requests.empty());  // a pinch loads only when it ends
    driver.touchesUp({a, b});
    EXPECT_FALSE(view->isPinching());
    ASSERT_FALSE(delegate->requests.empty());
    EXPECT_EQ(delegate->requests.front().level, TimelineView::dataLevelForZoomFactor(view->scale()));
    EXPECT_EQ(delegate->requests.front().level, 2);
}

// A fling at the years level covers decades: it stops where the latest record's year ends just below the
// header strip at the top of the view (or where the earliest record reaches its bottom); a range shorter
// than the view stays at its top.
TEST_F(TimelineViewTest, FlingsStopAtTheEndsOfTheRecordsRange) {
    const double latest = TimelineRulersLayer::positionFromDate(local(2015, 6, 15));
    const double earliest = TimelineRulersLayer::positionFromDate(local(1995, 6, 15));
    views::TestDriver driver(window);
    auto flingFromMiddle = [&](double towardsY) {
        view->setPosition(local(2005, 6, 15), 2e-6, 0.5, false);
        driver.drag({100, 422}, {100, towardsY}, 0.08, 8);
        for (int i = 0; i < 120; ++i) frames(1);
    };
    // Unbounded, a flick of the finger downwards goes decades into the future.
    flingFromMiddle(822);
    EXPECT_LT(view->positionForFramePosition(0), TimelineRulersLayer::positionFromDate(local(2030, 1, 1)));

    view->setContentRange(latest, earliest);
    const double margin = TimelineView::RangeMargin;
    flingFromMiddle(822);
    EXPECT_NEAR(view->positionForFramePosition(TimelineRulersLayer::HeaderHeight),
                TimelineRulersLayer::positionFromDate(local(2016, 1, 1)), 1 / view->scale());
    flingFromMiddle(22);
    EXPECT_NEAR(view->positionForFramePosition(844 - margin), earliest, 1 / view->scale());
    // Dragged back from the end, the axis follows the finger at once.
    const double before = view->currentPosition();
    driver.drag({100, 380}, {100, 410}, 0.5, 5);
    EXPECT_LT(view->currentPosition() - before, -10);

    // Five days at the years level: the whole range stays in view, at its top, whichever way the axis is
    // flung.
    view->setContentRange(latest, latest + 5 * 86400);
    for (double towards : {822.0, 22.0}) {
        flingFromMiddle(towards);
        EXPECT_NEAR(view->positionForFramePosition(TimelineRulersLayer::HeaderHeight),
                    TimelineRulersLayer::positionFromDate(local(2016, 1, 1)), 1 / view->scale())
            << towards;
        EXPECT_LE(view->framePositionForPosition(latest + 5 * 86400), 844 - margin + 0.5) << towards;
    }
}

// The discs of a month's last day lie under the month's header strip: they rest just below it, drawn there
// and hit there; a disc clear of the strip stays at its time.
TEST_F(TimelineViewTest, DiscsRestBelowTheirSectionsHeader) {
    view->setPosition(local(2015, 3, 30), 0.001, 0.5, true);  // days: month sections, a disc per day
    auto last = cluster(local(2015, 3, 31), 2), middle = cluster(local(2015, 3, 28), 2);
    view->updateData({last, middle}, 2, local(2015, 3, 1));
    frames(90);
    const double header =
        view->framePositionForPosition(TimelineRulersLayer::positionFromDate(local(2015, 4, 1)));
    ASSERT_GT(header, 0);
    auto frameY = [&](const TimelineDiscItemPtr& disc) { return view->framePositionForPosition(disc->y()); };
    // At its time the disc would reach up to 12 hours below the strip's top.
    ASSERT_LT(view->framePositionForPosition(last->anchorY()) - last->radius(),
              header + TimelineRulersLayer::HeaderHeight);
    EXPECT_NEAR(frameY(last) - last->radius(), header + TimelineRulersLayer::HeaderHeight, 0.5);
    EXPECT_NEAR(last->finalIconLayer->position().y, frameY(last), 1);
    EXPECT_NEAR(frameY(middle), view->framePositionForPosition(middle->anchorY()), 1);
    // A tap on the strip just above the disc finds nothing; on the disc it finds it.
    view->handleShortPress({last->x(), header + 10});
    EXPECT_TRUE(delegate->shortPressed.empty());
    view->handleShortPress({last->x(), frameY(last)});
    ASSERT_EQ(delegate->shortPressed.size(), 1u);
    EXPECT_EQ(delegate->shortPressed[0], last);
}

TEST_F(TimelineViewTest, PinchFramesOfAPileOfDiscsMatchFullDrawings) {
    // Discs piled several deep: the frames leave out what is covered, and must look the same as drawings of
    // everything.
    view->setPosition(local(2015, 3, 15), 1e-3, 0.5, true);
    base::Date month = local(2015, 3, 1);
    std::vector<TimelineDiscItemPtr> discs;
    for (int i = 0; i < 800; ++i) {
        base::Date time(month.timeIntervalSince1970() + 86'400.0 * 30 * i / 800);
        discs.push_back(cluster(time, 2, 1 + (i * 37) % 400, i % 3 ? "event" : "document"));
    }
    view->updateData(discs, 2, month);
    frames(60);
    views::Compositor compositor;
    const double scale = views::Screen::main().scale();  // the discs sit on its whole pixels
    gfx::BitmapContext target({390, 844}, scale, true);
    view->pinchBegan();
    size_t hidden = 0;
    for (int i = 0; i < 6; ++i) {
        view->pinchChanged(1 + 0.02 * i, 400);
        frames(1);
        compositor.renderFrame(*window->layer(), target);
        gfx::BitmapContext reference({390, 844}, scale, true);
        views::Compositor::draw(*window->layer(), reference);
        auto compared = gfx::ImageComparison::compare(*target.makeImage(), *reference.makeImage(), 0);
        EXPECT_EQ(compared.differingFraction, 0) << "frame " << i;
        hidden += compositor.lastStats().operationsHidden;
    }
    EXPECT_GT(hidden, 0u);
}

// Discs of an answer grow in over 0.7 s: each keeps its picture's size and is scaled, so that its picture is
// shown stretched as it grows, from its very first frame, rather than drawn at every size it passes through
// (a Years jump brings dozens at once); once they rest the frame is exact.
TEST_F(TimelineViewTest, DiscsGrowingInAreNotDrawnAgainEveryFrame) {
    view->setPosition(local(2015, 3, 15), 1e-3, 0.5, true);
    base::Date month = local(2015, 3, 1);
    std::vector<TimelineDiscItemPtr> discs;
    for (int day = 0; day < 30; ++day)
        discs.push_back(cluster(base::Date(month.timeIntervalSince1970() + 86'400.0 * day), 2, 1 + day * 11,
                                day % 2 ? "event" : "document"));
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, views::Screen::main().scale(), true);
    compositor.renderFrame(*window->layer(), target);
    view->updateData(discs, 2, month);
    std::size_t drawn = 0, drawnGrowing = 0;
    composeUntilRest(compositor, target, [&](const views::Compositor& c) {
        drawn += c.lastStats().storesDrawn;
        if (discs.front()->animator.lock()) drawnGrowing += c.lastStats().storesDrawn;
    });
    expectExactAtRest(target);
    EXPECT_LE(drawnGrowing, 1u) << "the rulers alone, without the answered period's load marks";
    EXPECT_LE(drawn, discs.size());
}

TEST_F(TimelineViewTest, ACrowdSettlesSoonAfterAnAnswerOrAZoomAndTheFrameLoopRests) {
    auto framesToRest = [&] {
        int n = 0;
        while (!view->displayLink()->isPaused() && n < 2000) {
            frames(1);
            ++n;
        }
        return n;
    };
    auto answerPending = [&] {
        for (const auto& s : std::vector(view->loadStatuses().begin(), view->loadStatuses().end()))
            if (!s->loaded && s->level == TimelineView::dataLevelForZoomFactor(view->scale()))
                view->updateData({}, s->level, s->period);
    };
    // Six categories a month of one year at the years level: the columns are crowded.
    view->setPosition(local(2015, 6, 15), 3e-5, 0.5, true);
    std::vector<TimelineDiscItemPtr> discs = crowdOf2015();
    view->updateData(discs, 1, local(2015, 1, 1));
    // The force model has its second from the answer, while the discs grow in for 0.7 s; the answers of
    // the periods around it, with no records, come in later and do not start that second again.
    frames(40);
    answerPending();
    // (and a few frames more for a disc gliding out from under a header)
    EXPECT_LE(framesToRest(), TimelineView::SettleFrames - 40 + 8);
    // Pushed sideways by the crowd, each stays whole within its column, a little off the window's edges.
    const double margin = TimelineView::EdgeMargin;
    for (const auto& d : view->discs()) {
        const double half = d->radius() * d->scale();
        const bool left = d->anchorX() < 195;
        EXPECT_GE(d->x() - half, (left ? 0 : 215) + margin - 1e-9) << d->x();
        EXPECT_LE(d->x() + half, (left ? 175 : 390) - margin + 1e-9) << d->x();
    }

    // A zoom keeps each disc as far from its anchor, in points, as it was.
    std::vector<double> offsets;
    for (const auto& d : view->discs()) offsets.push_back((d->y() - d->anchorY()) * view->scale());
    view->zoomToFactor(1e-4, 0);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_NEAR((view->discs()[i]->y() - view->discs()[i]->anchorY()) * view->scale(), offsets[i], 1e-6)
            << i;
    answerPending();
    EXPECT_LE(framesToRest(), TimelineView::SettleFrames + 3);

    // Loads of a level left behind are never answered; they do not keep the frame loop going.
    view->zoomToFactor(1e-3, 0);
    ASSERT_EQ(TimelineView::dataLevelForZoomFactor(view->scale()), 2);
    view->zoomToFactor(1e-4, 0);
    answerPending();
    ASSERT_TRUE(std::any_of(view->loadStatuses().begin(), view->loadStatuses().end(),
                            [](const auto& s) { return !s->loaded; }));
    EXPECT_LE(framesToRest(), TimelineView::SettleFrames + 3);
}

// A crowd still parting when its second of settling ends: the frame that stops the loop shows every disc
// from its exact picture, drawn as the window draws, only when something asked for a frame.
TEST_F(TimelineViewTest, ACrowdAtRestIsShownExactly) {
    view->setPosition(local(2015, 6, 15), 3e-5, 0.5, true);
    std::vector<TimelineDiscItemPtr> discs = crowdOf2015();
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, views::Screen::main().scale(), true);
    compositor.renderFrame(*window->layer(), target);
    view->updateData(discs, 1, local(2015, 1, 1));
    for (const auto& s : std::vector(view->loadStatuses().begin(), view->loadStatuses().end()))
        if (!s->loaded) view->updateData({}, s->level, s->period);
    composeUntilRest(compositor, target);
    expectExactAtRest(target);
}

// While a pinch moves the axis, the rulers' texts are shown from the bitmaps they have (only one coming onto
// the screen is drawn); the first frame the axis stands still draws them exactly.
TEST_F(TimelineViewTest, RulerTextsKeepTheirBitmapsWhileTheAxisMovesAndRestExactly) {
    view->setPosition(local(2015, 3, 15), 1.5e-3, 0.5, true);
    auto answerAll = [&] {
        for (const auto& s : std::vector(view->loadStatuses().begin(), view->loadStatuses().end()))
            if (!s->loaded) view->updateData({}, s->level, s->period);
    };
    answerAll();
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, views::Screen::main().scale(), true);
    compositor.renderFrame(*window->layer(), target);
    composeUntilRest(compositor, target);
    view->pinchBegan();
    std::size_t stores = 0;
    for (int i = 1; i <= 8; ++i) {
        view->pinchChanged(1 + 0.01 * i, 400);
        frames(1);
        compositor.renderFrame(*window->layer(), target);
        stores += compositor.lastStats().storesDrawn;
    }
    EXPECT_LE(stores, 2u);
    view->pinchEnded();
    answerAll();
    composeUntilRest(compositor, target);
    expectExactAtRest(target);
}

// However a zoom is cut short (a new pinch, a zoom step, a clearing, a drill-down taking the content), the
// view comes to rest whole: no two kinds of ruler drawn half-faded over each other, every disc at its level's
// opacity, a photo's fade-in included, and the frame loop stopped.
TEST_F(TimelineViewTest, AZoomCutShortAnywhereRestsWhole) {
    struct Case {
        const char* name;
        std::function<void()> zoom;
    };
    auto pinchTo = [&](double relative) {
        view->pinchBegan();
        for (int i = 1; i <= 5; ++i) view->pinchChanged(std::pow(relative, i / 5.0), 420);
        view->pinchEnded();
    };
    const Case cases[] = {
        {"a pinch let go between years and decades", [&] { pinchTo(0.19); }},
        {"a pinch let go between months and years", [&] { pinchTo(1.2); }},
        {"a second pinch while the first settles",
         [&] {
             pinchTo(1.18);
             frames(2);
             pinchTo(0.2);
         }},
        {"a pinch during a zoom step",
         [&] {
             view->zoomToFactor(2e-6, 0.4);
             frames(4);
             pinchTo(3);
         }},
        {"a zoom step ending between two kinds", [&] { view->zoomToFactor(9e-6, 0.4); }},
        {"a zoom step followed at once by another",
         [&] {
             view->zoomToFactor(5.5e-5, 0.4);
             frames(3);
             view->zoomToFactor(9.2e-6, 0.4);
         }},
        {"content cleared during a zoom step",
         [&] {
             view->zoomToFactor(5.6e-5, 0.4);
             frames(3);
             view->clearContent();
         }},
        {"content taken during a zoom step and put back",
         [&] {
             view->zoomToFactor(9.1e-6, 0.4);
             frames(3);
             view->restoreContent(view->takeContent());
         }},
    };
    TimelineRulersLayer::Recording drawn;
    for (const Case& c : cases) {
        view->clearContent();
        view->setPosition(local(2015, 6, 15), 5e-5, 0.5, true);
        view->updateData(crowdOf2015(), 1, local(2015, 1, 1));
        frames(20);
        // A photo arriving just before the zoom fades in while it runs.
        for (const auto& d : view->discs())
            if (d->finalIconLayer && !d->finalIconLayer->isHidden()) {
                view->updatePhotoForItem(d, gfx::Image::create(8, 8));
                break;
            }
        c.zoom();
        framesUntilRest();
        EXPECT_TRUE(view->displayLink()->isPaused()) << c.name;
        const auto fade = TimelineRulersLayer::fadeForScale(view->scale());
        EXPECT_TRUE(fade.previousType == TimelineRulersLayer::None || fade.alpha == 0 || fade.alpha == 1)
            << c.name << ": rests at " << view->scale() << " with alpha " << fade.alpha;
        drawn = {};
        view->rulers()->setRecording(&drawn);
        view->rulers()->redraw();
        view->rulers()->setRecording(nullptr);
        for (const auto* texts : {&drawn.headers, &drawn.labels})
            for (const auto& text : *texts)
                EXPECT_TRUE(text.alpha == 0 || text.alpha == 1)
                    << c.name << ": " << text.text << " " << text.alpha;
        const int level = TimelineView::dataLevelForZoomFactor(view->scale());
        for (const auto& d : view->discs())
            for (const auto& layer : {d->finalIconLayer, d->finalPhotoLayer}) {
                if (!layer) continue;
                EXPECT_FALSE(layer->animationForKey("opacity")) << c.name;
                EXPECT_EQ(layer->opacity(), TimelineView::DiscOpacity[d->level()][level]) << c.name;
            }
    }
}

// At rest no disc lies under a header strip, whether drawn at its section's top or stuck under the top bars,
// and none reaches the window's edge: at the years, months and days levels, on a crowd and on one busy day.
TEST_F(TimelineViewTest, DiscsAtRestClearTheHeadersAndTheWindowsEdges) {
    const gfx::EdgeInsets insets{150, 0, 80, 0};
    view->setContentInset(insets, false);
    struct Case {
        double scale;
        base::Date centre;
        int level;
        base::Date period;
    };
    const char* categories[] = {"event", "media", "message", "document", "contact", "music"};
    // Discs of one busy day, of a crowded year or of a decade, made anew for each case.
    auto discsOf = [&](int level) {
        std::vector<TimelineDiscItemPtr> discs;
        if (level == 1) return crowdOf2015();
        for (int step = 0; step < 10; ++step)
            for (const char* category : categories)
                discs.push_back(level == 0 ? cluster(local(2010 + step, 1, 1), 0, 100 + 30 * step, category)
                                           : cluster(local(2015, 4, 1, 2 * step), 2, 40 + step, category));
        return discs;
    };
    for (const Case& c : {Case{2e-6, local(2010, 6, 1), 0, local(2010, 1, 1)},
                          Case{2e-6, local(2014, 6, 1), 0, local(2010, 1, 1)},
                          Case{3e-5, local(2015, 6, 15), 1, local(2015, 1, 1)},
                          Case{3e-5, local(2015, 2, 20), 1, local(2015, 1, 1)},
                          Case{5e-5, local(2014, 11, 18), 1, local(2015, 1, 1)},
                          Case{1e-3, local(2015, 4, 1), 2, local(2015, 4, 1)},
                          Case{1e-3, local(2015, 4, 1, 18), 2, local(2015, 4, 1)}}) {
        view->clearContent();
        view->zoomToFactor(c.scale, 0);
        view->setDirectPosition(TimelineRulersLayer::positionFromDate(c.centre), true);
        view->updateData(discsOf(c.level), c.level, c.period);
        framesUntilRest();
        ASSERT_TRUE(view->displayLink()->isPaused());
        TimelineRulersLayer::Recording drawn;
        view->rulers()->setRecording(&drawn);
        view->rulers()->redraw();
        view->rulers()->setRecording(nullptr);
        std::size_t seen = 0;
        for (const auto& d : view->discs()) {
            const auto& layer = d->finalIconLayer;
            if (!layer || layer->isHidden() || layer->opacity() == 0) continue;
            const double half = d->radius() * d->scale();
            const gfx::Rect disc{layer->position().x - half, layer->position().y - half, 2 * half, 2 * half};
            if (disc.maxY() <= insets.top || disc.minY() >= 844 - insets.bottom) continue;  // under the bars
            ++seen;
            EXPECT_GE(disc.minX(), TimelineView::EdgeMargin - 0.5) << c.scale;
            EXPECT_LE(disc.maxX(), 390 - TimelineView::EdgeMargin + 0.5) << c.scale;
            for (const auto& header : drawn.headers)
                EXPECT_FALSE(disc.intersects(header.rect.insetBy(0, 0.5)))
                    << c.scale << ": a disc at " << disc.minY() << ".." << disc.maxY() << " under \""
                    << header.text << "\" at " << header.rect.minY();
        }
        EXPECT_GT(seen, 2u) << c.scale;
    }
}

TEST_F(TimelineViewTest, HeaderInsetAnimatesOnTheFrameLoop) {
    view->setContentInset({64, 0, 0, 0}, false);
    EXPECT_EQ(view->rulers()->contentInset().top, 64);
    view->setContentInset({0, 0, 0, 0}, true);
    frames(9);  // 0.15 s
    EXPECT_NEAR(view->rulers()->contentInset().top, 32, 4);
    frames(12);
    EXPECT_EQ(view->rulers()->contentInset().top, 0);
}

// ---- the screen ----

TEST(TimelineScreen, PositioningFromTheTimeSpan) {
    auto span = [](double start, double end, double median) {
        return base::Value(base::Dictionary{{"start", start}, {"end", end}, {"median", median}});
    };
    auto zero = TimelineV2ViewController::positioningForTimespan(span(0, 0, 0), 844);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->factor, 0.01);
    EXPECT_EQ(zero->centre, 0);
    auto day = TimelineV2ViewController::positioningForTimespan(span(1e9, 1e9 + 86400, 1e9 + 10), 844);
    EXPECT_NEAR(day->factor, 844.0 / 86400 / 3, 1e-12);
    EXPECT_EQ(day->centre, 1e9 + 43200);
    auto capped = TimelineV2ViewController::positioningForTimespan(span(1e9, 1e9 + 60, 1e9), 844);
    EXPECT_EQ(capped->factor, 0.01);
    auto century = TimelineV2ViewController::positioningForTimespan(span(0, 1e9, 7e8), 844);
    EXPECT_EQ(century->factor, 5e-7);
    EXPECT_EQ(century->centre, 7e8);  // the median, not the middle
    EXPECT_EQ(century->start, 0);     // the span bounds the scrolling
    EXPECT_EQ(century->end, 1e9);
    EXPECT_FALSE(TimelineV2ViewController::positioningForTimespan(
        base::Value(base::Dictionary{{"start", 0.0}, {"end", 1.0}}), 844));
    EXPECT_FALSE(TimelineV2ViewController::positioningForTimespan(base::Value("start"), 844));
    EXPECT_FALSE(TimelineV2ViewController::positioningForTimespan(
        base::Value(base::Dictionary{{"start", "x"}, {"end", 1.0}, {"median", 1.0}}), 844));
}

TEST(TimelineScreen, PeriodsSubMenuAndClusterArguments) {
    EXPECT_EQ(TimelineV2ViewController::periodStringForPeriod(2), "decade");
    EXPECT_EQ(TimelineV2ViewController::periodStringForPeriod(16), "day");
    EXPECT_THROW(TimelineV2ViewController::periodStringForPeriod(32), std::invalid_argument);
    EXPECT_EQ(TimelineV2ViewController::previousPeriod(8), 4u);
    EXPECT_EQ(TimelineV2ViewController::nextPeriod(4), 8u);
    EXPECT_THROW(TimelineV2ViewController::nextPeriod(16), std::invalid_argument);
    EXPECT_EQ(TimelineV2ViewController::fixTime(local(2017, 8, 23, 15), 2), local(2010, 1, 1));
    EXPECT_EQ(TimelineV2ViewController::fixTime(local(2017, 8, 23, 15), 64), local(2017, 8, 23, 15));
    EXPECT_EQ(TimelineV2ViewController::endOfPeriod(2, local(2010, 1, 1)), local(2020, 1, 1));
    for (auto [z, item] : std::vector<std::pair<double, long>>{
             {9.5e-6, 0}, {9.51e-6, 1}, {6e-5, 1}, {0.0016, 2}, {0.00161, 3}})
        EXPECT_EQ(TimelineV2ViewController::subMenuItemForZoomFactor(z), item) << z;

    base::TimeZone::setCurrent(base::TimeZone::named("America/Argentina/Buenos_Aires"));
    auto screen = TimelineV2ViewController::create();
    auto plain = screen->clusterArguments(base::Date(1'420'070'400.4), 1);
    EXPECT_EQ(plain, (std::vector<std::string>{"1420070400", "year", "America%2FArgentina%2FBuenos_Aires"}));
    screen->myFilter = DentFilter::withCategories({"event"});
    auto filtered = screen->clusterArguments(base::Date(1'420'070'400), 3);
    ASSERT_EQ(filtered.size(), 4u);
    EXPECT_EQ(filtered[1], "day");
    EXPECT_EQ(filtered[2], *screen->myFilter->urlRepresentation());
    EXPECT_EQ(filtered[3], "America%2FArgentina%2FBuenos_Aires");
    base::TimeZone::setCurrent(std::nullopt);
}

TEST(TimelineScreen, DiscsFromAnAnswer) {
    base::Dictionary filter{{"operation", "inPeriod"}, {"from", 1.0}, {"to", 2.0}};
    base::Array clusters{
        base::Value(base::Dictionary{{"time", std::int64_t(1'420'070'400)},
                                     {"count", std::int64_t(3)},
                                     {"category", "media"},
                                     {"imageURL", "https://127.0.0.1/x"},
                                     {"imageDigest", "abc"},
                                     {"filter", filter}}),
        base::Value(base::Dictionary{{"time", std::int64_t(1'420'070'400)},
                                     {"count", std::int64_t(0)},
                                     {"category", "weather"},
                                     {"imageURL", "https://127.0.0.1/y"}}),
        base::Value("not a cluster"),
        base::Value(base::Dictionary{{"count", std::int64_t(2)}, {"category", "event"}}),
    };
    auto discs = TimelineV2ViewController::discsFromAnswer(
        base::Value(base::Dictionary{{"dentClusters", clusters}}), 2);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_EQ(discs[0]->category(), "media");
    EXPECT_EQ(discs[0]->itemCount(), 3);
    EXPECT_EQ(discs[0]->level(), 2);
    EXPECT_EQ(discs[0]->periodStart(), 1'420'070'400);
    EXPECT_EQ(discs[0]->position(), TimelineRulersLayer::positionFromDate(base::Date(1'420'070'400)));
    EXPECT_EQ(discs[0]->imageDigest, "abc");
    ASSERT_TRUE(discs[0]->dentFilter());
    EXPECT_EQ(discs[0]->dentFilter()->operation(), "inPeriod");
    EXPECT_EQ(discs[1]->category(), "unknown");
    EXPECT_EQ(discs[1]->itemCount(), 1);
    EXPECT_FALSE(discs[1]->imageURL);  // only with both strings
    EXPECT_FALSE(discs[1]->dentFilter());
    EXPECT_TRUE(TimelineV2ViewController::discsFromAnswer(base::Value(base::Dictionary{}), 1).empty());
    EXPECT_TRUE(TimelineV2ViewController::discsFromAnswer(std::nullopt, 1).empty());
}

// An answer covers half a screen beyond either edge: only the discs that show get their pictures drawn,
// and the others theirs when a scroll brings them in.
TEST_F(TimelineViewTest, DiscsGetTheirPicturesWhenTheyFirstShow) {
    view->setPosition(local(2015, 3, 15), 1e-4, 0.5, true);  // a month is about 260 points
    std::vector<TimelineDiscItemPtr> months;
    for (int month = 1; month <= 12; ++month) months.push_back(cluster(local(2015, month, 1), 1, 3));
    view->updateData(months, 1, local(2015, 1, 1));
    auto drawn = [](const TimelineDiscItemPtr& disc) { return disc->finalIconLayer->contents() != nullptr; };
    auto count = [&] { return std::count_if(months.begin(), months.end(), drawn); };
    // A few a frame, those on screen only.
    frames(1);
    EXPECT_LE(count(), TimelineView::PicturesPerFrame);
    frames(10);
    EXPECT_TRUE(drawn(months[2]));    // March, in the middle
    EXPECT_FALSE(drawn(months[10]));  // November, two screens up
    // Brought in by a scroll, after the discs have grown in and rest: the frame loop wakes to draw it.
    for (const auto& s : std::vector(view->loadStatuses().begin(), view->loadStatuses().end()))
        if (!s->loaded) view->updateData({}, s->level, s->period);
    frames(120);
    ASSERT_TRUE(view->displayLink()->isPaused());
    view->setPosition(local(2015, 11, 15), 1e-4, 0.5, false);
    frames(3);
    EXPECT_TRUE(drawn(months[10]));
    EXPECT_EQ(months[10]->finalIconLayer->contents()->size(), months[2]->finalIconLayer->contents()->size());
}

// A timeline not shown holds no pictures: its discs' drawings and decoded photos go, and are drawn again
// before it shows; a photo no longer at hand is asked for again, the category's icon standing in until it
// comes.
TEST_F(TimelineViewTest, ATimelineNotShownLetsItsPicturesGoAndDrawsThemAgain) {
    view->setPosition(local(2015, 3, 15), 1e-4, 0.5, true);
    auto photo = gfx::Image::create(120, 120);
    delegate->photos["d1"] = photo;
    auto withPhoto = cluster(local(2015, 3, 1), 1, 40, "media");
    withPhoto->imageURL = "https://example.com/1";
    withPhoto->imageDigest = "d1";
    auto plain = cluster(local(2015, 4, 1), 1);  // on screen, as the photo disc is
    view->updateData({withPhoto, plain}, 1, local(2015, 1, 1));
    frames(60);
    ASSERT_TRUE(withPhoto->finalPhotoLayer && withPhoto->finalPhotoLayer->contents());
    ASSERT_TRUE(plain->finalIconLayer && plain->finalIconLayer->contents());
    const auto drawnSize = withPhoto->finalPhotoLayer->contents()->size();
    for (bool atHand : {true, false}) {
        SCOPED_TRACE(atHand ? "photo still cached" : "photo let go of by the cache");
        view->releasePictures();
        EXPECT_FALSE(withPhoto->photoImage);
        EXPECT_FALSE(withPhoto->finalPhotoLayer->contents());
        EXPECT_FALSE(plain->finalIconLayer->contents());
        if (!atHand) delegate->photos.clear();
        delegate->photoRequests = 0;
        view->restorePictures();
        EXPECT_EQ(delegate->photoRequests, 1);
        EXPECT_EQ(withPhoto->photoImage, atHand ? photo : nullptr);
        ASSERT_TRUE(withPhoto->finalPhotoLayer->contents());
        EXPECT_EQ(withPhoto->finalPhotoLayer->contents()->size(), drawnSize);
        EXPECT_TRUE(plain->finalIconLayer->contents());
    }
    // The photo asked for again takes its disc's place when it comes.
    view->updatePhotoForItem(withPhoto, photo);
    EXPECT_EQ(withPhoto->photoImage, photo);
}

class TimelineScreenTest : public support::ManualClockFixture {};

TEST_F(TimelineScreenTest, SubMenuZoomsAndDrillDownsMergeTheCurrentFilter) {
    auto screen = TimelineV2ViewController::create();
    screen->loadViewIfNeeded();
    auto view = screen->timelineView();
    EXPECT_EQ(view->scale(), 0.00017);
    EXPECT_EQ(screen->querySelectedSubMenuItem(), 2);
    EXPECT_EQ(screen->period(), 8u);
    struct Case {
        long index;
        double factor;
    };
    for (const Case& c : {Case{0, 2e-6}, Case{1, 5e-5}, Case{2, 0.001}, Case{3, 0.01}, Case{4, 0.01}}) {
        screen->subMenuItemSelected(c.index);
        views::TestDriver::advance(0.5);
        EXPECT_EQ(view->scale(), c.factor) << c.index;
    }
    screen->navigateUp();
    views::TestDriver::advance(0.5);
    EXPECT_EQ(view->scale(), 0.0025);
    screen->navigateDown();
    views::TestDriver::advance(0.5);
    EXPECT_EQ(view->scale(), 0.01);

    EXPECT_FALSE(screen->queryRangeFilterButtonImage());
    screen->didScroll(*view, 3);
    EXPECT_TRUE(screen->rangeButtonVisible());
    EXPECT_TRUE(screen->queryRangeFilterButtonImage());

    auto span = screen->visibleTimespan();
    auto period = span->dentFilter()->periodFilter();
    ASSERT_TRUE(period);
    double from = (*period->filter())["from"].doubleValue(), to = (*period->filter())["to"].doubleValue();
    EXPECT_NEAR(to - from, 844 / view->scale(), 2);
}

TEST_F(TimelineScreenTest, BackFromADrillDownAtTheLevelAndPlaceLeft) {
    auto screen = TimelineV2ViewController::create();
    screen->loadViewIfNeeded();
    auto view = screen->timelineView();
    view->setFrame({0, 0, 390, 844});
    screen->subMenuItemSelected(0);  // years
    views::TestDriver::advance(0.5);
    const double middle = view->positionForFramePosition(422), scale = view->scale();
    auto outer = DentFilter::withCategories({"media"});
    // Two drill-downs, each zooming to its own content, and back out of both.
    screen->updateWithFilter(outer, true);
    view->zoomToFactor(0.001, 0);
    const double outerMiddle = view->positionForFramePosition(422);
    screen->updateWithFilter(DentFilter::withCategories({"event"}), true);
    view->zoomToFactor(0.01, 0);
    screen->updateWithFilter(outer, false);
    EXPECT_EQ(view->scale(), 0.001);
    EXPECT_NEAR(view->positionForFramePosition(422), outerMiddle, 1);
    screen->updateWithFilter(nullptr, false);
    EXPECT_EQ(view->scale(), scale);
    EXPECT_EQ(screen->querySelectedSubMenuItem(), 0);
    EXPECT_NEAR(view->positionForFramePosition(422), middle, 1 / scale);
    EXPECT_FALSE(screen->doPositioning());
    // Another filter in place is shown where the axis stands.
    screen->updateWithFilter(DentFilter::withCategories({"music"}), false);
    EXPECT_EQ(view->scale(), scale);
}

// A screen in a window of its own, under the bars' insets.
struct ShownScreen {
    ShownScreen() {
        screen->loadViewIfNeeded();
        view = screen->timelineView();
        window->makeKeyAndVisible();
        window->addSubview(screen->view());
        screen->view()->setFrame({0, 0, 390, 844});
        screen->setContentInset({150, 0, 80, 0});
        screen->view()->layoutIfNeeded();
    }
    std::shared_ptr<TimelineV2ViewController> screen = TimelineV2ViewController::create();
    std::shared_ptr<views::Window> window = views::Window::create({0, 0, 390, 844});
    std::shared_ptr<TimelineView> view;
};

// Left for a drill-down and found again by Back, or left for another tab and shown again, the timeline shows
// what it showed: the same discs, each where it was (not loaded and settled anew, nor its columns swapped),
// in the same picture.
TEST_F(TimelineScreenTest, LeftAndFoundAgainItShowsTheSameArrangement) {
    clock().setNow(local(2015, 12, 20).timeIntervalSince1970());
    ShownScreen shown;
    auto& screen = shown.screen;
    auto& view = shown.view;
    // The loads of the window are answered here (no backend): 2015 with a crowd, the others empty.
    auto answer = [&](int level, base::Date period, std::vector<TimelineDiscItemPtr> discs) {
        views::TestDriver::advance(1);
        for (const auto& s : TimelineLoadStatuses(view->loadStatuses()))
            if (!s->loaded && s->level == level && s->period != period)
                view->updateData({}, level, s->period);
        view->updateData(std::move(discs), level, period);
        views::TestDriver::advance(4);
    };
    view->setPosition(local(2015, 6, 15), 3e-5, 0.5, true);
    answer(1, local(2015, 1, 1), crowdOf2015());
    ASSERT_TRUE(view->displayLink()->isPaused());
    struct Placed {
        TimelineDiscItemPtr disc;
        double x, y;
    };
    auto arrangement = [&] {
        std::vector<Placed> placed;
        for (const auto& d : view->discs()) placed.push_back({d, d->x(), d->y()});
        return placed;
    };
    auto picture = [&] { return views::Renderer::snapshot(*screen->view(), 1, true); };
    const auto before = arrangement();
    const auto pictureBefore = picture();
    ASSERT_GT(before.size(), 30u);
    auto expectAsBefore = [&](const char* way) {
        const auto now = arrangement();
        ASSERT_EQ(now.size(), before.size()) << way;
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].disc, before[i].disc) << way << " " << i;
            EXPECT_EQ(now[i].x, before[i].x) << way << " " << i;
            EXPECT_EQ(now[i].y, before[i].y) << way << " " << i;
        }
        auto compared = gfx::ImageComparison::compare(*picture(), *pictureBefore, 0);
        EXPECT_EQ(compared.differingFraction, 0) << way << ": " << compared.description();
    };

    // A drill-down: the hidden view takes the drill-down's filter and shows its own discs elsewhere...
    screen->viewDidDisappear(false);
    screen->updateWithFilter(DentFilter::withCategories({"media"}), true);
    views::TestDriver::advance(1);
    view->setPosition(local(2015, 3, 1), 1e-3, 0.5, true);
    answer(2, local(2015, 3, 1), {clusterAt(local(2015, 3, 1), 2, 3, "media")});
    // ...and Back.
    screen->updateWithFilter(nullptr, false);
    screen->viewWillAppear(false);
    screen->view()->layoutIfNeeded();
    screen->viewDidAppear(false);
    views::TestDriver::advance(3);
    EXPECT_TRUE(view->displayLink()->isPaused());
    EXPECT_FALSE(screen->doPositioning());
    expectAsBefore("back from a drill-down");

    // Another tab, and back to this one.
    screen->viewDidDisappear(false);
    screen->view()->setHidden(true);
    views::TestDriver::advance(2);
    screen->view()->setHidden(false);
    screen->viewWillAppear(false);
    screen->view()->layoutIfNeeded();
    views::TestDriver::advance(3);
    expectAsBefore("another tab and back");
}

// The Years jump shows the archive from its last year down: the first row under the header strip is the
// year of the latest record, with no empty years after it above.
TEST_F(TimelineScreenTest, TheYearsJumpStartsAtTheArchivesLastYear) {
    clock().setNow(local(2026, 12, 18, 12).timeIntervalSince1970());
    ShownScreen shown;
    auto& view = shown.view;
    view->setContentRange(TimelineRulersLayer::positionFromDate(local(2026, 12, 18, 10)),
                          TimelineRulersLayer::positionFromDate(local(2020, 12, 19)));
    view->setPosition(local(2026, 11, 20), 5e-5, 0.35, true);  // months, near the top
    shown.screen->subMenuItemSelected(0);
    views::TestDriver::advance(1);
    ASSERT_EQ(view->scale(), 2e-6);
    TimelineRulersLayer::Recording drawn;
    view->rulers()->setRecording(&drawn);
    view->rulers()->redraw();
    view->rulers()->setRecording(nullptr);
    const double stripBottom = 150 + TimelineRulersLayer::HeaderHeight;
    auto first = std::find_if(drawn.labels.begin(), drawn.labels.end(),
                              [&](const auto& label) { return label.rect.minY() >= stripBottom - 0.5; });
    ASSERT_NE(first, drawn.labels.end());
    EXPECT_EQ(first->text, "2026");
    EXPECT_NEAR(first->rect.minY(), stripBottom, 0.5);
}

TEST_F(TimelineScreenTest, CachedPhotosAreUsedWithoutADownload) {
    auto screen = TimelineV2ViewController::create();
    screen->loadViewIfNeeded();
    TimelineV2ViewController::clearPhotoCache();
    auto first = TimelineDiscItem::newDiscItemWithCategory("media", 2, 0, 1, 0);
    first->imageURL = "not a url";
    first->imageDigest = "d1";
    EXPECT_FALSE(screen->requestPhotoForItem(*screen->timelineView(), first));
    EXPECT_NE(first->imageLoadRequestTime, 0u);
    auto again = first->imageLoadRequestTime;
    EXPECT_FALSE(screen->requestPhotoForItem(*screen->timelineView(), first));
    EXPECT_EQ(first->imageLoadRequestTime, again);  // asked once

    auto photo = gfx::Image::create(6, 6);
    TimelineV2ViewController::cachePhoto("d2", photo);
    for (int i = 0; i < 2; ++i) {
        auto disc = TimelineDiscItem::newDiscItemWithCategory("media", 2, 0, 1, 0);
        disc->imageURL = "https://127.0.0.1/never";
        disc->imageDigest = "d2";
        EXPECT_EQ(screen->requestPhotoForItem(*screen->timelineView(), disc), photo);
        EXPECT_EQ(disc->imageLoadRequestTime, 0u);
    }
    TimelineV2ViewController::clearPhotoCache();
}

}  // namespace
}  // namespace murvel
