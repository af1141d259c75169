// A layer filled with a linear gradient between two points given in unit coordinates of its bounds
// ((0.5, 0) to (0.5, 1) by default: top to bottom).
#pragma once

#include <vector>

#include "gfx/Gradient.h"
#include "views/Layer.h"

namespace views {

class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

    const std::vector<gfx::Color>& colors() const { return gradient_.colors; }
    void setColors(std::vector<gfx::Color> colors);
    const std::vector<double>& locations() const { return gradient_.locations; }
    void setLocations(std::vector<double> locations);
    gfx::Point startPoint() const { return start_; }
    void setStartPoint(gfx::Point p);
    gfx::Point endPoint() const { return end_; }
    void setEndPoint(gfx::Point p);
    // "axial" (linear) or "radial" (from the start point out to the end point).
    std::string type = "axial";

    void drawInContext(gfx::Context& context) override;
    bool drawsContent() const override { return !gradient_.colors.empty(); }

private:
    gfx::Gradient gradient_;
    gfx::Point start_{0.5, 0};
    gfx::Point end_{0.5, 1};
};

}  // namespace views
