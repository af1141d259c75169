// The topics canvas: spiral positions, the forces and their thresholds, the 180 frames at rest, magnification
// towards the visible centre, the badge pulse, merging lists by uuid and the visible-topics limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ViewControllers/timeline/TimelinePhysics.h"
#include "ViewControllers/topics/TopicsScrollView.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "support/ManualClockFixture.h"
#include "views/AnimationEngine.h"
#include "views/Compositor.h"
#include "views/DisplayLink.h"
#include "views/Layer.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

class RecordingTopicsDelegate : public TopicsDelegate {
public:
    std::vector<bool> states;
    std::vector<gfx::Point> centres;
    void topicsScrollViewCenterChanged(TopicsScrollView&, gfx::Point centre) override {
        centres.push_back(centre);
    }
    void topicsScrollViewPhysicsEngineChangedState(TopicsScrollView&, bool running) override {
        states.push_back(running);
    }
};

TopicsDiscItemPtr topicAt(const std::string& uuid, double x, double y, double radius = 67.5,
                          TopicsDiscItem::State state = TopicsDiscItem::Explored) {
    auto item = TopicsDiscItem::initWithZoom(0.5);
    item->uuid = uuid;
    item->displayName = "Topic " + uuid;
    item->topicType = "media";
    item->state = state;
    item->x = x, item->y = y, item->radius = radius;
    return item;
}

class TopicsLayoutTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        views::AnimationEngine::shared().reset();
        TopicsScrollView::resetSharedStateForTesting();
        TopicsDiscItem::setImageScale(1);
        window->makeKeyAndVisible();
        window->addSubview(canvas);
        canvas->setup();
        canvas->seedRandom(7);
        canvas->topicsDelegate = delegate;
    }
    void TearDown() override {
        TopicsDiscItem::setImageScale(std::nullopt);
        TopicsDiscItem::setContentLoader(nullptr);
        TopicsDiscItem::clearImageCache();
        views::AnimationEngine::shared().reset();
    }
    std::vector<TopicsDiscItemPtr> list(int n, const std::string& prefix = "t") {
        std::vector<TopicsDiscItemPtr> items;
        for (int i = 0; i < n; ++i) items.push_back(topicAt(prefix + std::to_string(i), 0, 0));
        return items;
    }

    std::shared_ptr<views::Window> window = views::Window::create({0, 0, 390, 844});
    std::shared_ptr<TopicsScrollView> canvas = TopicsScrollView::create({0, 0, 390, 844});
    std::shared_ptr<RecordingTopicsDelegate> delegate = std::make_shared<RecordingTopicsDelegate>();
};

TEST(TopicsSpiral, RingsOfTheHexagonalSpiral) {
    struct Case {
        int index;
        gfx::Point steps;
    };
    for (const Case& c : {Case{0, {0, 0}}, Case{1, {1, -0.5}}, Case{2, {1, 0.5}}, Case{3, {0, 1}},
                          Case{4, {-1, 0.5}}, Case{5, {-1, -0.5}}, Case{6, {0, -1}}, Case{7, {1, -1.5}},
                          Case{18, {0, -2}}, Case{19, {1, -2.5}}}) {
        auto p = TopicsScrollView::positionForIndex(c.index, 50, 50, {0, 0});
        EXPECT_DOUBLE_EQ(p.x, 150 * c.steps.x) << c.index;
        EXPECT_DOUBLE_EQ(p.y, 150 * c.steps.y) << c.index;
    }
    auto shifted = TopicsScrollView::positionForIndex(3, 50, 50, {10, 20});
    EXPECT_EQ(shifted, (gfx::Point{10, 170}));
    EXPECT_EQ(directionByMaxComponent(-5, 5), (gfx::Point{-1, 1}));
    EXPECT_EQ(directionByMaxComponent(8, 2), (gfx::Point{1, 0.25}));
}

