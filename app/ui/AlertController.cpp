/*
 * Shows alerts one at a time as plain views over the top-most screen. One process-wide queue holds
 * the alert on screen and those waiting; present() shows an alert or puts it in line. Layout turns
 * the handlers and actions into fields and buttons, so both must be added before it. A tap, the
 * return key with a preferred action, and dismiss() on the shown alert all end in buttonClicked(),
 * which fades the box and brings up the next. The queue has no lock and belongs to the main
 * thread.
 */
#include "ui/AlertController.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/SharedSelf.h"
#include "device/AlertPresenter.h"
#include "gfx/TextLayout.h"
#include "ui/Theme.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel {

namespace {

// Main thread only.
struct AlertQueue {
    // Set from show() until buttonClicked(); this strong reference keeps the alert alive, since
    // its buttons refer to it weakly.
    std::shared_ptr<AlertController> current;
    std::deque<std::shared_ptr<AlertController>> waiting;
};

AlertQueue& alertQueue() {
    static AlertQueue* queue = new AlertQueue();  // lives for the whole process
    return *queue;
}

gfx::Font alertFont() {
    return gfx::Font(AlertController::FontName, AlertController::FontSize);
}

// The view of the last controller presented over the first window's root.
std::shared_ptr<views::View> hostView() {
    auto windows = views::Application::shared().windows();
    if (windows.empty() || !windows.front()->rootViewController()) return nullptr;
    auto controller = windows.front()->rootViewController();
    while (auto presented = controller->presentedViewController()) controller = presented;
    return controller->view();
}

std::shared_ptr<gfx::Image> buttonImage(int style) {
    switch (style) {
        case AlertAction::Default:
        case AlertAction::Cancel:
            return gfx::Image::imageNamed("GrayButton");
        case AlertAction::Destructive:
            return gfx::Image::imageNamed("RedButton");
        default:
            return nullptr;
    }
}

}  // namespace

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::string title,
                                                                           std::string message,
                                                                           int /*preferredStyle*/) {
    auto alert = std::make_shared<AlertController>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    return alert;
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (action) actions_.push_back(std::move(action));
}

void AlertController::addTextFieldWithConfigurationHandler(TextFieldHandler handler) {
    // An empty handler is kept and still yields a field; only the call to it is skipped.
    textFieldHandlers_.push_back(std::move(handler));
}

void AlertController::present() {
    MURVEL_ASSERT_MAIN_QUEUE("AlertController");
    // The block owns the alert until it runs, so the caller may drop its reference at once.
    // Running later also lets a button's handler present a follow-up: by then the tapped alert has
    // left the queue.
    base::DispatchQueue::main()->async([self = shared_from_this()] {
        if (self->presented_ || self->dismissed_) return;  // an alert is shown once
        self->presented_ = true;
        auto& queue = alertQueue();
        if (queue.current) {
            base::Log::warning("present: An alert is already presented; this one is shown after it.");
            queue.waiting.push_back(self);
            return;
        }
        self->show();
    });
}

// Runs only while no alert is current. Without a host it returns before setting current, so
// showNextWaiting() goes on to the next in line.
void AlertController::show() {
    auto host = hostView();
    if (!host) {
        base::Log::warning("present: No window to present the alert in.");
        return;
    }
    alertQueue().current = shared_from_this();
    auto background = createAlertBackgroundViewWithFrame(host->bounds());
    background_ = background;
    host->addSubview(background);
    if (focusField_) focusField_->becomeFirstResponder();
    auto box = alertView();
    // Layout left the box transparent and at 1.3 times its size; this brings it to full opacity
    // and natural size while the screen behind dims.
    views::View::animate(AnimationDuration, 0, views::AnimationOptions{}, [background, box] {
        background->setBackgroundColor(gfx::Color::black().withAlpha(0.2));
        if (box) {
            box->layer()->setOpacity(1);
            box->layer()->setTransform(gfx::Transform3D());
        }
    });
}

