/*
 * Hands touches to the ordinary window first and then mirrors them as half-transparent marker
 * views, one per touch, kept in a map under the touch's address. The first touch registers for
 * screen notifications and reads the current capture state; from then on each notification
 * refreshes that state, and markers are made only while it is on. When it goes off, the markers
 * still shown fade out.
 */
#include "shell/FingerWindow.h"

#include <numbers>

#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "views/AppNotification.h"
#include "views/ImageView.h"
#include "views/Screen.h"

namespace murvel {

FingerWindow::~FingerWindow() = default;

std::shared_ptr<gfx::Image> FingerWindow::fingerImage() {
    static const std::shared_ptr<gfx::Image> image = [] {
        double scale = views::Screen::main().scale();
        gfx::BitmapContext context({50, 50}, scale, false);
        gfx::Path circle;
        // The ring is stroked first and covers 20.5 to 23.5 points from the centre; the fill then
        // hides it up to 22, which leaves 1.5 points of grey and stays within the 25 available.
        circle.arc({25, 25}, 22, 0, 2 * std::numbers::pi, true);
        context.setStrokeColor(gfx::Color::darkGray());
        context.setLineWidth(3);
        context.strokePath(circle);
        context.setFillColor(gfx::Color::white());
        context.fillPath(circle);
        return context.makeImage();
    }();
    return image;
}

bool FingerWindow::screenCaptureOrMirrorActive() {
    for (const auto* screen : views::Screen::screens()) {
        if (screen->mirroredScreen() || screen->isCaptured()) return true;
    }
    return false;
}

std::shared_ptr<views::View> FingerWindow::markerForTouch(const views::Touch* touch) const {
    auto it = activeTouches_.find(touch);
    return it == activeTouches_.end() ? nullptr : it->second;
}

void FingerWindow::sendTouches(views::TouchPhase phase, const views::TouchSet& touches, double timestamp) {
    views::Window::sendTouches(phase, touches, timestamp);
    // Comes before the check of active_, so that the very first touch already gets a marker when a
    // capture is running.
    if (!initialized_) lazyInit();
    if (active_) processTouchEvents(phase, touches);
}

void FingerWindow::lazyInit() {
    initialized_ = true;
    fingerImage();
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    for (const char* name :
         {views::AppNotification::ScreenCapturedDidChange, views::AppNotification::ScreenDidConnect,
          views::AppNotification::ScreenDidDisconnect}) {
        // The weak reference lets a notification that arrives after the window is gone pass
        // without effect.
        observers_.push_back(center.addObserver(name, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->screenCaptureOrMirrorChanged();
        }));
    }
    active_ = screenCaptureOrMirrorActive();
}

void FingerWindow::screenCaptureOrMirrorChanged() {
    active_ = screenCaptureOrMirrorActive();
    if (active_) return;
    // Iterates over a copy, because removeViewForKey() erases from activeTouches_.
    auto keys = activeTouches_;
    for (auto& [key, marker] : keys) removeViewForKey(key, false);
}

void FingerWindow::processTouchEvents(views::TouchPhase phase, const views::TouchSet& touches) {
    for (const auto& touch : touches) {
        const views::Touch* key = touch.get();
        switch (phase) {
            case views::TouchPhase::Began:
                addViewForKey(key, touch->locationInWindow, false);
                break;
            case views::TouchPhase::Moved:
                // A touch that began before the capture did has no marker yet; it gets one at full
                // size, and the lookup below then finds a view.
                if (!activeTouches_.count(key)) addViewForKey(key, touch->locationInWindow, true);
                activeTouches_[key]->setCenter(touch->locationInWindow);
                break;
            case views::TouchPhase::Stationary:
                break;
            case views::TouchPhase::Ended:
            case views::TouchPhase::Cancelled:
                // The touch is over: its marker fades out and nothing follows the touch any more.
                removeViewForKey(key, false);
                break;
        }
    }
}

void FingerWindow::addViewForKey(const views::Touch* key, gfx::Point center, bool instant) {
    auto marker = std::make_shared<views::ImageView>(fingerImage());
    marker->setFrame({0, 0, 50, 50});
    marker->setCenter(center);
    marker->setAlpha(0.5);
    // Otherwise the marker could take touches meant for the content under it.
    marker->setUserInteractionEnabled(false);
    addSubview(marker);
    activeTouches_[key] = marker;
    if (instant) return;
    // Grows from 5 to 50 points across in 0.1 s.
    marker->setTransform(gfx::AffineTransform::makeScale(0.1, 0.1));
    views::View::animate(0.1, [marker] { marker->setTransform(gfx::AffineTransform::identity()); });
}

void FingerWindow::removeViewForKey(const views::Touch* key, bool instant) {
    auto it = activeTouches_.find(key);
    // Reached, for example, when a touch began before the capture and ended without moving.
    if (it == activeTouches_.end()) return;
    auto marker = it->second;
    // Erased before the fade, so the address is free at once should a new touch reuse it while the
    // old marker is still fading.
    activeTouches_.erase(it);
    if (instant) {
        marker->removeFromSuperview();
        return;
    }
    std::weak_ptr<views::View> weak = marker;
    views::View::animate(
        0.3, [marker] { marker->setAlpha(0); },
        [weak](bool) {
            if (auto m = weak.lock()) m->removeFromSuperview();
        });
}

}  // namespace murvel
