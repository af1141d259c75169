/*
 * Merges what the group's effects answer for one viewer offset into a single map, summing per key
 * path.
 */
#include "views/MotionEffectGroup.h"

namespace views {

std::map<std::string, double> MotionEffectGroup::keyPathsAndRelativeValuesForViewerOffset(
    gfx::Point viewerOffset) const {
    std::map<std::string, double> values;
    for (const auto& effect : motionEffects) {
        // Null entries are skipped; an empty group answers an empty map.
        if (!effect) continue;
        for (const auto& [keyPath, value] : effect->keyPathsAndRelativeValuesForViewerOffset(viewerOffset))
            values[keyPath] += value;
    }
    return values;
}

}  // namespace views
