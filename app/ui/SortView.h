// The sort picker: a small overlay of five buttons, one per order ("stacks", "time", "kind", "name",
// "place"). A long press on its host shows it; choosing a button marks it, tells the delegate the order's
// name and fades the picker away. "time" is the default: it stands for an unknown name and for no choice.
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "views/Button.h"
#include "views/View.h"

namespace views {
class GestureRecognizer;
}

namespace murvel {

class SortViewDelegate {
public:
    virtual ~SortViewDelegate() = default;
    virtual void setSortOrder(const std::string& order) = 0;
};

class SortView : public views::View {
public:
    static constexpr const char* DefaultOrder = "time";

    explicit SortView(const gfx::Rect& frame = {});
    // Made with its five buttons, set up as the storyboard would.
    static std::shared_ptr<SortView> create(const gfx::Rect& frame = {});
    void awakeFromNib();

    std::weak_ptr<SortViewDelegate> delegate;

    std::string sortOrder() const;
    // Selects the order's button (any other name: the time button); the delegate is not told.
    void setSortOrder(const std::string& order);
    void sort(views::Button& button);
    void handleSortPress(views::GestureRecognizer& recognizer);
    void hideView();
    void setupButtons();

    const std::shared_ptr<views::Button>& selectedButton() const { return selectedButton_; }
    const std::shared_ptr<views::Button>& stacksButton() const { return buttons_[0]; }
    const std::shared_ptr<views::Button>& timeButton() const { return buttons_[1]; }
    const std::shared_ptr<views::Button>& kindButton() const { return buttons_[2]; }
    const std::shared_ptr<views::Button>& nameButton() const { return buttons_[3]; }
    const std::shared_ptr<views::Button>& placeButton() const { return buttons_[4]; }

    void layoutSubviews() override;

private:
    static void setupButton(views::Button& button, const views::Button* selected);

    std::array<std::shared_ptr<views::Button>, 5> buttons_;
    std::shared_ptr<views::Button> selectedButton_;
};

}  // namespace murvel
