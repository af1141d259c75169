// The three-bar menu button. A press sends "revealToggle:" up the responder chain, so the nearest enclosing
// reveal container toggles. The bars morph into a cross while the side menu is open and back when it closes,
// following "sideMenuAction"; at most one morph runs, and the button always ends in the shape asked for last.
// `BlueBurgerButton` is the same on light backgrounds.
#pragma once

#include <memory>

#include "base/NotificationCenter.h"
#include "views/Button.h"

namespace murvel {

class AnimatedBurgerButton : public views::Button {
public:
    static constexpr int TopBarTag = 1001;
    static constexpr int MiddleBarTag = 1002;
    static constexpr int BottomBarTag = 1003;

    // Makes the button with its bars (use this, not make_shared).
    template <class T = AnimatedBurgerButton>
    static std::shared_ptr<T> create(const gfx::Rect& frame) {
        auto button = views::Button::createAs<T>();
        button->setFrame(frame);
        button->setupButton();
        return button;
    }

    bool currentStateOpen = false;
    bool wantedStateOpen = false;
    bool inAnimation = false;

    virtual gfx::Color color() const { return gfx::Color::white(); }
    // One bar of the burger (and of the cross): 23 by 1.8 points with rounded ends, at `origin`.
    static std::shared_ptr<views::View> makeBar(gfx::Point origin, gfx::Color color);
    // Where the bars start inside a button of `size`: bx, and by, the middle bar's reference line.
    static gfx::Point barOrigin(gfx::Size size);
    void setupButton();
    void buttonPressed();
    void animateButton(bool open);
    std::shared_ptr<views::View> hitTest(gfx::Point point, const views::Event* event) override;

private:
    base::ObserverToken sideMenuObserver_;
};

class BlueBurgerButton : public AnimatedBurgerButton {
public:
    gfx::Color color() const override;
};

}  // namespace murvel
