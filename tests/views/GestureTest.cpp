#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/PanGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/ScrollView.h"
#include "views/SwipeGestureRecognizer.h"
#include "views/TapGestureRecognizer.h"
#include "views/Window.h"

using namespace views;

namespace {

struct TouchLog : View {
    using View::View;
    std::vector<std::string> events;
    void touchesBegan(const TouchSet&, const Event&) override { events.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { events.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { events.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { events.push_back("cancelled"); }
};

class GestureTest : public views::test::ViewsTest {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 400, 800});
    std::shared_ptr<TouchLog> target = std::make_shared<TouchLog>(gfx::Rect{0, 0, 400, 800});
    TestDriver driver{window};
    void SetUp() override {
        ViewsTest::SetUp();
        window->addSubview(target);
    }
    template <class R>
    std::shared_ptr<R> add(std::vector<GestureState>& states) {
        auto r = std::make_shared<R>([&states](GestureRecognizer& g) { states.push_back(g.state()); });
        target->addGestureRecognizer(r);
        return r;
    }
};

TEST_F(GestureTest, PanReportsTranslationAndVelocityAndCancelsViewTouches) {
    std::vector<GestureState> states;
    auto pan = add<PanGestureRecognizer>(states);
    std::vector<gfx::Point> translations;
    pan->addTarget([&](GestureRecognizer&) { translations.push_back(pan->translationInView(target.get())); });

    auto t = driver.touchDown({100, 100});
    driver.touchMove(t, {100, 105});
    EXPECT_TRUE(states.empty());                                              // under the 10-point threshold
    for (int i = 1; i <= 6; ++i) driver.touchMove(t, {100, 105 + 20.0 * i});  // 20 points per frame
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states.back(), GestureState::Changed);
    EXPECT_EQ(translations.back(), gfx::Point(0, 125));
    EXPECT_NEAR(pan->velocityInView(target.get()).y, 1200, 1e-3);
    EXPECT_NEAR(pan->velocityInView(target.get()).x, 0, 1e-6);
    driver.touchUp(t, 0);
    EXPECT_EQ(states.back(), GestureState::Ended);
    EXPECT_NEAR(pan->velocityInView(target.get()).y, 1200, 1e-3);
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "moved", "cancelled"}));

    // A finger that rests before lifting has no speed left.
    states.clear();
    t = driver.touchDown({100, 100});
    driver.touchMove(t, {100, 200});
    driver.touchMove(t, {100, 200}, 0.3);
    driver.touchUp(t, 0.01);
    EXPECT_EQ(states.back(), GestureState::Ended);
    EXPECT_EQ(pan->velocityInView(nullptr), gfx::Point(0, 0));
}

TEST_F(GestureTest, PanTranslationFollowsSetTranslationAndViewTransform) {
    std::vector<GestureState> states;
    auto pan = add<PanGestureRecognizer>(states);
    auto scaled = View::create({0, 0, 100, 100});
    scaled->setTransform(gfx::AffineTransform::makeScale(2, 2));
    window->addSubview(scaled);
    scaled->setUserInteractionEnabled(false);
    auto t = driver.touchDown({10, 10});
    driver.touchMove(t, {10, 50});
    EXPECT_EQ(pan->translationInView(nullptr), gfx::Point(0, 40));
    EXPECT_EQ(pan->translationInView(scaled.get()), gfx::Point(0, 20));
    pan->setTranslation({0, 0}, target.get());
    driver.touchMove(t, {30, 60});
    EXPECT_EQ(pan->translationInView(nullptr), gfx::Point(20, 10));
    driver.touchCancel(t);
    EXPECT_EQ(states.back(), GestureState::Cancelled);
}

TEST_F(GestureTest, LongPressWaitsForTheMinimumDurationOnTheClock) {
    std::vector<GestureState> states;
    auto press = add<LongPressGestureRecognizer>(states);
    auto t = driver.touchDown({50, 50});
    advance(0.49);
    EXPECT_TRUE(states.empty());
    advance(0.01);
    EXPECT_EQ(states, std::vector<GestureState>{GestureState::Began});
    driver.touchMove(t, {80, 50});
    driver.touchUp(t);
    EXPECT_EQ(states,
              (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));

    // Lifting early or moving too far fails it.
    states.clear();
    t = driver.touchDown({50, 50});
    driver.touchUp(t, 0.3);
    advance(1);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(press->state(), GestureState::Failed);
    t = driver.touchDown({50, 50});
    driver.touchMove(t, {50, 61}, 0.1);
    advance(1);
    EXPECT_TRUE(states.empty());
    driver.touchUp(t);
}