std::shared_ptr<views::View> AlertController::createAlertBackgroundViewWithFrame(const gfx::Rect& frame) {
    const double W = frame.width(), H = frame.height();
    auto background = views::View::create(frame);
    background->setBackgroundColor(gfx::Color::clear());

    // For a host of 400 by 900 this is 300 by 300, starting at x 50. It sets the box's width and
    // the limit for the text height, not the height of the box.
    const gfx::Rect area{frame.x() + W * 0.125, frame.y() + H / 3, W * 0.75, H - 2 * H / 3};
    const gfx::Font font = alertFont();
    gfx::ParagraphStyle wrapping;
    wrapping.lineBreakMode = gfx::LineBreakMode::wordWrap;
    gfx::TextLayout measured(
        gfx::AttributedString(
            message_, {.font = font, .foregroundColor = gfx::Color::white(), .paragraphStyle = wrapping}),
        font, gfx::Color::white());
    measured.setWidth(area.width() - 20);
    const double T = std::min(measured.size().height, area.height());

    const double n = static_cast<double>(actions_.size());
    const double k = static_cast<double>(textFieldHandlers_.size());
    // The 117 is 30 above the text, 30 between text and button, a button of 37 and 20 below. Each
    // field adds 40. Two buttons share a row; more are stacked and add 47 each beyond the first,
    // so three buttons without fields give T + 211.
    const double boxH = T + 117 + 40 * k + (n > 2 ? 47 * (n - 1) : 0);
    const double boxW = area.width();
    // Centred, then raised by an eighth of the host's height: with height 900 and boxH 300, y is
    // 450 - 150 - 112.5 = 187.5.
    auto box = views::View::create({area.x(), frame.center().y - boxH / 2 - H / 8, boxW, boxH});
    // Opaque: at the 0.95 alpha it was once given, the rows of the screen behind showed through the box as
    // dark lines between the lines of the message.
    box->setBackgroundColor(Theme::brand());
    box->layer()->setOpacity(0);
    box->layer()->setTransform(gfx::Transform3D::makeScale(1.3, 1.3, 1));
    box->layer()->setCornerRadius(8);
    background->addSubview(box);
    alertView_ = box;

    auto label = std::make_shared<views::Label>(gfx::Rect{10, 30, boxW - 20, T});
    label->setNumberOfLines(0);
    label->setFont(font);
    label->setTextColor(gfx::Color::white());
    label->setTextAlignment(gfx::TextAlignment::center);
    label->setLineBreakMode(gfx::LineBreakMode::wordWrap);
    label->setText(message_);
    box->addSubview(label);

    for (std::size_t i = 0; i < textFieldHandlers_.size(); ++i) {
        auto field = views::TextField::create({20, T + 50 + 40 * static_cast<double>(i), boxW - 40, 30});
        field->setBackgroundColor(gfx::Color::white());
        field->setFont(font);
        field->setBorderStyle(views::TextBorderStyle::RoundedRect);
        field->keyboardAppearance = views::KeyboardAppearance::Dark;
        field->delegate = base::strongSelf(this);
        box->addSubview(field);
        if (textFieldHandlers_[i]) textFieldHandlers_[i](field);
        if (!focusField_) focusField_ = field;
    }

    const double buttonH = 37;
    // In a box 300 wide two buttons get 110 each, at x 30 and 160, leaving 30 at the right; a
    // single one gets 240. The test avoids dividing by zero without actions.
    const double rowWidth = n > 0 ? (boxW - 40) / n - 20 : 0;
    double x = 30;
    auto weakSelf = base::weakSelf(this);
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        gfx::Rect buttonFrame;
        if (n <= 2) {
            buttonFrame = {x, boxH - 57, rowWidth, buttonH};
            x += rowWidth + 20;
        } else {
            // With three buttons and no fields the tops are T + 60, T + 107 and T + 154, and the
            // last button ends 20 above the bottom edge.
            buttonFrame = {30, boxH - 57 - 47 * (n - 1) + 47 * static_cast<double>(i), boxW - 60, buttonH};
        }
        auto button = views::Button::create(views::ButtonType::Custom);
        button->setFrame(buttonFrame);
        button->setContentEdgeInsets({0, 3, 0, 3});
        button->titleLabel()->setFont(font);
        button->titleLabel()->adjustsFontSizeToFitWidth = true;
        button->titleLabel()->minimumScaleFactor = 0.6;
        button->setTitle(actions_[i]->title(), views::ControlState::Normal);
        button->setBackgroundImage(buttonImage(actions_[i]->style()), views::ControlState::Normal);
        button->addTarget(
            [weakSelf](views::Control& sender) {
                if (auto self = weakSelf.lock()) self->buttonClicked(&sender);
            },
            views::ControlEvent::TouchUpInside);
        box->addSubview(button);
        // buttonClicked() finds the tapped action through this link, which is weak: the box owns
        // the button.
        actions_[i]->setButton(button);
    }
    return background;
}

