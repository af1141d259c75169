/*
 * Draws the menu button from three tagged bar views and turns them into a cross and back. A press
 * only sends an action; the shape follows the "sideMenuAction" notification, which calls
 * animateButton(). The wanted state, the current state and the running flag together let requests
 * made during an animation take effect after it. setupButton() must have run first, since the
 * animation finds the bars by tag.
 */
#include "shell/AnimatedBurgerButton.h"

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Application.h"

namespace murvel {

namespace {

constexpr double BarWidth = 23;
constexpr double BarHeight = 1.8;
// An angle in radians, 45 degrees: the two outer bars turn by it in opposite directions to cross.
constexpr double QuarterTurn = 0.785398163375;

}  // namespace

// A 44 x 44 button gives (10, 22): 10.5 is cut to 10, and 13 + 9 is 22. The bars then start at y =
// 12.5, 21 and 29.
gfx::Point AnimatedBurgerButton::barOrigin(gfx::Size size) {
    // Both halves cut to whole points.
    return {static_cast<double>(static_cast<int>((size.width - BarWidth) / 2)),
            static_cast<double>(static_cast<int>((size.height - 18) / 2 + 9))};
}

std::shared_ptr<views::View> AnimatedBurgerButton::makeBar(gfx::Point origin, gfx::Color color) {
    auto bar = views::View::create({origin.x, origin.y, BarWidth, BarHeight});
    bar->setBackgroundColor(color);
    bar->layer()->setCornerRadius(1.5);
    bar->setClipsToBounds(true);
    return bar;
}

// Call it once, after the frame is set: the bars are placed from the bounds of that moment, and a
// second call would add another set.
void AnimatedBurgerButton::setupButton() {
    setBackgroundColor(gfx::Color::clear());
    addTarget([](views::Control& c) { static_cast<AnimatedBurgerButton&>(c).buttonPressed(); },
              views::ControlEvent::TouchUpInside);
    gfx::Point o = barOrigin(bounds().size);
    const std::pair<int, double> bars[] = {{TopBarTag, -9.5}, {MiddleBarTag, -1}, {BottomBarTag, 7}};
    for (auto [tag, dy] : bars) {
        // color() is virtual, so this has to run after construction for a subclass's colour to be
        // used.
        auto bar = makeBar({o.x, o.y + dy}, color());
        bar->setTag(tag);
        addSubview(bar);
    }
    currentStateOpen = wantedStateOpen = inAnimation = false;
    // The observer holds the button weakly, so the subscription doesn't keep it alive.
    auto weak = base::weakSelf(this);
    sideMenuObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        "sideMenuAction", nullptr, base::DispatchQueue::main(), [weak](const base::Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            const auto* action = n.userInfo.getString("action");
            if (!action) return;
            if (*action == "menuOpen") {
                self->animateButton(true);
            } else if (*action == "menuClose") {
                self->animateButton(false);
            }
        });
}

// The bars are left alone here; they change only once the menu announces that it opens or closes.
void AnimatedBurgerButton::buttonPressed() {
    views::Application::shared().sendAction("revealToggle:", nullptr, this);
}

void AnimatedBurgerButton::animateButton(bool open) {
    // Recorded before the early return, so that a request made during an animation isn't lost. If
    // a close arrives while the bars are opening, the end of that animation sees the difference
    // and starts the closing one; close followed by open needs nothing more.
    wantedStateOpen = open;
    if (inAnimation || open == currentStateOpen) return;
    inAnimation = true;
    auto top = viewWithTag(TopBarTag), middle = viewWithTag(MiddleBarTag), bottom = viewWithTag(BottomBarTag);
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.3,
        [=] {
            if (open) {
                // The transforms are set from scratch and not added to the present ones, so the
                // identity is enough to restore the burger.
                top->setTransform(
                    gfx::AffineTransform::makeRotation(-QuarterTurn).translated(-5, 0.5).scaled(0.6, 1.2));
                middle->setAlpha(0);
                bottom->setTransform(
                    gfx::AffineTransform::makeRotation(QuarterTurn).translated(-5, -0.5).scaled(0.6, 1.2));
            } else {
                top->setTransform(gfx::AffineTransform::identity());
                middle->setAlpha(1);
                bottom->setTransform(gfx::AffineTransform::identity());
            }
        },
        [weak, open](bool) {
            auto self = weak.lock();
            if (!self) return;
            // Must be cleared before the call below, which would otherwise return at once and
            // leave the wrong shape.
            self->inAnimation = false;
            self->currentStateOpen = open;
            if (self->wantedStateOpen != self->currentStateOpen) self->animateButton(self->wantedStateOpen);
        });
}

std::shared_ptr<views::View> AnimatedBurgerButton::hitTest(gfx::Point point, const views::Event* event) {
    // The whole button takes the touch, also where a bar lies.
    if (isUserInteractionEnabled() && !isHidden() && alpha() >= 0.01 && pointInside(point, event))
        return shared_from_this();
    // Reached when the button is disabled, hidden or nearly transparent, or the point lies
    // outside; the inherited test decides then.
    return views::Button::hitTest(point, event);
}

gfx::Color BlueBurgerButton::color() const {
    // Read once, on first use, and shared by all blue buttons; a later change of the brand colour
    // has no effect here.
    static const gfx::Color blue = Theme::brand();
    return blue;
}

}  // namespace murvel
