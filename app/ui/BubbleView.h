// A person bubble: the person's picture and name in a pill (or circle) with a thin black border, and a button
// that the owner wires to its own action.
//
// Its elements are the subviews it was built with: the first is the image view, the second the title label
// and a third, when present, the button. The bubble holds them weakly (they belong to its subview list).
#pragma once

#include <memory>

#include "model/Dent.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

class BubbleView : public views::View {
public:
    using View::View;

    DentPtr person;
    std::weak_ptr<views::Label> titleView;
    std::weak_ptr<views::Control> button;
    std::weak_ptr<views::ImageView> imageView;

    // Takes the elements from the subviews (see above); elements of another kind stay unset.
    void takeElementsFromSubviews();
    // Takes the elements, clips to the bounds and draws the border.
    void awakeFromNib();
    // Corner radius: half the smaller side, minus 0.5.
    void layoutSubviews() override;

    // Shows the person's display name and picture, and sends touch-up-inside of the button to `action`. A
    // later call replaces the action given before (it is not sent twice).
    void setPerson(DentPtr person, views::Control::Action action);

private:
    int actionId_ = 0;
};

}  // namespace murvel