TEST_F(TopicsLayoutTest, ParametersForcesAndThresholds) {
    auto& p = canvas->getAllPhysicsParameters();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p["AttractForce"].defaultValue, 750);
    EXPECT_EQ(p["AttractForce"].max, 4000);
    EXPECT_EQ(p["AttractDistance"].current, 600);
    EXPECT_EQ(p["RepelForce"].current, 35);
    EXPECT_EQ(p["Friction"].current, 0.25);
    EXPECT_EQ(p["Friction"].name, "Friction");

    // Exactly the two radii plus 12 apart, or at the attraction distance: no force.
    for (double d : {67.5 * 2 + 12, 600.0}) {
        std::vector<TopicsDiscItemPtr> pair{topicAt("a", 0, 0), topicAt("b", d, 0)};
        canvas->applyPhysicsOnData(pair, 0, 2);
        EXPECT_EQ(pair[0]->velocityX, 0) << d;
        EXPECT_EQ(pair[1]->x, d) << d;
    }
    // Overlap pushes apart along the direction, scaled by the root of the overlap; friction keeps a quarter.
    std::vector<TopicsDiscItemPtr> overlap{topicAt("a", 0, 0), topicAt("b", 47, 0)};
    canvas->applyPhysicsOnData(overlap, 0, 2);
    EXPECT_NEAR(overlap[0]->velocityX, -35 * std::sqrt(100.0 / 147) * 0.25, 1e-9);
    EXPECT_NEAR(overlap[1]->x, 47 + 35 * std::sqrt(100.0 / 147) * 0.25, 1e-9);
    // Within the attraction distance they pull: A = Fa / (d m).
    std::vector<TopicsDiscItemPtr> near{topicAt("a", 0, 0), topicAt("b", 300, 0)};
    canvas->applyPhysicsOnData(near, 0, 2);
    EXPECT_NEAR(near[0]->velocityX, 750.0 / (300 * 2) * 0.25, 1e-9);
    // On one point: random pushes of 0.2 to 1.0 in each axis, never 0.
    for (int i = 0; i < 20; ++i) {
        std::vector<TopicsDiscItemPtr> same{topicAt("a", 5, 5), topicAt("b", 5, 5)};
        canvas->applyPhysicsOnData(same, 0, 2);
        for (double v : {same[0]->velocityX, same[0]->velocityY}) {
            EXPECT_GE(std::fabs(v), 0.2 * 0.25);
            EXPECT_LT(std::fabs(v), 1.0 * 0.25);
        }
    }
    // Thresholds widen by 1 % per idle frame.
    EXPECT_TRUE(canvas->valueWithinThreshold(0.5, 0.5));
    EXPECT_FALSE(canvas->valueWithinThreshold(0.51, 0.5));
    canvas->setIdleTimeTicks(100);
    EXPECT_TRUE(canvas->valueWithinThreshold(-1.0, 0.5));
    EXPECT_FALSE(canvas->valueWithinThreshold(1.01, 0.5));
}

TEST_F(TopicsLayoutTest, ASettledLayoutRunsAtLeast180FramesAndStopsOnce) {
    canvas->setNewTopics({topicAt("only", 0, 0)});
    EXPECT_TRUE(canvas->physicsEngineRunning());
    // One lone disc feels no force; it only waits out its delay and the 180 frames.
    int frames = 0;
    while (canvas->physicsEngineRunning() && frames < 1000) {
        views::TestDriver::stepFrames(1);
        ++frames;
    }
    EXPECT_GE(frames, 180);
    EXPECT_LE(frames, 182);
    EXPECT_EQ(delegate->states, (std::vector<bool>{false}));
    EXPECT_EQ(TopicsScrollView::frameCounter(), frames);
    // A start reports once and counts again from 0.
    canvas->startPhysicsEngine();
    canvas->startPhysicsEngine();
    EXPECT_EQ(delegate->states, (std::vector<bool>{false, true}));
    EXPECT_EQ(canvas->idleTimeTicks(), 0);
}

