// A white cross (the burger's open shape turned half a turn) that closes the enclosing reveal container by
// sending "revealToggle:" up the responder chain. The screen it sits on may hold the close back first (for
// example to confirm unsaved changes) by answering `doesControllerPreventAction` as a
// `PreventingController`; it then lets the close go ahead through the completion.
#pragma once

#include <functional>
#include <memory>

#include "views/Button.h"

namespace murvel {

class PreventingController {
public:
    virtual ~PreventingController() = default;
    // True to hold the action back; `completion` then runs later, once the action may go ahead.
    virtual bool doesControllerPreventAction(views::Responder* sender, std::function<void()> completion) = 0;
};

class RightRevealButton : public views::Button {
public:
    template <class T = RightRevealButton>
    static std::shared_ptr<T> create(const gfx::Rect& frame) {
        auto button = views::Button::createAs<T>();
        button->setFrame(frame);
        button->setupButton();
        return button;
    }

    void setupButton();
    void buttonPressed();
    std::shared_ptr<views::View> hitTest(gfx::Point point, const views::Event* event) override;
};

}  // namespace murvel
