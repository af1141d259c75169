/*
 * Turns scripted calls into touches, text edits and clock steps. Moves, lifts and cancels advance
 * the manual clock first and then send their phase to the window, stamped with the media time
 * reached. The longer gestures are composed of the single-touch calls, while typing acts on the
 * text field that is first responder.
 */
#include "views/TestDriver.h"

#include "base/Assert.h"
#include "base/ManualClock.h"
#include "views/Animation.h"
#include "views/Application.h"
#include "views/TextField.h"
#include "views/Window.h"

namespace views {

namespace {
base::ManualClock& manualClock() {
    auto& clock = base::Clock::current();
    // Has to come before the static_cast, which is only valid for a manual clock.
    MURVEL_ASSERT(clock.isManual(), "TestDriver needs a manual clock");
    return static_cast<base::ManualClock&>(clock);
}
}  // namespace

namespace {
TextField* editingField() {
    // Gives null both when there is no first responder and when it is not a text field.
    return dynamic_cast<TextField*>(Responder::currentFirstResponder());
}
}  // namespace

bool TestDriver::typeText(const std::string& text) {
    auto* field = editingField();
    return field && field->insertText(text);
}

bool TestDriver::typeBackspace() {
    auto* field = editingField();
    return field && field->deleteBackward();
}

void TestDriver::pressReturn() {
    if (auto* field = editingField()) field->pressReturn();
}

void TestDriver::showKeyboard(double height) {
    Application::shared().showKeyboard(height);
}

void TestDriver::dismissKeyboard() {
    if (auto* responder = Responder::currentFirstResponder()) responder->resignFirstResponder();
    // Runs even if the responder refused to resign, so the keyboard goes away while the field may
    // still be editing.
    Application::shared().hideKeyboard();
}

void TestDriver::advance(double seconds) {
    manualClock().advance(seconds);
}

void TestDriver::stepFrames(int frames) {
    // Separate steps instead of one long jump, so the clock stops at each frame on the way.
    for (int i = 0; i < frames; ++i) advance(frame);
}

std::shared_ptr<Touch> TestDriver::touchDown(gfx::Point p) {
    auto t = std::make_shared<Touch>();
    t->locationInWindow = p;
    t->previousLocationInWindow = p;
    touchesDown({t});
    return t;
}

void TestDriver::touchesDown(const TouchSet& touches) {
    MURVEL_ASSERT(window_, "TestDriver has no window");
    window_->sendTouches(TouchPhase::Began, touches, currentMediaTime());
}

void TestDriver::touchMove(const std::shared_ptr<Touch>& touch, gfx::Point p, double dt) {
    touchesMove({touch}, {p}, dt);
}

void TestDriver::touchesMove(const TouchSet& touches, const std::vector<gfx::Point>& locations, double dt) {
    if (dt > 0) advance(dt);
    // Stops at the shorter list; touches without a new location keep the old one but are still
    // sent.
    for (size_t i = 0; i < touches.size() && i < locations.size(); ++i)
        touches[i]->locationInWindow = locations[i];
    window_->sendTouches(TouchPhase::Moved, touches, currentMediaTime());
}

void TestDriver::touchUp(const std::shared_ptr<Touch>& touch, double dt) {
    touchesUp({touch}, dt);
}

void TestDriver::touchesUp(const TouchSet& touches, double dt) {
    if (dt > 0) advance(dt);
    window_->sendTouches(TouchPhase::Ended, touches, currentMediaTime());
}

void TestDriver::touchCancel(const std::shared_ptr<Touch>& touch, double dt) {
    if (dt > 0) advance(dt);
    window_->sendTouches(TouchPhase::Cancelled, {touch}, currentMediaTime());
}

void TestDriver::tap(gfx::Point p) {
    auto t = touchDown(p);
    touchUp(t, 0.05);
}

bool TestDriver::tapStatusBar() {
    MURVEL_ASSERT(window_, "TestDriver has no window");
    return window_->statusBarTapped();
}

void TestDriver::drag(gfx::Point from, gfx::Point to, double duration, int steps) {
    auto t = touchDown(from);
    // At least one step, as the count is a divisor below.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // From 0 to 100 in 10 steps over 0.5 s, each move covers 10 points after 0.05 s. The last
        // has f = 1 and lands exactly on the target.
        double f = static_cast<double>(i) / steps;
        touchMove(t, from + (to - from) * f, duration / steps);
    }
    touchUp(t, 0);
}

}  // namespace views