TEST_F(GestureTest, DoubleTapAndSingleTapThatRequiresItToFail) {
    std::vector<GestureState> singles, doubles;
    auto single = add<TapGestureRecognizer>(singles);
    auto twice = add<TapGestureRecognizer>(doubles);
    twice->numberOfTapsRequired = 2;
    single->requireGestureRecognizerToFail(twice);

    driver.tap({100, 100});
    EXPECT_TRUE(singles.empty());  // waits: it could still be a double tap
    advance(0.1);
    driver.tap({102, 100});
    EXPECT_EQ(doubles, std::vector<GestureState>{GestureState::Recognized});
    EXPECT_TRUE(singles.empty());
    advance(1);
    EXPECT_TRUE(singles.empty());

    // One tap and a pause longer than the tap interval: the double tap fails and the single one fires.
    driver.tap({100, 100});
    advance(0.3);
    EXPECT_TRUE(singles.empty());
    advance(0.1);
    EXPECT_EQ(singles, std::vector<GestureState>{GestureState::Recognized});
    EXPECT_EQ(doubles.size(), 1u);

    // A tap that slides fails.
    singles.clear();
    auto t = driver.touchDown({100, 100});
    driver.touchMove(t, {100, 130});
    driver.touchUp(t);
    advance(1);
    EXPECT_TRUE(singles.empty());
}

TEST_F(GestureTest, CompetingRecognizersAndSimultaneousDelegate) {
    std::vector<GestureState> pans, swipes;
    auto pan = add<PanGestureRecognizer>(pans);
    auto swipe = add<SwipeGestureRecognizer>(swipes);
    swipe->direction = SwipeDirection::Down;
    driver.drag({100, 100}, {100, 300}, 0.2, 10);
    // The pan began first; the swipe on the same touches may not.
    EXPECT_EQ(pans.front(), GestureState::Began);
    EXPECT_TRUE(swipes.empty());

    struct Both : GestureRecognizerDelegate {
        bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
    };
    auto both = std::make_shared<Both>();
    pan->delegate = both;
    pans.clear();
    driver.drag({100, 100}, {100, 300}, 0.2, 10);
    EXPECT_EQ(swipes, std::vector<GestureState>{GestureState::Recognized});
    EXPECT_EQ(pans.back(), GestureState::Ended);

    // shouldBegin false keeps a recognizer out; shouldReceiveTouch false keeps the touches from it.
    struct Refuse : GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
    };
    auto refuse = std::make_shared<Refuse>();
    pan->delegate = refuse;
    pans.clear();
    driver.drag({100, 100}, {100, 300}, 0.2, 10);
    EXPECT_TRUE(pans.empty());
    EXPECT_EQ(pan->state(), GestureState::Failed);
}

TEST_F(GestureTest, PinchScaleAndSwipeDirection) {
    std::vector<GestureState> states;
    auto pinch = add<PinchGestureRecognizer>(states);
    auto a = std::make_shared<Touch>(), b = std::make_shared<Touch>();
    a->locationInWindow = {100, 100};
    b->locationInWindow = {200, 100};
    driver.touchesDown({a, b});
    driver.touchesMove({a, b}, {{75, 100}, {225, 100}}, 0.1);
    EXPECT_EQ(states, std::vector<GestureState>{GestureState::Began});
    EXPECT_NEAR(pinch->scale(), 1.5, 1e-9);
    EXPECT_NEAR(pinch->velocity(), 5, 1e-6);
    driver.touchesUp({a, b});
    EXPECT_EQ(states.back(), GestureState::Ended);

    target->removeGestureRecognizer(pinch.get());
    std::vector<GestureState> swipes;
    auto swipe = add<SwipeGestureRecognizer>(swipes);
    swipe->direction = SwipeDirection::Left;
    driver.drag({300, 100}, {350, 100}, 0.1, 5);
    EXPECT_TRUE(swipes.empty());
    driver.drag({300, 100}, {200, 110}, 0.1, 5);
    EXPECT_EQ(swipes, std::vector<GestureState>{GestureState::Recognized});
    driver.drag({300, 100}, {200, 100}, 0.9, 5);  // too slow
    EXPECT_EQ(swipes.size(), 1u);
}

}  // namespace

// A view that builds its subviews in its own constructor, before anything owns it (as cells and card areas
// do): its subviews still know it as their superview, so touches on them reach the recognizers above, the
// responder chain and the window are found, and they can be taken out again.
struct BuiltInConstructor : View {
    std::shared_ptr<View> inner = View::create({10, 10, 200, 100});
    explicit BuiltInConstructor(const gfx::Rect& frame) : View(frame) { addSubview(inner); }
};

