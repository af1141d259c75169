// The application's window. While the screen is captured or mirrored to another display it draws a marker
// under every finger, so that a recording or a presentation shows where the person taps and drags; at all
// other times it is a plain window. It starts watching the screens at the first touch.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/NotificationCenter.h"
#include "gfx/Image.h"
#include "views/Window.h"

namespace murvel {

class FingerWindow : public views::Window {
public:
    using views::Window::Window;
    ~FingerWindow() override;

    bool isActive() const { return active_; }
    size_t markerCount() const { return activeTouches_.size(); }
    std::shared_ptr<views::View> markerForTouch(const views::Touch* touch) const;

    // The marker picture: a 50-point disc, white with a dark grey ring, drawn once.
    static std::shared_ptr<gfx::Image> fingerImage();
    // Whether any screen mirrors another or is being captured.
    static bool screenCaptureOrMirrorActive();

    void sendTouches(views::TouchPhase phase, const views::TouchSet& touches, double timestamp) override;

private:
    void lazyInit();
    void screenCaptureOrMirrorChanged();
    void processTouchEvents(views::TouchPhase phase, const views::TouchSet& touches);
    void addViewForKey(const views::Touch* key, gfx::Point center, bool instant);
    void removeViewForKey(const views::Touch* key, bool instant);

    bool initialized_ = false;
    bool active_ = false;
    std::map<const views::Touch*, std::shared_ptr<views::View>> activeTouches_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
