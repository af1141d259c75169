// The sort picker: "time" stands for any unknown order; a long press shows it once, when it begins; a choice
// (the chosen one again included) tells the delegate and fades the picker away.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/SortView.h"
#include "views/LongPressGestureRecognizer.h"

namespace murvel::test {
namespace {

// Keeps every order it is told rather than the last one, so that silence and a repeated choice can
// both be seen.
class OrderRecorder : public SortViewDelegate {
public:
    void setSortOrder(const std::string& order) override { orders.push_back(order); }
    std::vector<std::string> orders;
};

class SortViewTest : public UiTest {};

TEST_F(SortViewTest, UnknownOrdersMeanTimeAndEveryChoiceIsToldAndHides) {
    auto picker = SortView::create({0, 0, 300, 44});
    auto owner = std::make_shared<OrderRecorder>();
    picker->delegate = owner;
    root->view()->addSubview(picker);
    EXPECT_EQ(picker->alpha(), 0);
    EXPECT_EQ(picker->sortOrder(), "time") << "no button chosen";

    picker->setSortOrder("place");
    EXPECT_EQ(picker->sortOrder(), "place");
    EXPECT_TRUE(picker->placeButton()->isSelected());
    // An unknown order has to move the selection to the time button and not leave "place" chosen.
    picker->setSortOrder("size");
    EXPECT_EQ(picker->sortOrder(), "time");
    EXPECT_TRUE(picker->timeButton()->isSelected());
    EXPECT_FALSE(picker->placeButton()->isSelected());
    EXPECT_TRUE(owner->orders.empty()) << "setting the order tells nobody";

    // The recognizer's states are set by hand, so the handler can be tried for each stage without
    // a real long press.
    auto press = std::make_shared<views::LongPressGestureRecognizer>(
        [&](views::GestureRecognizer& recognizer) { picker->handleSortPress(recognizer); });
    root->view()->addGestureRecognizer(press);
    press->setState(views::GestureState::Began);
    advance(0.3);
    EXPECT_EQ(picker->alpha(), 1);
    // The picker is hidden before the later states arrive. If Changed or Ended showed it again,
    // its alpha would be 1 after the wait.
    picker->hideView();
    press->setState(views::GestureState::Changed);
    press->setState(views::GestureState::Ended);
    advance(0.3);
    EXPECT_EQ(picker->alpha(), 0) << "only the beginning of the press shows it";

    // Set directly to skip the fade in; the choices that follow must bring it back to 0.
    picker->setAlpha(1);
    picker->sort(*picker->nameButton());
    // Choosing the selected name again must still reach the delegate, so two entries are expected.
    picker->sort(*picker->nameButton());
    EXPECT_EQ(owner->orders, (std::vector<std::string>{"name", "name"}));
    EXPECT_TRUE(picker->nameButton()->isSelected());
    EXPECT_FALSE(picker->timeButton()->isSelected());
    advance(0.3);
    EXPECT_EQ(picker->alpha(), 0);
}

}  // namespace
}  // namespace murvel::test
