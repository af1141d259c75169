// Helpers of the two layer-drawn menus (the bottom menu bar and the sub-menu).
#pragma once

#include <functional>
#include <memory>

#include "views/Button.h"
#include "views/Transaction.h"

namespace murvel::menus {

constexpr int TagBase = 1000;

// Layer changes that jump instead of animating.
template <class F>
void quietly(F&& changes) {
    views::Transaction::begin();
    views::Transaction::setDisableActions(true);
    changes();
    views::Transaction::commit();
}

// A transparent item button tagged TagBase + index, whose touches call the owner's handlers with the index:
// down and drag enter, cancel and drag exit, and up inside.
template <class Owner>
std::shared_ptr<views::Button> itemButton(const std::shared_ptr<Owner>& owner, int index,
                                          void (Owner::*down)(long), void (Owner::*cancel)(long),
                                          void (Owner::*up)(long)) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setTag(TagBase + index);
    std::weak_ptr<Owner> weak = owner;
    auto forward = [weak](void (Owner::*handler)(long)) {
        return [weak, handler](views::Control& sender) {
            if (auto me = weak.lock()) (me.get()->*handler)(sender.tag() % TagBase);
        };
    };
    button->addTarget(forward(down), views::ControlEvent::TouchDown | views::ControlEvent::TouchDragEnter);
    button->addTarget(forward(cancel), views::ControlEvent::TouchCancel | views::ControlEvent::TouchDragExit);
    button->addTarget(forward(up), views::ControlEvent::TouchUpInside);
    return button;
}

}  // namespace murvel::menus
