/*
 * Draws a cross from two rotated bars and, when pressed, closes the reveal container unless a
 * controller holds the close back. The press looks for such a controller up the responder chain,
 * then in the nearest navigation controller's top screen. The close itself is a closure, run at
 * once when nothing objects or handed to the objecting controller to run later.
 */
#include "shell/RightRevealButton.h"

#include <numbers>

#include "base/SharedSelf.h"
#include "shell/AnimatedBurgerButton.h"
#include "views/Application.h"
#include "views/NavigationController.h"
#include "views/ViewController.h"

namespace murvel {

namespace {

// The nearest controller along the responder chain from `start` that may hold an action back.
PreventingController* preventingControllerFrom(views::Responder* start) {
    // The search includes `start` itself, so a top screen passed in can be the one that answers.
    for (views::Responder* r = start; r; r = r->nextResponder()) {
        if (auto* p = dynamic_cast<PreventingController*>(r)) return p;
    }
    return nullptr;
}

}  // namespace

void RightRevealButton::setupButton() {
    setBackgroundColor(gfx::Color::clear());
    addTarget([](views::Control& c) { static_cast<RightRevealButton&>(c).buttonPressed(); },
              views::ControlEvent::TouchUpInside);
    gfx::Point o = AnimatedBurgerButton::barOrigin(bounds().size);
    constexpr double quarter = std::numbers::pi / 4;
    const std::pair<double, gfx::AffineTransform> bars[] = {
        {o.y - 9.5, gfx::AffineTransform::makeRotation(-quarter).translated(-5, 0.5).scaled(0.6, 1.2)},
        {o.y + 7, gfx::AffineTransform::makeRotation(quarter).translated(-5, -0.5).scaled(0.6, 1.2)},
    };
    for (const auto& [y, transform] : bars) {
        auto bar = AnimatedBurgerButton::makeBar({o.x, y}, gfx::Color::white());
        bar->setTransform(transform);
        addSubview(bar);
    }
    // Turns the whole button by 180 degrees, bars included, after they have been placed in its
    // unturned coordinates.
    setTransform(gfx::AffineTransform::makeRotation(std::numbers::pi));
}

void RightRevealButton::buttonPressed() {
    PreventingController* preventing = preventingControllerFrom(this);
    if (!preventing) {
        // A navigation controller along the chain: ask its top screen instead.
        for (views::Responder* r = this; r; r = r->nextResponder()) {
            if (auto* nav = dynamic_cast<views::NavigationController*>(r)) {
                if (auto top = nav->topViewController()) preventing = preventingControllerFrom(top.get());
                break;
            }
        }
    }
    // The completion may be kept until long after the press, for instance while a question is
    // open. A weak reference lets the button go meanwhile, and the close then does nothing.
    auto weak = base::weakSelf(this);
    auto close = [weak] {
        if (auto self = weak.lock())
            views::Application::shared().sendAction("revealToggle:", nullptr, self.get());
    };
    if (!preventing || !preventing->doesControllerPreventAction(this, close)) close();
}

std::shared_ptr<views::View> RightRevealButton::hitTest(gfx::Point point, const views::Event* event) {
    // Answers with the button itself, so that the bars lying on it as subviews don't become the
    // target of the touch.
    if (isUserInteractionEnabled() && !isHidden() && alpha() >= 0.01 && pointInside(point, event))
        return shared_from_this();
    return views::Button::hitTest(point, event);
}

}  // namespace murvel
