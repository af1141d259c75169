/*
 * Keeps a path inside a private cairo context and leaves the geometry to cairo; nothing is painted
 * on that context. Builders append to its current path in call order, and most segments start from
 * the current point left by the one before. The context's matrix is identity between calls, so
 * coordinates read back are the path's own. Copying, assignment and `addPath` go through
 * `appendTo`, while `elements` and `addElements` carry the content out and in as plain values.
 */
#include "gfx/Path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {
// The context holds its own reference to the surface, so the local one can go at once. One pixel
// is enough, because a path's coordinates are not limited by the surface.
cairo_t* scratchContext() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);
    return cr;
}
}  // namespace

Path::Path() : cr_(scratchContext()) {}
Path::~Path() {
    cairo_destroy(cr_);
}
// Each path owns a context that its destructor destroys, so a copy gets a new one and only the
// elements are carried over.
Path::Path(const Path& other) : cr_(scratchContext()) {
    other.appendTo(cr_);
}

Path& Path::operator=(const Path& other) {
    // Without this test, assigning a path to itself would clear it before it is read.
    if (this != &other) {
        cairo_new_path(cr_);
        other.appendTo(cr_);
    }
    return *this;
}

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double cornerRadius) {
    Path p;
    p.addRoundedRect(r, cornerRadius);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

void Path::moveTo(Point p) {
    cairo_move_to(cr_, p.x, p.y);
}
void Path::lineTo(Point p) {
    if (!cairo_has_current_point(cr_))
        cairo_move_to(cr_, p.x, p.y);
    else
        cairo_line_to(cr_, p.x, p.y);
}

void Path::curveTo(Point c1, Point c2, Point end) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1.x, c1.y);
    cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void Path::quadCurveTo(Point c, Point end) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c.x, c.y);
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    // The cubic with the same curve: control points two thirds of the way to the quadratic control.
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0), end.x + 2.0 / 3 * (c.x - end.x),
                   end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
}

void Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    // Written as a negation so that NaN is refused along with negative radii.
    if (!(radius >= 0) || !std::isfinite(radius)) return;
    if (!cairo_has_current_point(cr_))
        cairo_move_to(cr_, center.x + radius * std::cos(startAngle),
                      center.y + radius * std::sin(startAngle));
    // Cairo joins the current point to the arc's start with a line. It also shifts `endAngle` by
    // full turns until it lies beyond the start in the chosen direction.
    if (clockwise)
        cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
    else
        cairo_arc_negative(cr_, center.x, center.y, radius, startAngle, endAngle);
}

void Path::arcToPoint(Point corner, Point end, double radius) {
    if (!cairo_has_current_point(cr_)) {
        moveTo(corner);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    Point v1{x0 - corner.x, y0 - corner.y}, v2{end.x - corner.x, end.y - corner.y};
    double l1 = std::hypot(v1.x, v1.y), l2 = std::hypot(v2.x, v2.y);
    double cross = v1.x * v2.y - v1.y * v2.x;
    // The cross product over both lengths is the sine of the angle between the legs. When it is
    // almost zero the legs lie on one line, and the tangent length or the bisector below would
    // mean dividing by about zero, so the path just runs to the corner.
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::abs(cross) < 1e-9 * l1 * l2) {
        lineTo(corner);
        return;
    }
    v1 = v1 * (1 / l1);
    v2 = v2 * (1 / l2);
    double angle = std::acos(std::clamp(v1.x * v2.x + v1.y * v2.y, -1.0, 1.0));  // between the two legs
    // From (0, 0) around corner (10, 0) towards (10, 10) with radius 5, the angle is 90 degrees
    // and the tangent length 5. The arc then runs from (5, 0) to (10, 5) about the centre (5, 5),
    // and the negative cross product picks growing angles.
    double tangent = radius / std::tan(angle / 2);
    Point t1 = corner + v1 * tangent, t2 = corner + v2 * tangent;
    Point bisector{v1.x + v2.x, v1.y + v2.y};
    double bl = std::hypot(bisector.x, bisector.y);
    Point center = corner + bisector * (radius / std::sin(angle / 2) / bl);
    double a1 = std::atan2(t1.y - center.y, t1.x - center.x),
           a2 = std::atan2(t2.y - center.y, t2.x - center.x);
    cairo_line_to(cr_, t1.x, t1.y);
    // The arc turns the same way as the path does at the corner.
    if (cross < 0)
        cairo_arc(cr_, center.x, center.y, radius, a1, a2);
    else
        cairo_arc_negative(cr_, center.x, center.y, radius, a1, a2);
}

void Path::addRect(const Rect& r) {
    Rect s = r.standardized();
    if (s.isNull()) return;
    cairo_rectangle(cr_, s.x(), s.y(), s.width(), s.height());
}

