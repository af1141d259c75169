// The display: its size in points and its scale (pixels per point). A phone-sized 390 x 844 at scale 3
// unless the host sets another.
#pragma once

#include "gfx/Geometry.h"

namespace views {

class Screen {
public:
    static Screen& main();
    gfx::Rect bounds() const { return bounds_; }
    double scale() const { return scale_; }
    void setBounds(const gfx::Rect& bounds) { bounds_ = bounds; }
    void setScale(double scale) { scale_ = scale; }

private:
    gfx::Rect bounds_{0, 0, 390, 844};
    double scale_ = 3;
};

}  // namespace views
