// Moves one key path between a minimum and a maximum value (added to the model value) as the device tilts
// along one axis: the minimum at full tilt one way (-1), the maximum at full tilt the other way (1).
#pragma once

#include <string>

#include "views/MotionEffect.h"

namespace views {

enum class InterpolatingMotionEffectType { TiltAlongHorizontalAxis, TiltAlongVerticalAxis };

class InterpolatingMotionEffect : public MotionEffect {
public:
    InterpolatingMotionEffect(std::string keyPath, InterpolatingMotionEffectType type)
        : keyPath(std::move(keyPath)), type(type) {}

    std::string keyPath;
    InterpolatingMotionEffectType type;
    double minimumRelativeValue = 0;
    double maximumRelativeValue = 0;

    std::map<std::string, double> keyPathsAndRelativeValuesForViewerOffset(
        gfx::Point viewerOffset) const override;
};

}  // namespace views
