// A shape layer showing the application's logo in motion: the mark morphing through its outlines, or the ring
// around it breathing, each with a pulsing fill colour. The outlines are SVG path texts in a 3072-unit box.
//
// The animations loop (a million repeats, autoreversing) until the layer or its animations are removed.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/Path.h"
#include "views/ShapeLayer.h"

namespace murvel {

class MurvelAnimatedLoaderLayer : public views::ShapeLayer {
public:
    static constexpr double kBoxSize = 3072;
    static constexpr double kRepeatCount = 1'000'000;

    static std::shared_ptr<MurvelAnimatedLoaderLayer> create() {
        return std::make_shared<MurvelAnimatedLoaderLayer>();
    }

    // The artwork: five outlines of the mark (same elements each, largest first) and two of the ring.
    static const std::array<std::string_view, 5>& markFrames();
    static const std::array<std::string_view, 2>& ringFrames();

    // The path of `svg` fitted to a square whose side is the smaller of the rectangle's width and height, at
    // the rectangle's origin, turned by `angle` radians about its centre.
    static gfx::Path makePath(std::string_view svg, double angle, const gfx::Rect& rect, double boxSize);

    // The mark's outline (frames 1 to 5 upright, then 5 to 1 a quarter turn on) and its colour.
    void createAnimation1(double duration);
    void createColorAnimation1(double duration);
    // The ring's outline and colour.
    void createAnimation2(double duration);
    void createColorAnimation2(double duration);

private:
    // Loops the layer's outline through the texts at their angles; the layer shows the first meanwhile.
    void animateOutline(const std::vector<std::pair<std::string_view, double>>& frames, double duration);
};

}  // namespace murvel
