// An on/off switch: a tap flips it and sends ValueChanged; setOn from code sends nothing.
#pragma once

#include <memory>

#include "views/Control.h"

namespace views {

class Switch : public Control {
public:
    explicit Switch(const gfx::Rect& frame = {});
    static std::shared_ptr<Switch> create(const gfx::Rect& frame = {}) { return std::make_shared<Switch>(frame); }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    gfx::Color onTintColor = gfx::Color::fromRGB255(52, 199, 89);
    gfx::Color thumbTintColor = gfx::Color::white();

    gfx::Size sizeThatFits(gfx::Size) const override { return {51, 31}; }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

protected:
    void endTracking(const Touch* touch) override;

private:
    bool on_ = false;
};

}  // namespace views