void AlertController::buttonClicked(views::Control* sender) {
    if (closing_) return;  // one tap closes the alert; later ones do nothing
    // Set before the handlers run, so a handler that calls dismiss() does not close the alert a
    // second time.
    closing_ = true;
    auto self = shared_from_this();  // outlives the disappearance even when nothing else keeps it
    // Loops over a copy, as a handler may add actions and so reallocate the vector. A null sender
    // matches no button, so no handler runs.
    for (const auto& action : std::vector(actions_)) {
        auto button = action->button();
        if (sender && button.get() == sender && action->handler()) action->handler()(*action);
    }
    auto background = background_.lock();
    auto box = alertView();
    if (background) {
        // The completion keeps the alert until the box has gone; it holds the background weakly, as the
        // background's own animation holds the completion.
        std::weak_ptr<views::View> weakBackground = background;
        views::View::animate(
            AnimationDuration, 0, views::AnimationOptions{},
            [background, box] {
                background->setBackgroundColor(gfx::Color::clear());
                if (box) {
                    box->layer()->setOpacity(0);
                    box->layer()->setTransform(gfx::Transform3D::makeScale(0.6, 0.6, 1));
                }
            },
            [self, weakBackground](bool) {
                if (auto gone = weakBackground.lock()) gone->removeFromSuperview();
            });
    }
    // The queue moves on without waiting for the fade, so the next alert can appear while this one
    // disappears.
    if (alertQueue().current == self) {
        alertQueue().current.reset();
        showNextWaiting();
    }
}

void AlertController::dismiss() {
    MURVEL_ASSERT_MAIN_QUEUE("AlertController");
    // Set first, because the block queued by present() may not have run yet; it checks this flag
    // and then shows nothing.
    dismissed_ = true;
    auto self = shared_from_this();
    auto& queue = alertQueue();
    auto waiting = std::find(queue.waiting.begin(), queue.waiting.end(), self);
    if (waiting != queue.waiting.end()) {
        queue.waiting.erase(waiting);
        return;
    }
    if (queue.current == self) buttonClicked(nullptr);
}

void AlertController::displayDeviceAlerts() {
    // The alerts shown for the device layer by their number there (main thread only).
    static auto* shown = new std::map<std::uint64_t, std::weak_ptr<AlertController>>();
    device::AlertPresenter::Display display;
    // Both callbacks hop to the main queue, which confines the map to one thread. If close comes
    // right after show, it may run before the block that present() queued; dismiss() then marks
    // the box and that block does nothing.
    display.show = [](const device::Alert& alert, std::uint64_t number) {
        base::DispatchQueue::main()->async([alert, number] {
            auto box = alertControllerWithTitle(alert.title, alert.message, 1);
            for (const auto& action : alert.actions) {
                box->addAction(AlertAction::actionWithTitle(
                    action.title, action.style, [number, title = action.title](AlertAction&) {
                        device::AlertPresenter::shared().chooseAction(number, title);
                    }));
            }
            (*shown)[number] = box;
            box->present();
        });
    };
    display.close = [](std::uint64_t number) {
        base::DispatchQueue::main()->async([number] {
            auto found = shown->find(number);
            if (found == shown->end()) return;
            auto box = found->second.lock();
            shown->erase(found);
            // Null once the alert has gone, as the map holds it weakly. Dismissing runs no
            // handler, so no choice is sent back to the device layer.
            if (box) box->dismiss();
        });
    };
    device::AlertPresenter::shared().setDisplay(std::move(display));
}

void AlertController::showNextWaiting() {
    auto& queue = alertQueue();
    // A successful show() sets current and ends the loop; it goes round again only when there was
    // no host for the alert just taken off.
    while (!queue.current && !queue.waiting.empty()) {
        auto next = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        next->show();
    }
}

bool AlertController::textFieldShouldReturn(views::TextField& /*textField*/) {
    if (!preferredAction_) return true;
    // Null if the preferred action was never added to this alert and has no button; the alert then
    // closes without running a handler.
    auto button = preferredAction_->button();
    buttonClicked(button.get());
    return false;
}

std::shared_ptr<AlertController> AlertController::currentAlert() {
    return alertQueue().current;
}

std::size_t AlertController::waitingCount() {
    return alertQueue().waiting.size();
}

// Clears only the queue; views already added to a host stay there.
void AlertController::resetForTesting() {
    alertQueue().current.reset();
    alertQueue().waiting.clear();
}

}  // namespace murvel
