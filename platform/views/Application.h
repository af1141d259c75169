// The application object: its windows and key window, its state (active, inactive, background) with the
// notifications that announce changes, URL opening (recorded and answered by a hook), actions sent up the
// responder chain, and the keyboard's will-show / will-hide notifications.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "gfx/Geometry.h"
#include "views/AppNotification.h"
#include "views/Responder.h"

namespace views {

class ApplicationDelegate;
class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};

class Application : public Responder {
public:
    static Application& shared();

    // The delegate hears of launching, state changes and URLs that open the application.
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // A URL that opens the application (from another application or the system): the delegate's answer.
    bool openIncomingURL(const std::string& url,
                         const std::optional<std::string>& sourceApplication = std::nullopt,
                         const base::Value& annotation = base::Value());

    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void addWindow(const std::shared_ptr<Window>& window);
    void removeWindow(const Window* window);
    bool hasWindow(const Window* window) const;
    void setKeyWindow(Window* window);

    ApplicationState applicationState() const { return state_; }
    // Moves to `state`, posting what the move passes through: active -> background posts will-resign-active
    // and did-enter-background; background -> active posts will-enter-foreground and did-become-active.
    void setApplicationState(ApplicationState state);

    // Opening URLs: every request is recorded; the handler (if set) answers whether it opened.
    void openURL(const std::string& url, std::function<void(bool success)> completion = nullptr);
    bool canOpenURL(const std::string& url) const;
    void setOpenURLHandler(std::function<bool(const std::string&)> handler) {
        openHandler_ = std::move(handler);
    }
    void setCanOpenURLHandler(std::function<bool(const std::string&)> h) { canOpenHandler_ = std::move(h); }
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // Sends a named action to `target`, or with no target to the first responder able to handle it, from the
    // first responder (or the key window) up the chain. False when nobody handled it.
    bool sendAction(const std::string& action, Responder* target, Responder* sender);

    // The keyboard: posts the will-show (or will-hide) notification with begin and end frames, duration and
    // curve in the user info, then the did- notification once the duration has passed on the clock.
    void showKeyboard(double height = 336, double duration = 0.25, int curve = 7);
    void hideKeyboard(double duration = 0.25, int curve = 7);
    bool isKeyboardVisible() const { return keyboardVisible_; }
    gfx::Rect keyboardFrame() const { return keyboardFrame_; }
    // Reads a frame written into user info by the keyboard notifications.
    static gfx::Rect rectFromValue(const base::Value& value);
    static base::Value valueFromRect(const gfx::Rect& rect);

    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o) { orientation_ = o; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }

    // Back to a fresh state (windows, state, recorded URLs, handlers) for tests.
    void reset();

private:
    Application() = default;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    ApplicationState state_ = ApplicationState::Active;
    std::vector<std::string> opened_;
    std::function<bool(const std::string&)> openHandler_;
    std::function<bool(const std::string&)> canOpenHandler_;
    bool keyboardVisible_ = false;
    gfx::Rect keyboardFrame_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
    long badge_ = 0;
};

}  // namespace views
