// A change of a view's properties that follows how the person tilts the device. The viewer offset runs from
// -1 to 1 on each axis (0, 0: held straight); an effect answers the values to add to the key paths it moves.
// A desktop has no tilt: the effects are kept on their views and answer for any offset a caller gives.
#pragma once

#include <map>
#include <string>

#include "gfx/Geometry.h"

namespace views {

class MotionEffect {
public:
    virtual ~MotionEffect() = default;
    virtual std::map<std::string, double> keyPathsAndRelativeValuesForViewerOffset(
        gfx::Point viewerOffset) const = 0;
};

}  // namespace views
