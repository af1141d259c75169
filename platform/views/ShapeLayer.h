// A layer that draws a path: filled with `fillColor`, stroked with `strokeColor` and `lineWidth` from
// `strokeStart` to `strokeEnd` (fractions of the path's length; both animatable). The path itself is animated
// by basic or keyframe animations of "path" whose values are paths; setting it never animates.
#pragma once

#include <optional>
#include <vector>

#include "gfx/Context.h"
#include "gfx/Path.h"
#include "views/Layer.h"

namespace views {

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

    const std::optional<gfx::Path>& path() const { return path_; }
    void setPath(std::optional<gfx::Path> path);
    gfx::Color fillColor() const { return model().fillColor; }
    void setFillColor(const gfx::Color& c) { setValue("fillColor", c); }
    gfx::Color strokeColor() const { return model().strokeColor; }
    void setStrokeColor(const gfx::Color& c) { setValue("strokeColor", c); }
    double lineWidth() const { return model().lineWidth; }
    void setLineWidth(double w) { setValue("lineWidth", w); }
    double strokeStart() const { return model().strokeStart; }
    void setStrokeStart(double s) { setValue("strokeStart", s); }
    double strokeEnd() const { return model().strokeEnd; }
    void setStrokeEnd(double e) { setValue("strokeEnd", e); }
    gfx::FillRule fillRule = gfx::FillRule::nonZero;
    gfx::LineCap lineCap = gfx::LineCap::butt;
    gfx::LineJoin lineJoin = gfx::LineJoin::miter;
    std::vector<double> lineDashPattern;
    double lineDashPhase = 0;

    void drawInContext(gfx::Context& context) override;
    bool drawsContent() const override;
    // The path on screen now: an animation's value of "path" while one runs, else the model path.
    std::optional<gfx::Path> presentationPath() const;
    // Drawn anew each frame, as its stroke and colours animate.
    bool cachesContent() const override { return false; }

private:
    bool hasPathAnimation() const;
    std::optional<gfx::Path> path_;
};

}  // namespace views
