// One load the timeline asked its data delegate for: a period at a data level, and whether its answer came.
// The rulers draw marching marks beside the axis band over the periods that are still loading.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Date.h"

namespace murvel {

struct TimelineLoadStatus {
    bool loaded = false;
    std::int32_t level = 0;
    base::Date period;         // the period's start
    double startPosition = 0;  // axis position of the next period's start (the upper edge)
    double endPosition = 0;    // axis position of the period's start (the lower edge)
};

using TimelineLoadStatuses = std::vector<std::shared_ptr<TimelineLoadStatus>>;

}  // namespace murvel
