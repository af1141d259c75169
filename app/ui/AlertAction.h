// One choice of an AlertController: a title, a style that picks its button's look, and an optional handler
// called with the action when its button is tapped.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace views {
class Button;
}

namespace murvel {

class AlertAction {
public:
    // 0 ordinary ("GrayButton"), 1 cancelling ("GrayButton"), 2 destructive ("RedButton"); other values
    // give a button without background image.
    enum Style { Default = 0, Cancel = 1, Destructive = 2 };
    using Handler = std::function<void(AlertAction& action)>;

    AlertAction(std::string title, int style, Handler handler);
    static std::shared_ptr<AlertAction> actionWithTitle(std::string title, int style,
                                                        Handler handler = nullptr);

    const Handler& handler() const { return handler_; }
    const std::string& title() const { return title_; }
    int style() const { return style_; }
    // Kept for callers; the alert does not consult it.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The button made for the action when its alert is laid out.
    std::shared_ptr<views::Button> button() const { return button_.lock(); }
    void setButton(const std::shared_ptr<views::Button>& button) { button_ = button; }

    // A new action with the same title, style and handler (no button, not enabled).
    std::shared_ptr<AlertAction> copy() const;

private:
    Handler handler_;
    std::weak_ptr<views::Button> button_;
    std::string title_;
    int style_;
    bool enabled_ = false;
};

}  // namespace murvel