TEST_F(TopicsLayoutTest, ManyTopicsSettleApartWithinTheLimit) {
    canvas->setNewTopics(list(37));
    int frames = 0;
    // While it runs, the discs it moves and scales each frame are shown from the pictures they have (not
    // drawn again at each new size); once it rests they are drawn exactly.
    auto driven = [&] {
        return std::count_if(canvas->topics().begin(), canvas->topics().end(), [](const auto& item) {
            return item->topicBubbleView->layer()->isDrivenFrameByFrame();
        });
    };
    while (canvas->physicsEngineRunning() && frames < 3000) {
        views::TestDriver::stepFrames(1);
        ++frames;
        if (canvas->physicsEngineRunning()) {
            ASSERT_EQ(driven(), 37) << frames;
        }
    }
    EXPECT_EQ(driven(), 0);
    // At rest soon after the 180 frames every start runs for, and the display link with it.
    EXPECT_LE(frames, 200);
    EXPECT_TRUE(canvas->displayLink()->isPaused());
    const auto& topics = canvas->topics();
    double closest = 1e9;
    for (std::size_t i = 0; i < topics.size(); ++i)
        for (std::size_t j = i + 1; j < topics.size(); ++j)
            closest = std::min(closest, std::hypot(topics[i]->x - topics[j]->x, topics[i]->y - topics[j]->y));
    EXPECT_GT(closest, 100);
    for (const auto& item : topics)
        EXPECT_EQ(item->topicBubbleView->center(), (gfx::Point{item->x, item->y}));
}

// The frames are composed as the window does (only when something asked for one). When the discs come to
// rest, after the layout settles or the canvas was dragged, nothing is drawn again: their pictures show as
// they did in the last frames of the motion.
TEST_F(TopicsLayoutTest, NothingIsDrawnAgainWhenTheDiscsComeToRest) {
    // Pictures and frames at a phone's scale; discs with covers, new ones with their badges.
    TopicsDiscItem::setImageScale(3);
    gfx::BitmapContext painted({300, 200}, 1);
    painted.setFillColor(gfx::Color(0.2, 0.6, 0.9));
    painted.fillRect({0, 0, 300, 200});
    base::Data jpeg(painted.makeImage()->jpegData(0.9).value());
    TopicsDiscItem::setContentLoader(
        [&](const std::optional<std::string>&, const std::string&,
            std::function<void(std::optional<base::Data>)> done) { done(jpeg); });
    auto items = list(30);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->images = {TopicsDiscItemImage{nullptr, std::nullopt, "cover" + std::to_string(i), nullptr}};
        if (i % 2) items[i]->state = TopicsDiscItem::New;
    }
    canvas->setNewTopics(items);
    for (const auto& item : items) item->loadCover();
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, 3, true);
    auto shown = views::Layer::redrawCounter();
    auto compose = [&] {
        if (views::Layer::redrawCounter() == shown) return std::size_t(0);
        shown = views::Layer::redrawCounter();
        compositor.renderFrame(*window->layer(), target);
        return compositor.lastStats().storesDrawn;
    };
    // Frames until the layout stops and a second after: the stores drawn in the frames from the stop on.
    auto drawnOnceAtRest = [&] {
        std::size_t drawn = 0;
        int frames = 0, after = 0;
        while (after < 60 && frames < 1000) {
            views::TestDriver::stepFrames(1);
            auto n = compose();
            if (!canvas->physicsEngineRunning()) {
                drawn += n;
                ++after;
            }
            ++frames;
        }
        return drawn;
    };
    compose();
    EXPECT_EQ(drawnOnceAtRest(), 0u);
    for (int step = 1; step <= 10; ++step) {
        canvas->setContentOffset(canvas->contentOffset() + gfx::Point{2.35, -1.15});
        views::TestDriver::stepFrames(1);
        compose();
    }
    EXPECT_EQ(drawnOnceAtRest(), 0u);
}

TEST_F(TopicsLayoutTest, MagnificationGoalSmoothingAndDelayedAppearance) {
    canvas->setContentSize({2000, 2000});
    canvas->setContentOffset({500, 500});
    double cx = 500 + 195, cy = 500 + 422;
    auto centre = topicAt("c", cx, cy), mid = topicAt("m", cx + 150, cy), far = topicAt("f", cx + 400, cy);
    auto waiting = topicAt("w", cx, cy);
    std::vector<TopicsDiscItemPtr> items{centre, mid, far, waiting};
    for (auto& item : items) item->renderTopicBubbleView();
    waiting->delayCounter = 2;
    canvas->updateSizeWithDistanceToCenterAndScale(1, items);
    EXPECT_EQ(centre->goalMagnification, 2);
    EXPECT_EQ(mid->goalMagnification, 1.5);
    EXPECT_EQ(far->goalMagnification, 1);
    EXPECT_NEAR(centre->currentMagnification, 0.95 + 0.05 * 2, 1e-12);
    EXPECT_NEAR(centre->radius, centre->currentMagnification * 67.5, 1e-9);
    EXPECT_NEAR(centre->topicBubbleView->transform().a, 1.05, 1e-12);
    EXPECT_EQ(waiting->topicBubbleView->alpha(), 0);
    canvas->updateSizeWithDistanceToCenterAndScale(1, items);
    EXPECT_EQ(waiting->delayCounter, 0);
    EXPECT_EQ(waiting->currentMagnification, 0.1);
    EXPECT_EQ(waiting->topicBubbleView->alpha(), 1);
    EXPECT_NEAR(waiting->topicBubbleView->transform().a, 0.1, 1e-12);
    // A scale multiplies the magnification (the fade-out pass uses 0.5).
    canvas->updateSizeWithDistanceToCenterAndScale(0.5, {far});
    EXPECT_NEAR(far->topicBubbleView->transform().a, 0.5 * far->currentMagnification, 1e-12);
}

