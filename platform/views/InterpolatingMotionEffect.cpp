/*
 * Maps the viewer's tilt along one axis linearly onto a range of values.
 */
#include "views/InterpolatingMotionEffect.h"

#include <algorithm>

namespace views {

std::map<std::string, double> InterpolatingMotionEffect::keyPathsAndRelativeValuesForViewerOffset(
    gfx::Point viewerOffset) const {
    const double tilt =
        type == InterpolatingMotionEffectType::TiltAlongHorizontalAxis ? viewerOffset.x : viewerOffset.y;
    // Tilt -1..1 becomes 0..1: a tilt of 0.5 gives 0.75, so a range of -10 to 10 yields 5.
    const double fraction = (std::clamp(tilt, -1.0, 1.0) + 1) / 2;
    return {{keyPath, minimumRelativeValue + fraction * (maximumRelativeValue - minimumRelativeValue)}};
}

}  // namespace views
