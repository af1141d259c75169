/*
 * Places a message box over a dimmed background and shifts it when the keyboard would come too
 * close. A scene built in code calls dimBackground first and then places the box, so that the box
 * lies on top. The vertical centring constraint is kept, and its constant is what the keyboard
 * handlers change: 0 means centred, negative means raised. The keyboard is observed from
 * viewWillAppear until viewWillDisappear.
 */
#include "ui/MessageBoxViewController.h"

#include "base/SharedSelf.h"
#include "views/Application.h"
#include "views/LayoutConstraint.h"
#include "views/View.h"

namespace murvel {

std::shared_ptr<views::View> MessageBoxViewController::swipeToCloseFadeView() {
    auto fade = messageBoxFadeView();
    return fade ? fade : view();
}

std::shared_ptr<views::View> MessageBoxViewController::swipeToCloseSwipeView() {
    return messageBoxView();
}

std::shared_ptr<views::View> MessageBoxViewController::dimBackground(double alpha) {
    auto root = view();
    // The root is cleared so that the fade view alone does the dimming and can change its alpha
    // without affecting the box.
    root->setBackgroundColor(gfx::Color::clear());
    auto fade = views::View::create(root->bounds());
    fade->setBackgroundColor(gfx::Color::black().withAlpha(alpha));
    fade->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    root->addSubview(fade);
    setMessageBoxFadeView(fade);
    return fade;
}

void MessageBoxViewController::placeMessageBox(const std::shared_ptr<views::View>& box) {
    // Adding the box comes first: the view hierarchy then owns it, while the setter below holds it
    // weakly, and the constraints have a superview to refer to.
    view()->addSubview(box);
    setMessageBoxView(box);
    views::LayoutConstraint::install(box, views::LayoutAttribute::CenterX);
    setKeyboardAdjustmentConstraint(views::LayoutConstraint::install(box, views::LayoutAttribute::CenterY));
}

void MessageBoxViewController::installCenteredBox(const std::shared_ptr<views::View>& box, double width,
                                                  double height) {
    auto root = view();
    // A 280 x 200 box in a 320 x 480 view gets its origin at (20, 140).
    box->setFrame(
        {(root->bounds().width() - width) / 2, (root->bounds().height() - height) / 2, width, height});
    placeMessageBox(box);
}

void MessageBoxViewController::viewWillAppear(bool animated) {
    SwipeToCloseViewController::viewWillAppear(animated);
    // The observers hold the controller weakly, so the notification center does not keep a closed
    // box alive.
    auto weak = base::weakSelf(this);
    auto forward = [weak](bool show) {
        return [weak, show](const base::Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            if (show) {
                self->keyboardWillShow(n);
            } else {
                self->keyboardWillHide(n);
            }
        };
    };
    auto& center = base::NotificationCenter::defaultCenter();
    keyboardShowToken_ = center.addObserver(views::AppNotification::KeyboardWillShow, nullptr, forward(true));
    keyboardHideToken_ =
        center.addObserver(views::AppNotification::KeyboardWillHide, nullptr, forward(false));
}

void MessageBoxViewController::viewWillDisappear(bool animated) {
    SwipeToCloseViewController::viewWillDisappear(animated);
    keyboardShowToken_ = {};
    keyboardHideToken_ = {};
}

void MessageBoxViewController::animateLayout(const base::Notification& notification) {
    const auto& info = notification.userInfo;
    double duration = info[views::AppNotification::KeyboardAnimationDurationKey].doubleValue();
    auto curve = static_cast<uint32_t>(info[views::AppNotification::KeyboardAnimationCurveKey].doubleValue());
    auto root = view();
    // The caller changes the constraint first; running the layout inside the animation block is
    // what makes the move gradual, in step with the keyboard.
    views::View::animate(duration, 0, views::AnimationOption::curve(curve),
                         [root] { root->layoutIfNeeded(); });
}

void MessageBoxViewController::keyboardWillShow(const base::Notification& notification) {
    auto box = messageBoxView();
    if (!box) return;
    gfx::Rect keyboard =
        views::Application::rectFromValue(notification.userInfo[views::AppNotification::KeyboardFrameEndKey]);
    auto orientation = views::Application::shared().statusBarOrientation();
    bool landscape = orientation == views::InterfaceOrientation::LandscapeLeft ||
                     orientation == views::InterfaceOrientation::LandscapeRight;
    double keyboardHeight = landscape ? keyboard.width() : keyboard.height();
    // The resting bottom: a pop-in scale still on the box must not count.
    gfx::Point bottom{0, box->layoutFrame().maxY()};
    auto superview = box->superview();
    // A box nested in another container has its bottom in that container's coordinates, which must
    // be converted before comparing it with the limit.
    if (superview && superview != view()) bottom = superview->convertPointTo(bottom, view().get());
    double limit = view()->frame().height() - keyboardHeight - kKeyboardMargin;
    if (bottom.y <= limit) return;
    // With a view 568 high and a keyboard of 216, the limit is 568 - 216 - 20 = 332. A centred box
    // ending at 384 gets a constant of -52, which raises it to the limit; one ending at 332 or
    // higher up stays put.
    if (auto constraint = keyboardAdjustmentConstraint()) constraint->setConstant(limit - bottom.y);
    animateLayout(notification);
}

void MessageBoxViewController::keyboardWillHide(const base::Notification& notification) {
    if (auto constraint = keyboardAdjustmentConstraint()) constraint->setConstant(0);
    animateLayout(notification);
}

}  // namespace murvel