// A disc's colour, photo and title pictures are drawn at the size it shows at (the canvas's zoom times its
// magnification, at the screen's scale at most), drawn again when it grows past them (a pinch) or shrinks to
// less than half of them; a photo whose cover the shared cache let go of keeps its picture until the cover
// is loaded again.
TEST_F(TopicsLayoutTest, DiscPicturesAreDrawnAtTheSizeTheyShowAt) {
    TopicsDiscItem::setImageScale(2);
    TopicsDiscItem::clearImageCache();
    gfx::BitmapContext painted({300, 200}, 1);
    painted.setFillColor(gfx::Color(0.2, 0.6, 0.9));
    painted.fillRect({0, 0, 300, 200});
    base::Data jpeg(painted.makeImage()->jpegData(0.9).value());
    int asked = 0;
    std::vector<std::function<void(std::optional<base::Data>)>> loading;
    TopicsDiscItem::setContentLoader([&](const std::optional<std::string>&, const std::string&,
                                         std::function<void(std::optional<base::Data>)> done) {
        ++asked;
        loading.push_back(std::move(done));
    });
    auto deliver = [&] {
        for (auto& done : std::exchange(loading, {})) done(jpeg);
    };
    auto items = list(12);
    auto photo = items.back();  // on the outer ring
    photo->images = {TopicsDiscItemImage{nullptr, std::nullopt, std::string("cover"), nullptr}};
    canvas->setNewTopics(items);
    photo->loadCover();
    deliver();
    auto settle = [&] {
        for (int frames = 0; canvas->physicsEngineRunning() && frames < 400; ++frames)
            views::TestDriver::stepFrames(1);
        ASSERT_FALSE(canvas->physicsEngineRunning());
    };
    settle();
    ASSERT_EQ(asked, 1);
    ASSERT_TRUE(photo->photoDisc && photo->photoDisc->image());
    // Sharp where it shows (no fewer pixels than it covers), and never twice as large.
    auto expectShownSize = [&](const std::string& when) {
        for (const auto& item : canvas->topics()) {
            SCOPED_TRACE(when + " " + item->uuid);
            double zoom = canvas->zoomFactor();
            double shown = 270 * std::min(1.0, zoom * item->topicBubbleView->transform().a);
            for (const auto& disc : {item->infoDisc, item->photoDisc}) {
                if (!disc) continue;
                ASSERT_TRUE(disc->image());
                EXPECT_NEAR(disc->image()->size().width, 135, 1e-6);
                EXPECT_GE(disc->image()->pixelWidth(), shown - 0.5);
                EXPECT_LE(disc->image()->pixelWidth(), std::max(2 * shown, 270.0 / 8) + 1);
            }
        }
    };
    expectShownSize("at rest");
    EXPECT_LT(photo->infoDisc->image()->pixelWidth(), 270);
    EXPECT_LT(photo->photoDisc->image()->pixelWidth(), 270);

    // Zoomed in, every disc grows to the screen's scale, the photo once its cover is back.
    TopicsDiscItem::clearImageCache();
    auto photoBefore = photo->photoDisc->image();
    canvas->zoomScroller()->setZoomScale(1);
    views::TestDriver::stepFrames(4);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(photo->photoDisc->image(), photoBefore);  // shown while the cover is loaded again
    deliver();
    settle();
    for (const auto& item : items) {
        EXPECT_EQ(item->infoDisc->image()->pixelWidth(), 270) << item->uuid;
        EXPECT_FALSE(item->coloredDisc->image() && item->photoDisc);
    }
    EXPECT_EQ(photo->photoDisc->image()->pixelWidth(), 270);
    expectShownSize("zoomed in");

    // Zoomed out to a quarter, each disc shows at less than half its picture and is drawn again smaller.
    auto info = items[0]->infoDisc->image();
    canvas->zoomScroller()->setZoomScale(0.25);
    settle();
    EXPECT_NE(items[0]->infoDisc->image(), info);
    expectShownSize("zoomed out");
    // Running again at rest draws nothing again.
    std::vector<std::shared_ptr<gfx::Image>> pictures;
    for (const auto& item : items) pictures.push_back(item->infoDisc->image());
    canvas->startPhysicsEngine();
    settle();
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->infoDisc->image(), pictures[i]) << i;
}

