// The application's own alert: a dark rounded box over a dimmed screen with the message in white, a button
// per action and optional text fields. It is made, given actions and text fields, and presented once; it
// is a plain view put on top of the top-most presented screen, and it is gone after one button tap.
//
//   auto alert = AlertController::alertControllerWithTitle("Delete", "Delete this pinmark?", 1);
//   alert->addAction(AlertAction::actionWithTitle("Cancel", AlertAction::Cancel));
//   alert->addAction(AlertAction::actionWithTitle("Delete", AlertAction::Destructive, [](AlertAction&) { ...
//   })); alert->present();
//
// One alert is on screen at a time: an alert presented while another is up waits and is shown as soon as
// the one before it is closed. The alert on screen (and those waiting) are kept alive by the class, so
// callers need not keep a reference.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Geometry.h"
#include "ui/AlertAction.h"
#include "ui/Theme.h"
#include "views/TextField.h"

namespace views {
class Control;
class View;
}  // namespace views

namespace murvel {

class AlertController : public views::TextFieldDelegate,
                        public std::enable_shared_from_this<AlertController> {
public:
    using TextFieldHandler = std::function<void(const std::shared_ptr<views::TextField>& textField)>;

    static constexpr const char* FontName = Theme::fontName(Theme::Regular);
    static constexpr double FontSize = 16;
    static constexpr double AnimationDuration = 0.2;

    // The style argument is accepted and not kept: every alert has the same look.
    static std::shared_ptr<AlertController> alertControllerWithTitle(std::string title, std::string message,
                                                                     int preferredStyle);

    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    // One text field per handler is made when the alert is laid out and handed to its handler.
    void addTextFieldWithConfigurationHandler(TextFieldHandler handler);
    const std::vector<TextFieldHandler>& textFieldHandlers() const { return textFieldHandlers_; }
    // The action a text field's return key triggers.
    const std::shared_ptr<AlertAction>& preferredAction() const { return preferredAction_; }
    void setPreferredAction(std::shared_ptr<AlertAction> action) { preferredAction_ = std::move(action); }
    // The first text field made; it gets the keyboard when the alert is shown.
    const std::shared_ptr<views::TextField>& focusField() const { return focusField_; }

    // Kept with the alert; the box shows the message only.
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    int preferredStyle() const { return 0; }

    // The box, once laid out and while it exists.
    std::shared_ptr<views::View> alertView() const { return alertView_.lock(); }

    // Shows the alert over the top-most presented screen of the first window. Returns at once (callable
    // from any thread); the work runs on the main queue. An alert is presented once; later calls do nothing.
    void present();
    // Lays the alert out over `frame` (the host's bounds): the full-size background holding the box.
    std::shared_ptr<views::View> createAlertBackgroundViewWithFrame(const gfx::Rect& frame);
    // The action of every button: runs the handlers of the sender's actions, then closes the alert.
    void buttonClicked(views::Control* sender);
    // Closes the alert without running a handler (main thread): one on screen goes as after a tap, one
    // waiting or not yet shown never shows.
    void dismiss();

    bool textFieldShouldReturn(views::TextField& textField) override;

    // Makes the device layer's alerts (device::AlertPresenter: the share sheet, the desktop opener, the music
    // remote...) show as this alert, in the order they come, each button answering its alert there. Once, at
    // start.
    static void displayDeviceAlerts();

    // The alert on screen, and how many wait behind it (main thread).
    static std::shared_ptr<AlertController> currentAlert();
    static std::size_t waitingCount();
    // Forgets the alert on screen and those waiting (tests).
    static void resetForTesting();

private:
    void show();
    static void showNextWaiting();

    std::string title_;
    std::string message_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<TextFieldHandler> textFieldHandlers_;
    std::shared_ptr<AlertAction> preferredAction_;
    std::shared_ptr<views::TextField> focusField_;
    std::weak_ptr<views::View> alertView_;
    std::weak_ptr<views::View> background_;  // held by the host view
    bool presented_ = false;
    bool closing_ = false;
    bool dismissed_ = false;
};

}  // namespace murvel
