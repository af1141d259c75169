/*
 * Moves the discs one frame at a time under two forces: a spring pulling each towards its anchor
 * and a push between overlapping neighbours. A step first copies positions and reaches, then works
 * out every velocity from that copy, and only then moves the discs, so no disc reacts to a
 * half-updated layout.
 */
#include "ViewControllers/timeline/TimelinePhysics.h"

#include <algorithm>
#include <cmath>

namespace murvel {

// Scales the longer component to 1 rather than the length: (3, 4) becomes (0.75, 1). A zero vector
// stays zero, which avoids dividing by it.
gfx::Point directionByMaxComponent(double dx, double dy) {
    double larger = std::max(std::fabs(dx), std::fabs(dy));
    if (larger == 0) return {0, 0};
    return {dx / larger, dy / larger};
}

TimelinePhysics::TimelinePhysics(const gfx::Rect& frame, std::uint64_t seed) : frame_(frame), random_(seed) {}

double TimelinePhysics::kick() {
    // A random 64-bit integer over 2^64, and a sign at even odds.
    double r = static_cast<double>(random_()) / 18446744073709551616.0;
    double size = 0.2 + 0.8 * r;
    return (random_() & 1) ? size : -size;
}

bool TimelinePhysics::step() {
    // Vertical distances are multiplied by k for the forces and the movement is divided by it
    // again at the end, so k must not be zero.
    const double k = scale_;
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(items_.size());
    bodies_.resize(items_.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const TimelinePhysicsData& a = *items_[i];
        bodies_[i] = {a.x(), a.y(), a.radius() * a.scale()};
    }
    const Body* bodies = bodies_.data();
    bool moving = false;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        TimelinePhysicsData& a = *items_[i];
        const double ax = bodies[i].x, ay = bodies[i].y, reach = bodies[i].reach;
        double dx = ax - a.anchorX();
        double dy = (ay - a.anchorY()) * k;
        double d = std::sqrt(dx * dx + dy * dy);
        gfx::Point spring = directionByMaxComponent(dx, dy);
        double fx = -spring.x * 0.01 * d, fy = -spring.y * 0.01 * d;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, i - Neighbours);
        const std::ptrdiff_t to = std::min(count, i + Neighbours);
        for (std::ptrdiff_t j = from; j < to; ++j) {
            if (j == i) continue;
            const Body& b = bodies[j];
            double ddx = ax - b.x, ddy = (ay - b.y) * k;
            double distanceSquared = ddx * ddx + ddy * ddy;
            double m = reach + b.reach + 1;
            // Skips pairs out of reach before paying for the square root.
            if (distanceSquared >= m * m && distanceSquared >= 0.0001) continue;
            double dd = std::sqrt(distanceSquared);
            // Coinciding discs have no usable direction to push along, so random kicks separate
            // them.
            if (dd < 0.01) {
                fx += kick();
                fy += kick();
            } else if (dd < m) {
                gfx::Point push = directionByMaxComponent(ddx, ddy);
                // Strength grows with overlap: two reaches of 20 give m = 41, and at distance 20.5
                // the push is 10.
                double strength = 20 * (m - dd) / m;
                fx += push.x * strength;
                fy += push.y * strength;
            }
        }
        double vx = (a.velocityX() + fx) * a.friction();
        double vy = (a.velocityY() + fy) * a.friction();
        if (vx > -0.001 && vx < 0.001) vx = 0;
        if (vy > -0.001 && vy < 0.001) vy = 0;
        a.setVelocityX(vx);
        a.setVelocityY(vy);
        // Force counts as well as speed, so a disc that is momentarily still but being pulled
        // keeps the simulation running.
        if (vx < -0.01 || vx > 0.01 || vy < -0.01 || vy > 0.01 ||
            std::max(std::fabs(fx), std::fabs(fy)) > 0.01)
            moving = true;
    }
    for (TimelinePhysicsData* item : items_) {
        item->setX(item->x() + item->velocityX());
        item->setY(item->y() + item->velocityY() / k);
    }
    return moving;
}

}  // namespace murvel
