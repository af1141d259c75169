// The root of a view tree on screen. It shows its root view controller's view, is made key to receive
// keyboard input, and turns touches into gesture-recognizer input and responder calls: a touch goes to the
// view that the hit test finds where it began, and to the recognizers of that view and its ancestors.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gfx/Image.h"
#include "views/View.h"

namespace views {

class ViewController;

class Window : public View {
public:
    explicit Window(const gfx::Rect& frame);
    Window();
    ~Window() override;
    static std::shared_ptr<Window> create(const gfx::Rect& frame);

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();
    void makeKey();
    bool isKeyWindow() const;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    Window* window() const override { return const_cast<Window*>(this); }
    Responder* nextResponder() const override;

    // Touch input: the touches whose phase changed (all in one phase), at media time `timestamp`. Windows
    // that watch every touch override it and call the base first.
    virtual void sendTouches(TouchPhase phase, const TouchSet& touches, double timestamp);
    // A tap on the status bar: when exactly one scroll view on screen in this window lets the status bar
    // scroll it (scrollsToTop), it is asked to scroll to the top; with none or several nothing moves. On
    // screen: some of it shows inside the window and the views that clip it, and it scrolls vertically. True
    // when a scroll view started to scroll.
    bool statusBarTapped();

    // Fingers on the window now.
    const TouchSet& activeTouches() const { return active_; }

    // What the screen shows of `rect` (window points) as last presented, at `scale` pixels per point: each
    // block of presented pixels averaged into one. Null when nothing presents this window, nothing was
    // presented yet, or the presented pixels do not divide into such blocks.
    std::shared_ptr<gfx::Image> presentedPicture(const gfx::Rect& rect, double scale) const;
    // Set by whatever presents the window (a desktop window host); an empty function when it goes.
    using PresentedPicture = std::function<std::shared_ptr<gfx::Image>(const gfx::Rect& rect, double scale)>;
    void setPresentedPictureSource(PresentedPicture source) { presented_ = std::move(source); }

private:
    void deliverToViews(TouchPhase phase, const TouchSet& touches, const Event& event);

    std::shared_ptr<ViewController> root_;
    double level_ = 0;
    TouchSet active_;
    std::vector<std::shared_ptr<GestureRecognizer>> sequence_;
    std::vector<std::weak_ptr<Touch>> cancelledForView_;
    PresentedPicture presented_;
};

}  // namespace views
