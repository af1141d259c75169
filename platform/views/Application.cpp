/*
 * Keeps the window list, lifecycle state, URL hooks and keyboard frame of one process-wide object,
 * and turns changes to them into delegate calls and notifications. On a state change the delegate
 * is called first and the notification posted after it, while URL completions and the keyboard's
 * did- notifications come later through the main queue. The list owns its windows, and the key
 * window is a weak reference to one of them. Nothing here takes a lock, so callers on several
 * threads would have to serialize their access.
 */
#include "views/Application.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "base/NavigationFaults.h"
#include "base/NotificationCenter.h"
#include "views/ApplicationDelegate.h"
#include "views/Screen.h"
#include "views/Window.h"

namespace views {

Application& Application::shared() {
    static Application app;
    return app;
}

// Returns a copy, so a caller can add or remove windows while iterating over the result.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    return windows_;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    if (!hasWindow(window.get())) windows_.push_back(window);
}

// The pointer is only compared, not dereferenced. The key reference needs its own reset because
// another owner may keep the window alive after it leaves the list.
void Application::removeWindow(const Window* window) {
    std::erase_if(windows_, [&](auto& w) { return w.get() == window; });
    if (keyWindow_.lock().get() == window) keyWindow_.reset();
}

bool Application::hasWindow(const Window* window) const {
    return std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; });
}

// The weak reference is taken from the list's own shared pointer, so a window that was not added
// first, or null, leaves the current key window in place.
void Application::setKeyWindow(Window* window) {
    for (auto& w : windows_) {
        if (w.get() == window) keyWindow_ = w;
    }
}

// Setting the current state again announces nothing. Inactive to background skips the resign step,
// and background to inactive announces only the return to the foreground.
void Application::setApplicationState(ApplicationState state) {
    if (state == state_) return;
    auto& center = base::NotificationCenter::defaultCenter();
    // The local copy keeps the delegate alive through the callbacks even if one of them replaces
    // it.
    auto delegate = delegate_;
    ApplicationState old = state_;
    // state_ still holds the old value here, so a listener that asks during the resign step reads
    // Active.
    if (old == ApplicationState::Active) {
        if (delegate) delegate->applicationWillResignActive();
        center.post(AppNotification::WillResignActive, this);
    }
    if (state == ApplicationState::Background) {
        // Set before the announcement, so listeners already read Background; the return to the
        // foreground below is announced while they still do.
        state_ = state;
        if (delegate) delegate->applicationDidEnterBackground();
        center.post(AppNotification::DidEnterBackground, this);
        return;
    }
    if (old == ApplicationState::Background) {
        if (delegate) delegate->applicationWillEnterForeground();
        center.post(AppNotification::WillEnterForeground, this);
    }
    state_ = state;
    if (state == ApplicationState::Active) {
        if (delegate) delegate->applicationDidBecomeActive();
        center.post(AppNotification::DidBecomeActive, this);
    }
}

bool Application::openIncomingURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                                  const base::Value& annotation) {
    auto delegate = delegate_;
    return delegate && delegate->openURL(url, sourceApplication, annotation);
}

// The handler runs at once, but its answer reaches the completion through the main queue, so the
// completion does not run inside this call. With no handler the URL is still recorded and the
// answer is false.
void Application::openURL(const std::string& url, std::function<void(bool)> completion) {
    opened_.push_back(url);
    bool ok = openHandler_ ? openHandler_(url) : false;
    if (completion) {
        base::DispatchQueue::main()->async([completion = std::move(completion), ok] { completion(ok); });
    }
}

bool Application::canOpenURL(const std::string& url) const {
    return canOpenHandler_ ? canOpenHandler_(url) : false;
}

