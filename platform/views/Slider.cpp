/*
 * Maps a value in a range to a thumb position and back, and drags the thumb by touch. Both touch
 * moves and code go through setValue, which keeps the value in range, but only the tracking
 * methods send ValueChanged.
 */
#include "views/Slider.h"

#include <algorithm>
#include <cmath>

#include "gfx/Context.h"

namespace views {

Slider::Slider(const gfx::Rect& frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
    // NaN would pass through std::clamp, so it becomes the minimum first.
    if (std::isnan(value)) value = min_;
    value = std::clamp(value, min_, std::max(min_, max_));
    if (value_ == value) return;
    value_ = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // The bound set last wins and pushes the other: from 0 to 1, a minimum of 5 makes both 5, and
    // the value follows.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

gfx::Point Slider::thumbCenter() const {
    gfx::Size size = bounds().size;
    // The centre travels the width less one thumb, so the thumb never overhangs the ends: at width
    // 128, a quarter of the range lies at 14 + 25 = 39.
    double span = std::max(0.0, size.width - thumbSize);
    double fraction = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    return {thumbSize / 2 + span * fraction, size.height / 2};
}

// The inverse of thumbCenter; positions beyond the travel give the nearer end of the range.
double Slider::valueAt(double x) const {
    double span = bounds().width() - thumbSize;
    if (span <= 0) return min_;
    return min_ + std::clamp((x - thumbSize / 2) / span, 0.0, 1.0) * (max_ - min_);
}

bool Slider::beginTracking(const Touch& touch) {
    gfx::Point p = touch.locationInView(this);
    gfx::Point c = thumbCenter();
    changed_ = false;
    // A touch on the thumb keeps its grip; elsewhere the thumb jumps under the finger.
    grab_ = std::abs(p.x - c.x) <= thumbSize / 2 + 6 ? p.x - c.x : 0;
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    double before = value_;
    setValue(valueAt(touch.locationInView(this).x - grab_));
    // Compared after clamping, so dragging on past an end sends nothing.
    if (value_ != before) {
        changed_ = true;
        if (isContinuous) sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    return true;
}

void Slider::endTracking(const Touch* touch) {
    // The lift position counts as a last move; a null touch keeps the value reached so far.
    if (touch) continueTracking(*touch);
    if (changed_ && !isContinuous) sendActionsForControlEvents(ControlEvent::ValueChanged);
    changed_ = false;
}

void Slider::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Size size = bounds().size;
    gfx::Point c = thumbCenter();
    double y = size.height / 2 - 2;
    context.setFillColor(maximumTrackTintColor);
    context.beginPath();
    context.addRoundedRect({0, y, size.width, 4}, 2);
    context.fillPath();
    context.setFillColor(minimumTrackTintColor);
    context.beginPath();
    context.addRoundedRect({0, y, c.x, 4}, 2);
    context.fillPath();
    // Confines the shadow to the thumb.
    context.save();
    context.setShadow({0, 1}, 3, gfx::Color::fromWhite(0, 0.3));
    context.setFillColor(thumbTintColor);
    context.fillEllipse({c.x - thumbSize / 2, c.y - thumbSize / 2, thumbSize, thumbSize});
    context.restore();
}

}  // namespace views
