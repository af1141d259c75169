/*
 * Checks controls that hold a value: switch, segments, pages, slider, progress bar, activity
 * indicator and picker wheel. Touches go through the driver at window points, and the tests
 * separate them from changes made in code, which move the value but are not reported to targets or
 * to the picker's delegate. Out-of-range values are clamped or leave nothing selected. For
 * animated controls the value changes at once while the shown position catches up over the
 * following frames, so tests step a few frames, look midway, then advance past the end.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "ViewsFixture.h"
#include "views/ActivityIndicator.h"
#include "views/Layer.h"
#include "views/PageControl.h"
#include "views/PickerView.h"
#include "views/ProgressView.h"
#include "views/Renderer.h"
#include "views/SegmentedControl.h"
#include "views/Slider.h"
#include "views/Switch.h"
#include "views/ViewController.h"
#include "views/Window.h"

using namespace views;

namespace {

class ValueControlsTest : public views::test::ViewsTest {
protected:
    // Counts the ValueChanged events of a control.
    int* countChanges(Control& control) {
        // Shared by the event closure and `counters`, so the returned plain pointer stays valid
        // for the whole test, even after the control is gone.
        auto count = std::make_shared<int>(0);
        counters.push_back(count);
        control.addTarget([count](Control&) { ++*count; }, ControlEvent::ValueChanged);
        return count.get();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    TestDriver driver{window};
    std::vector<std::shared_ptr<int>> counters;
};

TEST_F(ValueControlsTest, SwitchSegmentsAndPagesChangeOnTouchesOnly) {
    auto toggle = Switch::create();
    toggle->setFrame({10, 10, 51, 31});
    window->addSubview(toggle);
    int* flips = countChanges(*toggle);
    // Turned on from code: no event, and the tap below therefore switches it off.
    toggle->setOn(true);
    EXPECT_EQ(*flips, 0);
    driver.tap({30, 25});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(*flips, 1);

    auto segments = SegmentedControl::create({"IMAP", "POP3"});
    segments->setFrame({10, 100, 200, 30});
    window->addSubview(segments);
    int* picks = countChanges(*segments);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::noSegment);
    segments->setSelectedSegmentIndex(0);
    // Two segments share 200 points from x 10, so the second spans 110 to 210 and this is its
    // middle.
    driver.tap({160, 115});
    driver.tap({160, 115});  // already selected: no new event
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(*picks, 1);
    segments->setEnabled(false, 0);
    // On the first segment, which was just disabled, so the selection stays at 1.
    driver.tap({20, 115});
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    segments->insertSegment("Exchange", 0);
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);  // the selection follows its segment
    // Removing the selected segment clears the selection instead of passing it to a neighbour.
    segments->removeSegment(2);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::noSegment);
    // Beyond the two segments left, so nothing is selected.
    segments->setSelectedSegmentIndex(7);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::noSegment);

    auto pages = PageControl::create({0, 200, 390, 26});
    pages->setNumberOfPages(3);
    window->addSubview(pages);
    int* turns = countChanges(*pages);
    // Taps to the right of the middle turn forward and those to the left turn back: 0, 1, 2, still
    // 2, then 1. That makes three turns, as the tap on the last page sends no event.
    driver.tap({300, 210});
    driver.tap({300, 210});
    driver.tap({300, 210});  // no page after the last
    EXPECT_EQ(pages->currentPage(), 2);
    driver.tap({20, 210});
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(*turns, 3);
    // Page 1 no longer exists, so the current page falls back to the last one left.
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
    pages->setCurrentPage(-4);
    EXPECT_EQ(pages->currentPage(), 0);
}

TEST_F(ValueControlsTest, SliderFollowsTheThumbWithinItsRange) {
    auto slider = Slider::create({0, 300, 228, 34});  // a 200-point run for the thumb's centre
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    window->addSubview(slider);
    // No value has been set yet; it is kept inside the new range and so starts at the minimum.
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(50);
    EXPECT_EQ(slider->value(), 20);
    slider->setValue(15);
    // The centre runs from 14 to 214, 20 points for each unit, so 15 lies at 14 + 100.
    EXPECT_DOUBLE_EQ(slider->thumbCenter().x, 114);
    int* changes = countChanges(*slider);
    auto t = driver.touchDown({118, 317});  // on the thumb, 4 points right of its centre
    // The grip's 4 points are kept: the centre goes to 134, and 120 of 200 points give 16. Jumping
    // to the finger would give 16.2.
    driver.touchMove(t, {138, 317});
    EXPECT_DOUBLE_EQ(slider->value(), 16);
    driver.touchMove(t, {500, 317});
    driver.touchUp(t);
    EXPECT_EQ(slider->value(), 20);
    // One event for each of the two moves; the lift adds none.
    EXPECT_EQ(*changes, 2);
    // Not continuous: one event at the lift, none when the value did not move.
    slider->isContinuous = false;
    // The thumb stands at 214, far from this touch, so it comes to the finger with no grip offset
    // to keep. The finger at 114 then means 15.
    t = driver.touchDown({14, 317});
    driver.touchMove(t, {64, 317});
    driver.touchMove(t, {114, 317});
    driver.touchUp(t);
    EXPECT_DOUBLE_EQ(slider->value(), 15);
    EXPECT_EQ(*changes, 3);
    // The thumb is already centred at 114, so the value stays at 15 and no event is sent.
    driver.tap({114, 317});
    EXPECT_EQ(*changes, 3);
}

TEST_F(ValueControlsTest, ProgressAndActivityIndicator) {
    auto progress = ProgressView::create({0, 0, 100, 4});
    for (auto [in, out] :
         std::vector<std::pair<double, double>>{{0.25, 0.25}, {-1, 0}, {3, 1}, {std::nan(""), 0}}) {
        progress->setProgress(in);
        EXPECT_EQ(progress->progress(), out) << in;
    }

    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::Large);
    EXPECT_EQ(spinner->frame().size, gfx::Size(37, 37));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    advance(0.25);
    // The entry b holds the sine of the angle, which is 1 at 90 degrees; a quarter turn in a
    // quarter second means one turn per second.
    EXPECT_NEAR(spinner->layer()->presentation().transform.toAffine().b, 1, 1e-9);  // a quarter turn
    // Ten more turns show that the spin repeats until it is stopped.
    advance(10);
    EXPECT_TRUE(spinner->layer()->animationForKey(ActivityIndicator::spinKey));
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->layer()->animationForKey(ActivityIndicator::spinKey));
    // Applies at once to an indicator that is already stopped.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
}

// Feeds the picker a fixed wheel of 12 months and a wheel of years whose length tests can change,
// and logs each reported selection as "component:row".
struct Months : PickerViewDataSource, PickerViewDelegate {
    std::vector<std::string> selections;
    // A new count reaches the picker when the test reloads it.
    int years = 30;
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int component) override { return component == 0 ? 12 : years; }
    std::string titleForRow(PickerView&, int row, int component) override {
        return component == 0 ? "M" + std::to_string(row + 1) : std::to_string(2000 + row);
    }
    double rowHeightForComponent(PickerView&, int) override { return 40; }
    // The 0 leaves the years wheel the rest of the width: 200 of 300 points beside the 100 of the
    // months.
    double widthForComponent(PickerView&, int component) override { return component == 0 ? 100 : 0; }
    void didSelectRow(PickerView&, int row, int component) override {
        selections.push_back(std::to_string(component) + ":" + std::to_string(row));
    }
};

TEST_F(ValueControlsTest, SwitchThumbSlidesToItsNewEnd) {
    auto toggle = Switch::create({10, 10, 51, 31});
    window->addSubview(toggle);
    driver.tap({30, 25});
    EXPECT_TRUE(toggle->isOn());  // the value changes at once, the thumb follows
    stepFrames(5);
    double mid = toggle->thumbPosition();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
    // Flipped back mid-slide, it turns round from where it is.
    toggle->setOn(false, views::Animated);
    // A slide restarted from the far end would show a position above `mid` after this one frame.
    stepFrames(1);
    EXPECT_LT(toggle->thumbPosition(), mid);
    EXPECT_GT(toggle->thumbPosition(), 0);
    advance(Switch::slideDuration);
    EXPECT_EQ(toggle->thumbPosition(), 0);
    // Without animation the thumb is at its end at once, with no frame in between.
    toggle->setOn(true);
    EXPECT_EQ(toggle->thumbPosition(), 1);

    // The track's colour follows the thumb from green to grey.
    auto track = [&] { return Renderer::snapshot(*toggle)->pixelAt(5, 15); };
    // The sampled point lies near the left end at mid height, where the track shows while the
    // thumb rests on the right.
    EXPECT_NEAR(track().red, toggle->onTintColor.red, 0.005);
    toggle->setOn(false, views::Animated);
    stepFrames(4);
    // A few frames in, the colour has left the green but not yet reached the grey, so it blends
    // with the slide rather than switching at one end.
    EXPECT_GT(track().red, toggle->onTintColor.red + 0.01);
    EXPECT_LT(track().red, 0.89);
}

TEST_F(ValueControlsTest, PickerWheelSettlesOnItsRow) {
    auto picker = PickerView::create({0, 400, 300, 200});
    auto months = std::make_shared<Months>();
    picker->dataSource = months;
    picker->delegate = months;
    window->addSubview(picker);
    picker->reloadAllComponents();

    // Let go 2.25 rows on: the row is chosen at once, the wheel settles onto it.
    auto t = driver.touchDown({200, 500});
    // Rows are 40 points high, so the 90 points from 500 up to 410 turn the wheel by 2.25 rows.
    driver.touchMove(t, {200, 450});
    driver.touchMove(t, {200, 410});
    driver.touchUp(t, 0);
    // The nearest row is chosen at the lift, while the wheel still shows the fraction it was left
    // at.
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    EXPECT_DOUBLE_EQ(picker->displayedRowInComponent(1), 2.25);
    stepFrames(5);
    EXPECT_GT(picker->displayedRowInComponent(1), 2);
    EXPECT_LT(picker->displayedRowInComponent(1), 2.25);
    advance(PickerView::settleDuration);
    EXPECT_EQ(picker->displayedRowInComponent(1), 2);

    // Turned from code with animation it travels; without, it jumps.
    picker->selectRow(8, 1, true);
    EXPECT_EQ(picker->selectedRowInComponent(1), 8);
    EXPECT_EQ(picker->displayedRowInComponent(1), 2);
    stepFrames(5);
    EXPECT_GT(picker->displayedRowInComponent(1), 2);
    EXPECT_LT(picker->displayedRowInComponent(1), 8);
    // Sent while the wheel is still travelling to 8: it drops that travel, and the second that
    // follows shows it does not resume.
    picker->selectRow(4, 1);
    EXPECT_EQ(picker->displayedRowInComponent(1), 4);
    advance(1);
    EXPECT_EQ(picker->displayedRowInComponent(1), 4);
    // Just the drag is reported; both selectRow calls stay silent.
    EXPECT_EQ(months->selections, std::vector<std::string>{"1:2"});
}

TEST_F(ValueControlsTest, PickerSelectsRowsPerComponent) {
    auto picker = PickerView::create({0, 400, 300, 200});  // middle band at y 500 in the window
    auto months = std::make_shared<Months>();
    picker->dataSource = months;
    picker->delegate = months;
    window->addSubview(picker);
    picker->reloadAllComponents();
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->rectForComponent(1), gfx::Rect(100, 0, 200, 200));
    picker->selectRow(5, 1);
    // There are 12 months, so the last row is 11.
    picker->selectRow(40, 0);  // clamped
    EXPECT_EQ(picker->selectedRowInComponent(0), 11);
    EXPECT_EQ(picker->selectedRowInComponent(1), 5);
    EXPECT_TRUE(months->selections.empty());

    // Dragging the years wheel up by two and a bit rows turns it on by two.
    auto t = driver.touchDown({200, 500});
    // 85 points at 40 a row are 2.125 rows, so the wheel goes from 5 to 7.
    driver.touchMove(t, {200, 450});
    driver.touchMove(t, {200, 415});
    driver.touchUp(t);
    EXPECT_EQ(picker->selectedRowInComponent(1), 7);
    // A tap one row above the band turns the months wheel back by one.
    driver.tap({50, 460});
    // The tap was 40 points, one row, above the band at 500.
    EXPECT_EQ(picker->selectedRowInComponent(0), 10);
    EXPECT_EQ(months->selections, (std::vector<std::string>{"1:7", "0:10"}));

    months->years = 3;
    // Row 7 is gone with three years left, so the selection moves to the last row, 2.
    picker->reloadComponent(1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    months->years = 0;
    picker->reloadAllComponents();
    // -1 stands for no row, both in an empty component and in one that does not exist.
    EXPECT_EQ(picker->selectedRowInComponent(1), -1);
    EXPECT_EQ(picker->selectedRowInComponent(5), -1);
}

}  // namespace
