// Colour stops for linear and radial gradients.
#pragma once

#include "gfx/Color.h"

#include <vector>

namespace gfx {

struct Gradient {
    std::vector<Color> colors;
    // Stop positions from 0 to 1, one per colour; empty means evenly spaced.
    std::vector<double> locations;

    bool operator==(const Gradient&) const = default;
    double locationAt(size_t i) const {
        if (i < locations.size()) return locations[i];
        return colors.size() < 2 ? 0 : static_cast<double>(i) / static_cast<double>(colors.size() - 1);
    }
};

}  // namespace gfx
