// A drawing context on cairo with the drawing platform's model: a graphics state stack (colours, alpha, blend
// mode, shadow, clip, mask, line style, transform), a current path consumed by fill and stroke, gradients,
// images and text. Coordinates are points with y growing downwards.
#pragma once

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "gfx/Gradient.h"
#include "gfx/Image.h"
#include "gfx/Path.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

namespace gfx {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

enum class BlendMode {
    normal,
    multiply,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    softLight,
    hardLight,
    difference,
    exclusion,
    hue,
    saturation,
    color,
    luminosity,
    clear,
    copy,
    sourceIn,
    sourceOut,
    sourceAtop,
    destinationOver,
    destinationIn,
    destinationOut,
    destinationAtop,
    xorMode,
    plusLighter,
};

struct Shadow {
    Size offset;      // points, y down
    double blur = 0;  // points; about twice the Gaussian sigma
    Color color = Color::clear();
    bool operator==(const Shadow&) const = default;
};

class TextLayout;

class Context {
public:
    // Draws on `cr` (takes a new reference). `deviceScale` is the number of pixels per point of the target,
    // used for shadow offsets and blur, which are not affected by the transform.
    explicit Context(cairo_t* cr, double deviceScale = 1);
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    cairo_t* cairo() const { return cr_; }
    double deviceScale() const { return deviceScale_; }

    // ---- state ----
    void save();
    void restore();  // an unbalanced restore is ignored

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    // The transform from user space to the context's base space (points, before the device scale).
    AffineTransform ctm() const;

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    Color fillColor() const;
    Color strokeColor() const;
    void setAlpha(double alpha);
    double alpha() const;
    void setBlendMode(BlendMode mode);
    void setShadow(Size offset, double blur, const Color& color);
    void clearShadow();

    void setLineWidth(double width);
    double lineWidth() const;
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths alternate on and off; empty for a solid line.
    void setLineDash(double phase, const std::vector<double>& lengths);

    // ---- current path (in user space at the time it is painted) ----
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    void quadCurveTo(Point c, Point end);
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void arcToPoint(Point corner, Point end, double radius);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double cornerRadius);
    void addEllipse(const Rect& r);
    void addPath(const Path& path);
    void closePath();
    Path& path() { return path_; }

    // ---- painting; fill and stroke consume the current path ----
    void fillPath(FillRule rule = FillRule::nonZero);
    void strokePath();
    void fillPath(const Path& path, FillRule rule = FillRule::nonZero);
    void strokePath(const Path& path);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void strokeEllipse(const Rect& r);
    // Makes the rectangle transparent (no shadow, alpha or blend mode).
    void clearRect(const Rect& r);
    // Fills the whole clip with the fill colour.
    void fillAll();

    // ---- clipping (part of the saved state); the clip functions consume the current path ----
    void clip(FillRule rule = FillRule::nonZero);
    void clipToRect(const Rect& r);
    void clipToPath(const Path& path, FillRule rule = FillRule::nonZero);
    // Further drawing is limited to `rect`, weighted by the alpha of `mask` drawn into it.
    void clipToMask(const Rect& rect, const Image& mask);
    Rect clipBoundingBox() const;

    // ---- gradients fill the clip; `extend` continues the end colours beyond the ends ----
    void drawLinearGradient(const Gradient& g, Point start, Point end, bool extend = true);
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, bool extend = true);

    // ---- images, upright (orientation applied), scaled into `rect` ----
    void drawImage(const Image& image, const Rect& rect);
    void drawImage(const Image& image, Point at);

    void drawText(const TextLayout& layout, Point topLeft);

    // Runs `draw` with the state's alpha, blend mode, shadow and mask applied. `draw` may run more than once,
    // on different cairo contexts that share this one's transform and line style.
    void paint(const std::function<void(cairo_t*)>& draw);
    // The same for a drawing in one colour whose parts don't overlap (a fill, a stroke, plain text): `draw`
    // multiplies its colour's alpha by the alpha it is given. With normal blending and no mask the state's
    // alpha is passed in and the drawing goes straight onto the target, which gives the pixels of drawing it
    // opaque into a scratch bitmap and blending that at the alpha, without the scratch bitmap.
    void paintInOneColor(const std::function<void(cairo_t*, double alpha)>& draw);

protected:
    Context();
    void attach(cairo_t* cr, double deviceScale);

private:
    struct State;
    State& state();
    const State& state() const;
    void drawShadow(const std::function<void(cairo_t*)>& draw);

    cairo_t* cr_ = nullptr;
    double deviceScale_ = 1;
    Path path_;
    std::vector<State> states_;
};

// A context drawing into a new bitmap of `size` points at `scale` pixels per point, transparent, or black
// when `opaque`.
class BitmapContext : public Context {
public:
    BitmapContext(Size size, double scale = 1, bool opaque = false);
    ~BitmapContext() override;

    // False when the size was empty or too large; drawing then goes nowhere and makeImage() is nullptr.
    bool isValid() const { return valid_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    // A snapshot of what has been drawn so far.
    std::shared_ptr<Image> makeImage() const;

private:
    cairo_surface_t* surface_;
    Size size_;
    double scale_;
    bool valid_;
};

}  // namespace gfx
