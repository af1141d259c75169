// The timeline's force model: each disc is pulled by a spring towards its anchor (its column beside the axis,
// at its own time) and pushed away from the neighbours it overlaps. One step runs over a range of a list
// sorted by axis position, looks at no more than 50 neighbours on each side, and answers whether anything
// still moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ViewControllers/timeline/TimelinePhysicsData.h"
#include "gfx/Geometry.h"

namespace murvel {

// The direction of (dx, dy) scaled so that its larger component is ±1 (both ±1 when they are equal in size);
// (0, 0) for (0, 0). The topics' force layout shares it.
gfx::Point directionByMaxComponent(double dx, double dy);

class TimelinePhysics {
public:
    static constexpr std::ptrdiff_t Neighbours = 50;

    explicit TimelinePhysics(const gfx::Rect& frame, std::uint64_t seed = std::random_device{}());

    void updateScale(double scale) { scale_ = scale; }
    double scale() const { return scale_; }
    const gfx::Rect& frame() const { return frame_; }
    // Restarts the random source of the kicks that part two discs on one point.
    void seed(std::uint64_t seed) { random_.seed(seed); }

    // One step over data[start, end) (mode 0, the only mode; `edgePosition` is not used by it). Items are
    // reached through `*data[i]`, so a list of pointers to any TimelinePhysicsData subclass will do.
    template <class List>
    bool applyPhysicsOnData(List& data, std::size_t start, std::size_t end, int mode = 0,
                            double edgePosition = 0) {
        (void)mode;
        (void)edgePosition;
        if (end > data.size()) end = data.size();
        if (start >= end) return false;
        items_.clear();
        items_.reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            items_.push_back(&static_cast<TimelinePhysicsData&>(*data[i]));
        return step();
    }

private:
    bool step();
    double kick();

    // What a step reads of each neighbour, copied side by side once per step: the inner loop looks at about a
    // hundred neighbours per disc, and the discs themselves lie scattered over the heap.
    struct Body {
        double x, y, reach;
    };

    double scale_ = 1.0;
    gfx::Rect frame_;
    std::mt19937_64 random_;
    std::vector<TimelinePhysicsData*> items_;
    std::vector<Body> bodies_;
};

}  // namespace murvel