// An explicit target either handles the action itself or the send fails; its responder chain is
// not searched.
bool Application::sendAction(const std::string& action, Responder* target, Responder* sender) {
    if (target) {
        if (target->performAction(action, sender)) return true;
        base::NavigationFaults::report("The target of the action '%s' does not handle it", action.c_str());
        return false;
    }
    // From the first responder; with none, from the sender (a control in a screen reaches that screen's
    // controllers), else from the key window.
    Responder* start = Responder::currentFirstResponder();
    if (!start) start = sender;
    if (!start) start = keyWindow().get();
    // The application is itself a responder and serves as the last starting point, so start is not
    // null below.
    if (!start) start = this;
    if (Responder* handler = start->targetForAction(action)) return handler->performAction(action, sender);
    base::NavigationFaults::report("No responder handles the action '%s'", action.c_str());
    return false;
}

base::Value Application::valueFromRect(const gfx::Rect& r) {
    return base::Dictionary{
        {"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

// A value that is not a dictionary gives an empty rectangle.
gfx::Rect Application::rectFromValue(const base::Value& value) {
    if (!value.isDictionary()) return {};
    const auto& d = value.dictionary();
    return {d["x"].doubleValue(), d["y"].doubleValue(), d["width"].doubleValue(), d["height"].doubleValue()};
}

// Frames are in screen points. On a screen 800 high with its origin at 0, a height of 336 slides
// the frame from y 800 to y 464. If the keyboard is already up, the begin frame is its present
// one, so a second call describes a resize.
void Application::showKeyboard(double height, double duration, int curve) {
    gfx::Rect screen = Screen::main().bounds();
    gfx::Rect begin{0, screen.maxY(), screen.width(), height};
    gfx::Rect end{0, screen.maxY() - height, screen.width(), height};
    base::Dictionary info{
        {AppNotification::KeyboardFrameBeginKey, valueFromRect(keyboardVisible_ ? keyboardFrame_ : begin)},
        {AppNotification::KeyboardFrameEndKey, valueFromRect(end)},
        {AppNotification::KeyboardAnimationDurationKey, duration},
        {AppNotification::KeyboardAnimationCurveKey, curve}};
    // Updated before posting, so a will-show listener that queries the application sees the final
    // frame.
    keyboardVisible_ = true;
    keyboardFrame_ = end;
    base::NotificationCenter::defaultCenter().post(AppNotification::KeyboardWillShow, nullptr, info);
    base::DispatchQueue::main()->asyncAfter(duration, [info] {
        base::NotificationCenter::defaultCenter().post(AppNotification::KeyboardDidShow, nullptr, info);
    });
}

void Application::hideKeyboard(double duration, int curve) {
    if (!keyboardVisible_) return;
    gfx::Rect screen = Screen::main().bounds();
    gfx::Rect end{0, screen.maxY(), screen.width(), keyboardFrame_.height()};
    // Built before keyboardFrame_ is cleared below, since both the begin frame and the end height
    // come from it.
    base::Dictionary info{{AppNotification::KeyboardFrameBeginKey, valueFromRect(keyboardFrame_)},
                          {AppNotification::KeyboardFrameEndKey, valueFromRect(end)},
                          {AppNotification::KeyboardAnimationDurationKey, duration},
                          {AppNotification::KeyboardAnimationCurveKey, curve}};
    keyboardVisible_ = false;
    keyboardFrame_ = {};
    base::NotificationCenter::defaultCenter().post(AppNotification::KeyboardWillHide, nullptr, info);
    base::DispatchQueue::main()->asyncAfter(duration, [info] {
        base::NotificationCenter::defaultCenter().post(AppNotification::KeyboardDidHide, nullptr, info);
    });
}

// The state is assigned directly, so neither the delegate nor any listener hears of the return to
// Active.
void Application::reset() {
    windows_.clear();
    keyWindow_.reset();
    state_ = ApplicationState::Active;
    opened_.clear();
    openHandler_ = nullptr;
    canOpenHandler_ = nullptr;
    keyboardVisible_ = false;
    keyboardFrame_ = {};
    orientation_ = InterfaceOrientation::Portrait;
    delegate_.reset();
    Screen::resetScreens();
}

}  // namespace views
