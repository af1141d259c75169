// A vector path (lines, Bézier curves, arcs, rectangles, ellipses) in its own coordinates; it can be filled
// or stroked by a Context, tested for containment and measured.
#pragma once

#include "gfx/Geometry.h"

#include <cairo.h>

#include <optional>
#include <vector>

namespace gfx {

enum class FillRule { nonZero, evenOdd };

// One element of a path as stored: a move, a line, a cubic curve (quadratic curves are stored as cubics) or a
// close. `points` holds the end point (move, line) or the two control points and the end point (curve).
struct PathElement {
    enum class Type { moveTo, lineTo, curveTo, close };
    Type type = Type::moveTo;
    Point points[3];
    // Compares the points the type uses.
    bool operator==(const PathElement& other) const;
};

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
    // A line towards `corner` that turns into an arc of `radius` tangent to both corner-current and
    // corner-end.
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

    // The elements in order. A move directly after a move replaces it, as the drawing library keeps only the
    // last one; a close is followed by a move to the subpath's start.
    std::vector<PathElement> elements() const;
    // Same elements, same points.
    bool operator==(const Path& other) const { return elements() == other.elements(); }
    // Appends elements (curves take all three points).
    void addElements(const std::vector<PathElement>& elements);

    // Appends the path to a cairo context's current path, in its user space.
    void appendTo(cairo_t* cr) const;

private:
    cairo_t* cr_;
};

}  // namespace gfx
