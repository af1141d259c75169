// Several motion effects applied together; values for the same key path add up.
#pragma once

#include <memory>
#include <vector>

#include "views/MotionEffect.h"

namespace views {

class MotionEffectGroup : public MotionEffect {
public:
    std::vector<std::shared_ptr<MotionEffect>> motionEffects;

    std::map<std::string, double> keyPathsAndRelativeValuesForViewerOffset(
        gfx::Point viewerOffset) const override;
};

}  // namespace views
