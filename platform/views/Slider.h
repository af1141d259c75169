// A value between a minimum and a maximum chosen by dragging a thumb along a track. While the thumb is
// dragged, a continuous slider sends ValueChanged on every move, a non-continuous one once at the lift.
#pragma once

#include <memory>

#include "views/Control.h"

namespace views {

class Slider : public Control {
public:
    explicit Slider(const gfx::Rect& frame = {});
    static std::shared_ptr<Slider> create(const gfx::Rect& frame = {}) {
        return std::make_shared<Slider>(frame);
    }

    double value() const { return value_; }
    // Clamped to the range; from code it sends nothing.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous = true;
    gfx::Color minimumTrackTintColor = gfx::Color::fromRGB255(0, 122, 255);
    gfx::Color maximumTrackTintColor = gfx::Color::fromWhite(0.85);
    gfx::Color thumbTintColor = gfx::Color::white();

    static constexpr double thumbSize = 28;
    // Where the thumb's centre is for the current value (bounds coordinates).
    gfx::Point thumbCenter() const;

    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width > 0 ? size.width : 118, 34}; }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch* touch) override;

private:
    double valueAt(double x) const;
    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    double grab_ = 0;  // the finger's distance from the thumb's centre when it took hold
    bool changed_ = false;
};

}  // namespace views