TEST(TopicsBadge, PulsesTwiceInTheFirstHalfOfEachHundredFrames) {
    EXPECT_DOUBLE_EQ(TopicsScrollView::badgeScaleForFrame(0), 0.8);
    EXPECT_NEAR(TopicsScrollView::badgeScaleForFrame(12), 0.8 + 0.35 * 4 * (12.0 / 49), 1e-12);
    EXPECT_NEAR(TopicsScrollView::badgeScaleForFrame(12), 1.143, 1e-3);
    EXPECT_DOUBLE_EQ(TopicsScrollView::badgeScaleForFrame(49), 0.8);
    for (int f : {50, 75, 99, 150}) EXPECT_DOUBLE_EQ(TopicsScrollView::badgeScaleForFrame(f), 0.8) << f;
    std::vector<double> seen;
    TopicsScrollView::whenValue(-3, 0, 10, false, [&](double t) { seen.push_back(t); });
    TopicsScrollView::whenValue(-3, 0, 10, true, [&](double t) { seen.push_back(t); });
    TopicsScrollView::whenValue(12, 0, 10, true, [&](double t) { seen.push_back(t); });
    TopicsScrollView::whenValue(5, 0, 10, true, [&](double t) { seen.push_back(t); });
    EXPECT_EQ(seen, (std::vector<double>{0, 1, 0.5}));
}

TEST_F(TopicsLayoutTest, MergingKeepsKnownDiscsAndFadesRemovedOnes) {
    auto first = list(3);
    canvas->setNewTopics(first);
    views::TestDriver::stepFrames(200);
    auto view1 = first[1]->topicBubbleView;
    gfx::Point at{first[1]->x, first[1]->y};
    // The same topics again (new objects) plus one: the known ones keep their discs and places.
    auto second = list(2);
    second.push_back(topicAt("new", 0, 0));
    canvas->setTopics(second);
    ASSERT_EQ(canvas->topics().size(), 3u);
    EXPECT_EQ(canvas->topics()[0]->uuid, "new");
    EXPECT_EQ(canvas->topics()[2]->topicBubbleView, view1);
    EXPECT_EQ((gfx::Point{canvas->topics()[2]->x, canvas->topics()[2]->y}), at);
    EXPECT_EQ(canvas->topics()[0]->delayCounter, 5);
    // The dropped one shrinks to half and fades, then leaves the canvas.
    auto gone = first[2]->topicBubbleView;
    EXPECT_EQ(gone->alpha(), 0);
    advance(0.6);
    views::TestDriver::stepFrames(2);
    EXPECT_EQ(gone->superview(), nullptr);
}

TEST_F(TopicsLayoutTest, TheLimitHidesTheRestAndMinusOneShowsAll) {
    canvas->setTopicCountLimit(-1);
    canvas->setNewTopics(list(40));
    EXPECT_EQ(canvas->activeCount(), 40u);
    for (const auto& item : canvas->topics()) EXPECT_FALSE(item->isHidden);
    canvas->setTopicCountLimit(10);
    EXPECT_EQ(canvas->activeCount(), 10u);
    EXPECT_FALSE(canvas->topics()[9]->topicBubbleView->isHidden());
    EXPECT_TRUE(canvas->topics()[10]->topicBubbleView->isHidden());
    // A list set under a limit keeps only that many.
    canvas->setNewTopics(list(40, "u"));
    EXPECT_EQ(canvas->topics().size(), 10u);
}

}  // namespace
}  // namespace murvel