TEST_F(GestureTest, TouchesOnSubviewsBuiltInTheirParentsConstructorReachTheRecognizersAbove) {
    std::vector<GestureState> states;
    auto pan = add<PanGestureRecognizer>(states);
    auto card = std::make_shared<BuiltInConstructor>(gfx::Rect{0, 200, 400, 200});
    target->addSubview(card);
    ASSERT_EQ(card->inner->superview().get(), card.get());
    EXPECT_EQ(card->inner->window(), window.get());
    EXPECT_EQ(card->inner->nextResponder(), card.get());

    for (int drag = 0; drag < 20; ++drag) {
        SCOPED_TRACE(drag);
        states.clear();
        ASSERT_EQ(window->hitTest({50, 250}, nullptr), card->inner);
        driver.drag({50, 250}, {50, 150}, 0.4);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), GestureState::Began);
        EXPECT_EQ(states.back(), GestureState::Ended);
    }

    card->inner->removeFromSuperview();
    EXPECT_TRUE(card->subviews().empty());
    EXPECT_EQ(card->inner->superview(), nullptr);
    EXPECT_EQ(card->inner->window(), nullptr);
    // A superview that ends lets its subviews go.
    auto orphan = card->inner;
    card->addSubview(orphan);
    card->removeFromSuperview();
    card.reset();
    EXPECT_EQ(orphan->superview(), nullptr);
    EXPECT_EQ(orphan->window(), nullptr);
}

namespace {

// A drag of `distance` points upward over `duration` seconds in `steps` moves, delivered as the window host
// delivers them: each as it happens, or all together `late` seconds after the release (a host frame that came
// late), each with its own time. Answers how far the content went from where it was, once at rest.
struct FlingRig {
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    std::shared_ptr<ScrollView> scroll = ScrollView::create({0, 0, 390, 844});

    FlingRig() {
        scroll->setContentSize({390, 200000});
        window->addSubview(scroll);
    }

    // `batchFrom`: the index of the first event (0 the touch-down, steps + 1 the release) delivered late.
    double drag(double distance, double duration, int steps, int batchFrom, double late) {
        scroll->setContentOffset({0, 100000});
        auto touch = std::make_shared<Touch>();
        gfx::Point start{195, 600};
        touch->locationInWindow = touch->previousLocationInWindow = start;
        double t0 = currentMediaTime();
        struct Step {
            TouchPhase phase;
            gfx::Point at;
            double time;
        };
        std::vector<Step> events{{TouchPhase::Began, start, t0}};
        for (int i = 1; i <= steps; ++i)
            events.push_back(
                {TouchPhase::Moved, start - gfx::Point{0, distance * i / steps}, t0 + duration * i / steps});
        events.push_back({TouchPhase::Ended, events.back().at, t0 + duration + 0.004});
        auto send = [&](const Step& e) {
            touch->locationInWindow = e.at;
            window->sendTouches(e.phase, {touch}, e.time);
        };
        for (int i = 0; i < batchFrom && i < static_cast<int>(events.size()); ++i) {
            TestDriver::advance(events[i].time - currentMediaTime());
            send(events[i]);
        }
        if (batchFrom < static_cast<int>(events.size())) {
            TestDriver::advance(events.back().time + late - currentMediaTime());
            for (std::size_t i = batchFrom; i < events.size(); ++i) send(events[i]);
        }
        TestDriver::advance(5);
        return scroll->contentOffset().y - 100000;
    }
};

}  // namespace

// The speed at release comes from the events' own times: the same motion flings the same however the host
// batched its events, and a fling goes further the faster the drag.
TEST_F(GestureTest, AFlingFollowsTheDragsOwnSpeedHoweverItsEventsArrive) {
    FlingRig rig;
    struct Drag {
        const char* name;
        double distance, duration;
        int steps;
    };
    const Drag drags[] = {{"150 points in 60 ms", 150, 0.06, 4},
                          {"150 points in 150 ms", 150, 0.15, 9},
                          {"150 points in 400 ms", 150, 0.4, 24},
                          {"300 points in 100 ms", 300, 0.1, 6}};
    std::vector<double> spreadDistances;
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        double spread = rig.drag(d.distance, d.duration, d.steps, d.steps + 2, 0);
        spreadDistances.push_back(spread);
        // The fling carries the content on past the drag itself, and roughly by the speed times half a
        // second.
        double speed = d.distance / d.duration;
        EXPECT_GT(spread, d.distance + 0.3 * speed) << spread;
        EXPECT_LT(spread, d.distance + 0.7 * speed) << spread;
        const struct {
            const char* name;
            int batchFrom;
            double late;
        } batches[] = {{"all in one frame, 40 ms late", 0, 0.04},
                       {"the last moves and the release together", d.steps / 2, 0.02},
                       {"the release alone, 120 ms late", d.steps + 1, 0.12},
                       {"everything 250 ms late", 0, 0.25}};
        for (const auto& b : batches) {
            SCOPED_TRACE(b.name);
            EXPECT_NEAR(rig.drag(d.distance, d.duration, d.steps, b.batchFrom, b.late), spread, 2);
        }
    }
    // Faster over the same distance: further.
    EXPECT_GT(spreadDistances[0], spreadDistances[1]);
    EXPECT_GT(spreadDistances[1], spreadDistances[2]);
}
