// An on/off switch: a tap flips it and sends ValueChanged; setOn from code sends nothing. The thumb slides
// to its new end (and the track's colour follows it) over 0.25 s after a tap or an animated setOn.
#pragma once

#include <memory>

#include "views/Control.h"

namespace views {

class Tween;

class Switch : public Control {
public:
    explicit Switch(const gfx::Rect& frame = {});
    ~Switch() override;
    static std::shared_ptr<Switch> create(const gfx::Rect& frame = {}) {
        return std::make_shared<Switch>(frame);
    }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    gfx::Color onTintColor = gfx::Color::fromRGB255(52, 199, 89);
    gfx::Color thumbTintColor = gfx::Color::white();
    // Where the thumb is drawn now: 0 at the off end, 1 at the on end, in between while it slides.
    double thumbPosition() const { return thumb_; }
    static constexpr double slideDuration = 0.25;

    gfx::Size sizeThatFits(gfx::Size) const override { return {51, 31}; }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

protected:
    void endTracking(const Touch* touch) override;

private:
    bool on_ = false;
    double thumb_ = 0;
    std::shared_ptr<Tween> slide_;
};

}  // namespace views
