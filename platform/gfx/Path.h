// A vector path (lines, Bézier curves, arcs, rectangles, ellipses) in its own coordinates; it can be filled or
// stroked by a Context, tested for containment and measured.
#pragma once

#include "gfx/Geometry.h"

#include <cairo.h>

#include <optional>

namespace gfx {

enum class FillRule { nonZero, evenOdd };

class Path {
public:
    Path();
    ~Path();
    Path(const Path& other);
    Path& operator=(const Path& other);

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double cornerRadius);
    static Path ellipse(const Rect& r);

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    // Angles in radians from +x; `clockwise` as seen on screen (y down), that is with growing angles.
    // Without a current point the arc starts with a move, otherwise with a line to its start.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // A line towards `corner` that turns into an arc of `radius` tangent to both corner-current and corner-end.
    void arcToPoint(Point corner, Point end, double radius);
    void addRect(const Rect& r);
    // Corner radius clamped to half the shorter side.
    void addRoundedRect(const Rect& r, double cornerRadius);
    void addEllipse(const Rect& r);
    void close();
    void addPath(const Path& other);
    void removeAll();

    // Transforms every point of the path.
    void apply(const AffineTransform& t);

    bool isEmpty() const;
    std::optional<Point> currentPoint() const;
    // Bounds of the path's points (an empty path: Rect::null()).
    Rect bounds() const;
    bool contains(Point p, FillRule rule = FillRule::nonZero) const;

    // Appends the path to a cairo context's current path, in its user space.
    void appendTo(cairo_t* cr) const;

private:
    cairo_t* cr_;
};

}  // namespace gfx