void Path::addRoundedRect(const Rect& r, double cornerRadius) {
    Rect s = r.standardized();
    if (s.isNull()) return;
    // A 100 x 40 rectangle asked for radius 30 gets 20, which makes its short sides half circles.
    double radius = std::clamp(cornerRadius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) {
        addRect(s);
        return;
    }
    constexpr double kHalfPi = M_PI / 2;
    // Drops the current point, so the first arc is not joined to whatever came before. The later
    // arcs bring the straight sides with them as joining lines, and the close draws the top one.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, s.maxX() - radius, s.minY() + radius, radius, -kHalfPi, 0);
    cairo_arc(cr_, s.maxX() - radius, s.maxY() - radius, radius, 0, kHalfPi);
    cairo_arc(cr_, s.minX() + radius, s.maxY() - radius, radius, kHalfPi, M_PI);
    cairo_arc(cr_, s.minX() + radius, s.minY() + radius, radius, M_PI, 3 * kHalfPi);
    cairo_close_path(cr_);
}

void Path::addEllipse(const Rect& r) {
    Rect s = r.standardized();
    // A zero side would make the scale below singular and put the context into a lasting error
    // state.
    if (s.isNull() || s.width() == 0 || s.height() == 0) return;
    cairo_new_sub_path(cr_);
    // A unit circle stretched by half the width and height gives the ellipse. Restoring brings
    // back the matrix but keeps the path, which is not part of cairo's saved state.
    cairo_save(cr_);
    cairo_translate(cr_, s.midX(), s.midY());
    cairo_scale(cr_, s.width() / 2, s.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_close_path(cr_);
}

void Path::close() {
    cairo_close_path(cr_);
}

void Path::addPath(const Path& other) {
    other.appendTo(cr_);
}

void Path::removeAll() {
    cairo_new_path(cr_);
}

void Path::apply(const AffineTransform& t) {
    // The elements are copied out before the path is cleared, then appended under `t`, which
    // transforms them on the way in. Resetting to identity afterwards keeps the result in place
    // and lets later calls use plain coordinates.
    cairo_path_t* data = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_set_matrix(cr_, &m);
    cairo_append_path(cr_, data);
    cairo_identity_matrix(cr_);
    cairo_path_destroy(data);
}

bool Path::isEmpty() const {
    cairo_path_t* data = cairo_copy_path(cr_);
    bool empty = data->num_data == 0;
    cairo_path_destroy(data);
    return empty;
}

std::optional<Point> Path::currentPoint() const {
    if (!cairo_has_current_point(cr_)) return std::nullopt;
    double x, y;
    cairo_get_current_point(cr_, &x, &y);
    return Point{x, y};
}

Rect Path::bounds() const {
    // Cairo reports zero extents for an empty path, which would look like a rectangle at the
    // origin.
    if (isEmpty()) return Rect::null();
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    return {x1, y1, x2 - x1, y2 - y1};
}

bool Path::contains(Point p, FillRule rule) const {
    // The rule stays set on the context, so each call sets it again. The test ignores the
    // surface's size, so points outside its single pixel work too.
    cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    return cairo_in_fill(cr_, p.x, p.y);
}

bool PathElement::operator==(const PathElement& other) const {
    if (type != other.type) return false;
    // Points beyond those the type uses are ignored; two closes are equal whatever their arrays
    // hold.
    int used = type == Type::curveTo ? 3 : type == Type::close ? 0 : 1;
    for (int k = 0; k < used; ++k)
        if (points[k] != other.points[k]) return false;
    return true;
}

std::vector<PathElement> Path::elements() const {
    std::vector<PathElement> out;
    cairo_path_t* data = cairo_copy_path(cr_);
    // `length` counts the header and the points after it, so the step is 2 for a move or line, 4
    // for a curve and 1 for a close.
    for (int i = 0; i < data->num_data; i += data->data[i].header.length) {
        const cairo_path_data_t* d = &data->data[i];
        PathElement e;
        int points = 0;
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                e.type = PathElement::Type::moveTo;
                points = 1;
                break;
            case CAIRO_PATH_LINE_TO:
                e.type = PathElement::Type::lineTo;
                points = 1;
                break;
            case CAIRO_PATH_CURVE_TO:
                e.type = PathElement::Type::curveTo;
                points = 3;
                break;
            case CAIRO_PATH_CLOSE_PATH:
                e.type = PathElement::Type::close;
                break;
        }
        for (int k = 0; k < points; ++k) e.points[k] = {d[k + 1].point.x, d[k + 1].point.y};
        out.push_back(e);
    }
    cairo_path_destroy(data);
    return out;
}

// Replays elements through the builders, so their rules hold here too: a line that comes first,
// without a current point, becomes a move.
void Path::addElements(const std::vector<PathElement>& elements) {
    for (const PathElement& e : elements) {
        switch (e.type) {
            case PathElement::Type::moveTo:
                moveTo(e.points[0]);
                break;
            case PathElement::Type::lineTo:
                lineTo(e.points[0]);
                break;
            case PathElement::Type::curveTo:
                curveTo(e.points[0], e.points[1], e.points[2]);
                break;
            case PathElement::Type::close:
                close();
                break;
        }
    }
}

void Path::appendTo(cairo_t* cr) const {
    // The copy is complete before anything is appended, so a path can be added to itself.
    cairo_path_t* data = cairo_copy_path(cr_);
    cairo_append_path(cr, data);
    cairo_path_destroy(data);
}

}  // namespace gfx
