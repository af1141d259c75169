/*
 * Drives buttons, labels, scroll views and a blur view as a user would and checks what they report
 * and show. A TestDriver sends touches into a window, the controls answer through actions or
 * delegate calls that are logged in order, and the tests step a clock to let scrolling and
 * animations run. Expectations often come in two parts: the state right after an event, and the
 * state once the clock has moved on. The scroll tests share a small logging delegate, and the
 * label test compares rendered pictures pixel by pixel.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ViewsFixture.h"
#include "gfx/Context.h"
#include "gfx/ImageComparison.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/PanGestureRecognizer.h"
#include "views/PropertyAnimator.h"
#include "views/ScrollIndicators.h"
#include "views/ScrollView.h"
#include "views/VisualEffectView.h"
#include "views/Window.h"

using namespace views;

namespace {

// The driver is built from the window, so the window has to stay declared first. Touch points are
// given in a window of 390 by 844.
class ControlsTest : public views::test::ViewsTest {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    TestDriver driver{window};
};

// The button spans y 100 to 140. A lift at 300 is far enough below it to count as outside,
// although the touch began on the button.
TEST_F(ControlsTest, ButtonSendsTouchUpInsideOnlyForALiftNearIt) {
    auto button = Button::create();
    button->setFrame({100, 100, 80, 40});
    window->addSubview(button);
    std::vector<std::string> events;
    button->addTarget([&](Control&) { events.push_back("down"); }, ControlEvent::TouchDown);
    button->addTarget([&](Control&) { events.push_back("inside"); }, ControlEvent::TouchUpInside);
    button->addTarget([&](Control&) { events.push_back("outside"); }, ControlEvent::TouchUpOutside);
    auto t = driver.touchDown({120, 120});
    EXPECT_TRUE(button->isHighlighted());
    driver.touchUp(t);
    EXPECT_FALSE(button->isHighlighted());
    t = driver.touchDown({120, 120});
    driver.touchMove(t, {120, 300});
    driver.touchUp(t);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "inside", "down", "outside"}));
    button->setEnabled(false);
    // A disabled button must stay silent, so the log keeps its four entries.
    driver.tap({120, 120});
    EXPECT_EQ(events.size(), 4u);
}

// A state without a value of its own shows the Normal one. Selected has a colour but no title
// here, so the title returns to "Report" while the text turns black, and the Normal colour remains
// white.
TEST_F(ControlsTest, ButtonStatesFallBackToNormal) {
    auto button = Button::create();
    button->setTitle("Report", ControlState::Normal);
    button->setTitle("Pressed", ControlState::Highlighted);
    button->setTitleColor(gfx::Color::black(), ControlState::Selected);
    EXPECT_EQ(button->titleLabel()->text(), "Report");
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->text(), "Pressed");
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(button->titleLabel()->text(), "Report");
    EXPECT_EQ(button->titleLabel()->textColor(), gfx::Color::black());
    EXPECT_EQ(button->titleColorForState(ControlState::Normal), gfx::Color::white());
    // Named actions without a target go up the responder chain.
    bool handled = false;
    window->setAction("buttonClicked:", [&](Responder* sender) { handled = sender == button.get(); });
    window->addSubview(button);
    // With a null target the action climbs from the button to the first responder that handles the
    // name, here the window, so the button must be in the window before the event is sent. The
    // handler receives the button as sender.
    button->addAction("buttonClicked:", nullptr, ControlEvent::TouchUpInside);
    window->makeKeyAndVisible();
    button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_TRUE(handled);
}

// A chip-sized button whose insets leave less height than a line of its title: the line stays whole and
// centred on the room between the insets, both when it fits and when it does not.
TEST_F(ControlsTest, AButtonsTitleLineStaysWholeAndCentred) {
    auto button = Button::create();
    button->setTitle("hiking", ControlState::Normal);
    button->titleLabel()->setFont(gfx::Font::systemFont(15));
    // A zero size sets no limit, so this measures one unconstrained line.
    const double line = button->titleLabel()->sizeThatFits({0, 0}).height;
    // The insets of 6 above and below leave 14 points at height 26 and 48 at height 60. Being
    // equal, they put the middle of the room at half the height in both cases.
    for (double height : {26.0, 60.0}) {
        SCOPED_TRACE(height);
        button->setFrame({0, 0, 120, height});
        button->setContentEdgeInsets({6, 10, 6, 10});
        // Called directly, since the button stands in no window here that would lay it out.
        button->layoutSubviews();
        const gfx::Rect title = button->titleLabel()->frame();
        EXPECT_GE(title.height(), line);
        EXPECT_DOUBLE_EQ(title.midY(), height / 2);
    }
}

TEST_F(ControlsTest, ATemplatesActionsCopyOntoAnotherControlAndTheChainFindsTheNearestTarget) {
    // A template's touch-up-inside actions, added to another button, receive that button as the sender.
    auto templateButton = Button::create();
    std::vector<const Control*> senders;
    templateButton->addTarget([&](Control& sender) { senders.push_back(&sender); },
                              ControlEvent::TouchUpInside);
    // A marker: if the touch-down action were copied as well, a null would turn up among the
    // senders.
    templateButton->addTarget([&](Control&) { senders.push_back(nullptr); }, ControlEvent::TouchDown);
    auto copy = Button::create();
    auto actions = templateButton->actionsForControlEvents(ControlEvent::TouchUpInside);
    ASSERT_EQ(actions.size(), 1u);
    for (auto& action : actions) copy->addTarget(action, ControlEvent::TouchUpInside);
    // Sends both events, although just the touch-up-inside action was copied, so exactly one
    // sender is expected.
    copy->sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    EXPECT_EQ(senders, std::vector<const Control*>{copy.get()});

    // targetForAction: the nearest responder up the chain that answers the action, none when nobody does.
    auto outer = View::create({0, 0, 200, 200}), inner = View::create({0, 0, 100, 100});
    auto leaf = View::create({0, 0, 10, 10});
    window->addSubview(outer);
    outer->addSubview(inner);
    inner->addSubview(leaf);
    outer->setAction("dentsSelection", [](Responder*) {});
    // The search starts at the leaf and passes inner, which has no such action yet. Once inner
    // gains one, it is found first.
    EXPECT_EQ(leaf->targetForAction("dentsSelection"), outer.get());
    inner->setAction("dentsSelection", [](Responder*) {});
    EXPECT_EQ(leaf->targetForAction("dentsSelection"), inner.get());
    EXPECT_EQ(leaf->targetForAction("nobodyAnswers"), nullptr);
}

// Zero lines means no limit, and a width of 60 forces wrapping. Being taller than two single lines
// shows that the text took at least three.
TEST_F(ControlsTest, LabelMeasuresItsTextAndWraps) {
    Label label;
    label.setText("Hello");
    gfx::Size one = label.sizeThatFits({0, 0});
    EXPECT_GT(one.width, 10);
    EXPECT_GT(one.height, 10);
    label.setText("Hello hello hello hello hello hello");
    label.setNumberOfLines(0);
    gfx::Size wrapped = label.sizeThatFits({60, 0});
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GT(wrapped.height, 2 * one.height);
}

// Labels showing the same text the same way share its layout on each drawing thread: a label changed in any
// one setting after it was drawn still draws itself as it would on a thread that drew nothing yet.
TEST_F(ControlsTest, LabelsSharingLayoutsDrawTheirOwnSettings) {
    // Draws the label into a bitmap of its own, at two pixels per point, large enough for the
    // label sizes used below.
    auto picture = [](Label& label) {
        gfx::BitmapContext context({120, 40}, 2);
        label.drawRect(context, label.bounds());
        return context.makeImage();
    };
    // A new thread has drawn nothing yet, so its picture is the reference. The join has to come
    // before the return, because the thread writes to a local variable and reads the label by
    // reference.
    auto freshPicture = [&](Label& label) {
        std::shared_ptr<gfx::Image> drawn;
        std::thread([&] { drawn = picture(label); }).join();
        return drawn;
    };
    const std::string longText = "Tuesday 14 May 2019, a walk by the river";
    auto lengthen = [&](Label& l) { l.setText(longText); };
    // One setting to test. The optional before step prepares the label ahead of its first drawing,
    // for settings that show no effect on a short text.
    struct Change {
        std::string name;
        std::function<void(Label&)> before, change;
    };
    const std::vector<Change> changes = {
        {"text", nullptr, [](Label& l) { l.setText("15 May 2019"); }},
        {"font", nullptr, [](Label& l) { l.setFont(gfx::Font::boldSystemFont(9)); }},
        {"colour", nullptr, [](Label& l) { l.setTextColor(gfx::Color(0.8, 0.1, 0.1, 1)); }},
        {"alignment", nullptr, [](Label& l) { l.setTextAlignment(gfx::TextAlignment::right); }},
        {"width", lengthen,
         [](Label& l) {
             l.setFrame({0, 0, 70, 30});
         }},
        {"lines", lengthen, [](Label& l) { l.setNumberOfLines(2); }},
        {"line break", lengthen, [](Label& l) { l.setLineBreakMode(gfx::LineBreakMode::truncateMiddle); }},
        {"shrinking", lengthen,
         [](Label& l) {
             l.adjustsFontSizeToFitWidth = true;
             l.minimumScaleFactor = 0.5;
         }},
    };
    for (const auto& [name, before, change] : changes) {
        Label label;
        label.setFrame({0, 0, 90, 30});
        label.setFont(gfx::Font::systemFont(9));
        label.setText("14 May 2019");
        if (before) before(label);
        // The order matters: this first drawing gives the thread a layout for the old setting,
        // which the drawing after the change must not use again.
        auto unchanged = picture(label);
        change(label);
        auto shown = picture(label);
        // With a tolerance of 0, the label's picture must equal the fresh thread's exactly.
        EXPECT_EQ(gfx::ImageComparison::compare(*shown, *freshPicture(label), 0).largestDifference, 0)
            << name;
        // Guards the check above: a change that altered no pixel would pass it even if a stale
        // layout were drawn.
        EXPECT_GT(gfx::ImageComparison::compare(*shown, *unchanged, 0).differingPixels, 0) << name;
    }
}

// Keeps the order of the delegate calls as text. Scroll events are merely counted, since their
// number depends on how many moves and frames occur.
struct ScrollLog : ScrollViewDelegate {
    std::vector<std::string> calls;
    int scrolls = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        calls.push_back("didEndScrollingAnimation");
    }
};

// A page is 300 wide. The drag covers 100, less than half a page, so the move to 300 comes from
// the speed of the drag and not from the nearest page.
TEST_F(ControlsTest, ScrollViewFollowsTheFingerAndSettlesOnAPage) {
    auto scroll = ScrollView::create({0, 0, 300, 400});
    scroll->setContentSize({900, 400});
    scroll->setPagingEnabled(true);
    auto log = std::make_shared<ScrollLog>();
    scroll->delegate = log;
    window->addSubview(scroll);
    auto t = driver.touchDown({250, 200});
    for (int i = 1; i <= 10; ++i) driver.touchMove(t, {250 - 10.0 * i, 200});
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(100, 0));
    driver.touchUp(t, 0);
    advance(0.5);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(300, 0));  // flicked on to the next page
    EXPECT_EQ(log->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate",
                                                    "didEndDecelerating"}));
    // Ten moves alone give at most ten events here, so more than ten shows that the settling
    // reports its scrolling too.
    EXPECT_GT(log->scrolls, 10);

    // Past the start edge the content follows at half speed and springs back.
    log->calls.clear();
    scroll->setContentOffset({0, 0});
    t = driver.touchDown({50, 200});
    driver.touchMove(t, {70, 200});
    // The finger is now 60 to the right of where it went down, and at half speed the offset is
    // -30.
    driver.touchMove(t, {110, 200}, 0.5);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(-30, 0));
    driver.touchUp(t, 0.2);
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, 0));

    log->calls.clear();
    // An animated jump announces its end with its own call and without dragging or decelerating
    // calls.
    scroll->setContentOffset({600, 0}, true);
    advance(0.3);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(600, 0));
    EXPECT_EQ(log->calls, std::vector<std::string>{"didEndScrollingAnimation"});
}

// A drag mainly along a direction the content cannot scroll in goes to the recognizers around the scroll
// view.
TEST_F(ControlsTest, ScrollViewLeavesDragsItCannotScrollToItsSuperview) {
    // The outer pan sits on the superview, so a drag that the list declines can reach it.
    auto host = View::create({0, 0, 390, 844});
    auto outerPan = std::make_shared<PanGestureRecognizer>();
    host->addGestureRecognizer(outerPan);
    window->addSubview(host);
    auto list = ScrollView::create({0, 0, 390, 844});
    list->setContentSize({390, 3000});
    host->addSubview(list);
    // The drags start at (200, 400). The third goes 60 sideways and 10 up, so it is mainly
    // horizontal: the list must not take even the small vertical part.
    struct Case {
        gfx::Point to;
        bool listScrolls;
    };
    for (auto [to, listScrolls] :
         {Case{{100, 400}, false}, Case{{200, 250}, true}, Case{{260, 390}, false}}) {
        SCOPED_TRACE(to.x);
        list->setContentOffset({0, 0});
        auto t = driver.touchDown({200, 400});
        for (int i = 1; i <= 10; ++i)
            driver.touchMove(t, {200 + (to.x - 200) * i / 10, 400 + (to.y - 400) * i / 10});
        EXPECT_EQ(list->isDragging(), listScrolls);
        // Exactly one of the two may own the drag: the pan is in its Changed state when the list
        // is not dragging.
        EXPECT_EQ(outerPan->state() == GestureState::Changed, !listScrolls);
        driver.touchUp(t, 0);
        advance(1);
        EXPECT_EQ(list->contentOffset().y > 0, listScrolls);
    }
    // Content as wide as the list: a sideways drag no longer belongs to the outer pan.
    list->setContentSize({1200, 3000});
    // The content is now 1200 wide, so a drag of 100 to the left scrolls the list to x 100.
    auto t = driver.touchDown({200, 400});
    for (int i = 1; i <= 10; ++i) driver.touchMove(t, {200 - 10.0 * i, 400});
    EXPECT_TRUE(list->isDragging());
    EXPECT_EQ(list->contentOffset(), gfx::Point(100, 0));
    driver.touchUp(t, 0);
}

// Flashed indicators stand for the visible part of the content, follow the offset, hold, then fade out and
// go.
TEST_F(ControlsTest, ScrollViewFlashesItsIndicatorsAndTheyFadeOut) {
    auto list = ScrollView::create({0, 0, 100, 200});
    // Keeps safe area insets out of the offsets and track lengths computed below.
    list->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
    window->addSubview(list);
    list->addSubview(View::create({0, 0, 100, 800}));
    auto vertical = [&] { return shownScrollIndicator(*list, true); };
    auto horizontal = [&] { return shownScrollIndicator(*list, false); };
    struct Case {
        gfx::Size content;
        bool shows, vertical, horizontal;
    };
    // In a list of 100 by 200, an indicator is due along a direction in which the content exceeds
    // the view, and then only if indicators are turned on.
    const Case cases[] = {
        {{100, 800}, true, true, false},
        {{400, 800}, true, true, true},
        {{100, 200}, true, false, false},   // nothing to scroll to
        {{100, 800}, false, false, false},  // indicators turned off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.content.width << "x" << c.content.height << (c.shows ? "" : " off"));
        list->setContentOffset({0, 0});
        list->setContentSize(c.content);
        list->showsVerticalScrollIndicator = list->showsHorizontalScrollIndicator = c.shows;
        flashScrollIndicators(*list);
        EXPECT_EQ(vertical() != nullptr, c.vertical);
        EXPECT_EQ(horizontal() != nullptr, c.horizontal);
        // Long enough for hold and fade to pass, so the next case starts without leftover
        // indicators.
        advance(2);
        EXPECT_FALSE(vertical());
        EXPECT_FALSE(horizontal());
    }

    list->showsVerticalScrollIndicator = list->showsHorizontalScrollIndicator = true;
    list->setContentSize({100, 800});
    flashScrollIndicators(*list);
    auto bar = vertical();
    ASSERT_TRUE(bar);
    EXPECT_EQ(list->subviews().back(), bar);  // over the content
    // A quarter of the content is in view: a quarter of the track, at its top, by the right edge.
    const double margin = ScrollIndicator::kMargin, thickness = ScrollIndicator::kThickness;
    // The track is the view's height less a margin at both ends, and 200 of 800 points are in
    // view, which gives a quarter of it.
    EXPECT_EQ(bar->frame(), (gfx::Rect{100 - margin - thickness, margin, thickness, (200 - 2 * margin) / 4}));
    // The greatest offset is 800 - 200 = 600. The bar's frame is in content coordinates, so it has
    // to move with the offset to stay at the visible bottom edge.
    list->setContentOffset({0, 600});  // at the end
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), 600 + 200 - margin);
    // Shown fully while it holds, then fading; gone once faded.
    advance(ScrollIndicator::kHold - 0.05);
    EXPECT_EQ(bar->layer()->presentation().opacity, 1);
    // The missing 0.05 completes the hold, and half the fade follows, so the opacity must lie
    // strictly between 0 and 1.
    advance(0.05 + ScrollIndicator::kFadeDuration / 2);
    EXPECT_GT(bar->layer()->presentation().opacity, 0);
    EXPECT_LT(bar->layer()->presentation().opacity, 1);
    // A second flash while the first fades keeps the bar and starts over.
    flashScrollIndicators(*list);
    EXPECT_EQ(vertical(), bar);
    // The first fade had half its time left, so a bar still on that schedule would be gone by now;
    // its presence shows that the hold began again.
    advance(ScrollIndicator::kFadeDuration);
    EXPECT_EQ(vertical(), bar);
    advance(ScrollIndicator::kHold + ScrollIndicator::kFadeDuration);
    EXPECT_FALSE(vertical());
    EXPECT_FALSE(bar->superview());
}

// Adds the scroll-to-top question and its confirmation to the same log, so their order can be
// checked. The allow flag is the answer the test wants given.
struct TopLog : ScrollLog {
    bool allow = true;
    bool scrollViewShouldScrollToTop(ScrollView&) override {
        calls.push_back("shouldScrollToTop");
        return allow;
    }
    void scrollViewDidScrollToTop(ScrollView&) override { calls.push_back("didScrollToTop"); }
};

TEST_F(ControlsTest, StatusBarTapScrollsTheOnlyEligibleScrollViewToTheTop) {
    auto scroll = ScrollView::create({0, 0, 390, 700});
    scroll->setContentSize({390, 3000});
    scroll->setContentInset({64, 0, 0, 0});
    scroll->setContentOffset({0, 900});
    auto log = std::make_shared<TopLog>();
    scroll->delegate = log;
    window->addSubview(scroll);

    log->allow = false;
    // The delegate is asked and refuses, so the tap reports that nothing was scrolled.
    EXPECT_FALSE(driver.tapStatusBar());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, 900));
    EXPECT_EQ(log->calls, std::vector<std::string>{"shouldScrollToTop"});

    // Agreed: it glides to the top of the inset, and hears of it once there.
    log->allow = true;
    log->calls.clear();
    EXPECT_TRUE(driver.tapStatusBar());
    // Stops in the middle of the glide: the offset lies strictly between 900 and the top at -64,
    // and the delegate has not yet heard of the arrival.
    stepFrames(6);
    EXPECT_GT(scroll->contentOffset().y, -64);
    EXPECT_LT(scroll->contentOffset().y, 900);
    EXPECT_EQ(log->calls, std::vector<std::string>{"shouldScrollToTop"});
    advance(0.3);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, -64));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"shouldScrollToTop", "didScrollToTop"}));

    // With two candidates on screen neither moves; hidden ones and those that opt out do not count.
    auto other = ScrollView::create({0, 700, 390, 144});
    other->setContentSize({390, 1000});
    window->addSubview(other);
    scroll->setContentOffset({0, 500});
    log->calls.clear();
    // Two eligible scroll views make the target ambiguous, so the tap is declined before the
    // delegate is even asked.
    EXPECT_FALSE(driver.tapStatusBar());
    EXPECT_TRUE(log->calls.empty());
    other->setHidden(true);
    EXPECT_TRUE(driver.tapStatusBar());
    other->setHidden(false);
    other->scrollsToTop = false;
    // Opting out works like hiding: one candidate remains and the tap succeeds. Once the first
    // view opts out too, there is no target left.
    EXPECT_TRUE(driver.tapStatusBar());
    scroll->scrollsToTop = false;
    EXPECT_FALSE(driver.tapStatusBar());
}

// Scroll views that show nothing, or that the status bar could not move, leave the tap to the one that can
// (as a collapsed suggestions list over a scrolled feed).
TEST_F(ControlsTest, StatusBarTapIgnoresScrollViewsThatAreNotOnScreenOrScrollSideways) {
    // The feed is the one candidate that the extra views in the cases either leave alone or
    // compete with. The clip shows window rows 100 to 150 of its content.
    auto feed = ScrollView::create({0, 0, 390, 844});
    feed->setContentSize({390, 5000});
    window->addSubview(feed);
    auto clip = View::create({0, 100, 390, 50});
    clip->setClipsToBounds(true);
    window->addSubview(clip);
    // A case adds one more scroll view; counts says whether it is a second candidate, in which
    // case the tap moves neither.
    struct Case {
        const char* name;
        std::shared_ptr<View> parent;
        gfx::Rect frame;
        gfx::Size content;
        bool counts;
    };
    // The strip's content is as high as its frame, so it cannot move vertically. In the 50-point
    // clip, a view starting at 60 is hidden completely, whereas one starting at 30 shows 20 points
    // and therefore counts.
    for (const Case& c : {Case{"a collapsed list", window, {12, 110, 322, 0}, {322, 400}, false},
                          Case{"a sideways strip", window, {0, 120, 390, 60}, {2000, 60}, false},
                          Case{"left of the window", window, {-390, 0, 390, 844}, {390, 3000}, false},
                          Case{"below the window", window, {0, 844, 390, 300}, {390, 3000}, false},
                          Case{"clipped away by its parent", clip, {0, 60, 390, 200}, {390, 3000}, false},
                          Case{"partly shown by its parent", clip, {0, 30, 390, 200}, {390, 3000}, true},
                          Case{"a second list on screen", window, {0, 600, 390, 200}, {390, 3000}, true}}) {
        SCOPED_TRACE(c.name);
        auto extra = ScrollView::create(c.frame);
        extra->setContentSize(c.content);
        c.parent->addSubview(extra);
        feed->setContentOffset({0, 2000});
        EXPECT_EQ(driver.tapStatusBar(), !c.counts);
        advance(1);
        EXPECT_EQ(feed->contentOffset().y, c.counts ? 2000 : 0);
        // Removed so that the next case again starts with the feed as sole candidate.
        extra->removeFromSuperview();
    }
}

TEST_F(ControlsTest, BlurCanBeScrubbedAwayAndBroughtBack) {
    auto blur = VisualEffectView::create(BlurEffect{BlurEffectStyle::Light});
    EXPECT_EQ(blur->effectAmount(), 1);
    auto animator =
        PropertyAnimator::create(0.5, AnimationCurve::EaseInOut, [&] { blur->setEffect(std::nullopt); });
    // Ease-in-out is symmetric, so half the time corresponds to half the effect. The effect
    // property already holds the final value, none, while the amount on show is still halfway.
    animator->setFractionComplete(0.5);
    EXPECT_NEAR(blur->effectAmount(), 0.5, 1e-9);
    EXPECT_EQ(blur->effect(), std::nullopt);
    // Reversed from the middle, half of the 0.5 s remains to run back, so 0.25 s restores the full
    // amount.
    animator->setReversed(true);
    animator->startAnimation();
    advance(0.25);
    EXPECT_EQ(blur->effectAmount(), 1);
    EXPECT_EQ(blur->effect(), (BlurEffect{BlurEffectStyle::Light}));  // back as it was
    View::animate(0.2, [&] { blur->setEffect(std::nullopt); });
    advance(0.2);
    EXPECT_EQ(blur->effectAmount(), 0);
}

}  // namespace
