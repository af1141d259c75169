/*
 * Draws paths, gradients, images and text through a cairo context, with the alpha, blend mode,
 * shadow and image mask that cairo does not keep as state of its own. Those live in a stack of
 * State that save() and restore() move in step with cairo's stack; matrix, clip and line style
 * stay in cairo. Fills, strokes, gradients and images are handed as a callback to paint(), or to
 * its shortcut paintInOneColor(), which lays the shadow first, then the drawing, by way of a group
 * when alpha or a mask asks for one. BitmapContext puts the same drawing on a bitmap it owns and
 * hands out copies as images.
 */
#include "gfx/Context.h"

#include "gfx/BitmapMemory.h"
#include "gfx/BoxBlur.h"
#include "gfx/ImageCodec.h"
#include "gfx/ScaledImageCache.h"
#include "gfx/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// Takes over the caller's reference without adding one: the surface is destroyed when the last
// copy of the pointer goes.
SurfacePtr adopt(cairo_surface_t* s) {
    return SurfacePtr(s, cairo_surface_destroy);
}

cairo_operator_t cairoOperator(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal:
            return CAIRO_OPERATOR_OVER;
        case BlendMode::multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::colorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::colorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::softLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::hardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::hue:
            return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::saturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::color:
            return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::luminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case BlendMode::clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::sourceIn:
            return CAIRO_OPERATOR_IN;
        case BlendMode::sourceOut:
            return CAIRO_OPERATOR_OUT;
        case BlendMode::sourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case BlendMode::destinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::destinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::destinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::destinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::xorMode:
            return CAIRO_OPERATOR_XOR;
        case BlendMode::plusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    // Reached only by a value that no case names, which then paints as normal.
    return CAIRO_OPERATOR_OVER;
}

// cairo takes the colour unpremultiplied, as Color holds it, so an alpha can be multiplied in
// without touching the components.
void setSource(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

cairo_fill_rule_t cairoRule(FillRule rule) {
    return rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Line style and transform of `from`, so that a drawing replayed on `to` has the same shape.
void copyDrawingState(cairo_t* from, cairo_t* to) {
    // Clip, operator and source are not carried over. drawShadow() relies on that for the clip: a
    // shape outside it can still cast a shadow into it.
    cairo_matrix_t m;
    cairo_get_matrix(from, &m);
    cairo_set_matrix(to, &m);
    cairo_set_line_width(to, cairo_get_line_width(from));
    cairo_set_line_cap(to, cairo_get_line_cap(from));
    cairo_set_line_join(to, cairo_get_line_join(from));
    cairo_set_miter_limit(to, cairo_get_miter_limit(from));
    cairo_set_fill_rule(to, cairo_get_fill_rule(from));
    int count = cairo_get_dash_count(from);
    std::vector<double> dashes(static_cast<size_t>(count));
    double offset = 0;
    if (count > 0) cairo_get_dash(from, dashes.data(), &offset);
    cairo_set_dash(to, dashes.data(), count, offset);
}

// Stops are added in the order of the colours, and cairo keeps that order for stops at the same
// offset, so two colours at one location make a sharp edge.
void addStops(cairo_pattern_t* pattern, const Gradient& g) {
    for (size_t i = 0; i < g.colors.size(); ++i) {
        const Color& c = g.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(g.locationAt(i), 0.0, 1.0), c.red, c.green,
                                          c.blue, c.alpha);
    }
}

}  // namespace

// The part of the drawing state that cairo_save() does not cover. A copy is made at each save();
// the mask is shared between copies, so its pixels must not change once it is set (clipToMask()
// makes a new surface instead).
struct Context::State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1;
    BlendMode blend = BlendMode::normal;
    Shadow shadow;
    SurfacePtr mask;  // A8, device pixels of the target
};

// Leaves the cairo context to attach(), which BitmapContext calls once its surface exists.
Context::Context() = default;

// Adds a reference for the destructor to drop, so the caller keeps its own and still has to
// destroy it.
Context::Context(cairo_t* cr, double deviceScale) {
    attach(cairo_reference(cr), deviceScale);
}

// Takes over the reference given and adds none. A scale of zero, below zero or NaN becomes 1, as
// ctm() divides by it. The scale is only noted here: the matrix of `cr` must already contain it,
// as BitmapContext sees to with cairo_scale().
void Context::attach(cairo_t* cr, double deviceScale) {
    cr_ = cr;
    deviceScale_ = deviceScale > 0 ? deviceScale : 1;
    states_.assign(1, State{});
}

Context::~Context() {
    if (cr_) cairo_destroy(cr_);
}

// The reference points into the vector, so it holds only until the next save() or restore().
// paint() keeps one while it runs the callback, which therefore must not call either on this
// context.
Context::State& Context::state() {
    return states_.back();
}
const Context::State& Context::state() const {
    return states_.back();
}

// Both stacks grow together. The current path is in neither, so a path begun before save() goes on
// after it and after restore().
void Context::save() {
    cairo_save(cr_);
    states_.push_back(state());
}

// The first state is never popped. A restore() without its save() is ignored as a whole, since
// cairo_restore() would put the context in an error state for good.
void Context::restore() {
    if (states_.size() <= 1) return;
    cairo_restore(cr_);
    states_.pop_back();
}

void Context::translate(double tx, double ty) {
    cairo_translate(cr_, tx, ty);
}
void Context::scale(double sx, double sy) {
    cairo_scale(cr_, sx, sy);
}
void Context::rotate(double radians) {
    cairo_rotate(cr_, radians);
}

// `t` acts on coordinates before the matrix already in force, as translate(), scale() and rotate()
// do.
void Context::concat(const AffineTransform& t) {
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr_, &m);
}

// Takes the device scale back out of cairo's matrix, so callers see the transform they built: at a
// device scale of 2, an xx of 4 comes back as 2.
AffineTransform Context::ctm() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    double s = 1 / deviceScale_;
    return AffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}.concat(AffineTransform::makeScale(s, s));
}

void Context::setFillColor(const Color& c) {
    state().fill = c;
}
void Context::setStrokeColor(const Color& c) {
    state().stroke = c;
}
Color Context::fillColor() const {
    return state().fill;
}
Color Context::strokeColor() const {
    return state().stroke;
}
void Context::setAlpha(double alpha) {
    // NaN counts as opaque. std::clamp would let it through, and it would then fail both the `<=
    // 0` and the `>= 1` tests of paint().
    state().alpha = std::clamp(std::isnan(alpha) ? 1.0 : alpha, 0.0, 1.0);
}
double Context::alpha() const {
    return state().alpha;
}
void Context::setBlendMode(BlendMode mode) {
    state().blend = mode;
}
// Offset and blur are kept as given. drawShadow() multiplies them by the device scale alone, so
// scaling or rotating the context does not change them. A negative or NaN blur becomes 0.
void Context::setShadow(Size offset, double blur, const Color& color) {
    state().shadow = Shadow{offset, std::max(0.0, blur), color};
}
void Context::clearShadow() {
    state().shadow = Shadow{};
}

// The line style is held by cairo, so cairo_save() covers it; a setting added here must also go
// into copyDrawingState(), or shadows of strokes would differ from the strokes.
void Context::setLineWidth(double width) {
    cairo_set_line_width(cr_, std::max(0.0, width));
}
double Context::lineWidth() const {
    return cairo_get_line_width(cr_);
}
void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}
void Context::setMiterLimit(double limit) {
    cairo_set_miter_limit(cr_, limit);
}

void Context::setLineDash(double phase, const std::vector<double>& lengths) {
    // cairo puts the context in an error state for negative or all-zero dashes; treat those as solid.
    bool usable =
        std::all_of(lengths.begin(), lengths.end(), [](double d) { return d >= 0 && std::isfinite(d); }) &&
        std::any_of(lengths.begin(), lengths.end(), [](double d) { return d > 0; });
    // An empty list also ends up here, as any_of finds nothing in it: that is how dashing is
    // turned off. {4, 0} is usable, {0, 0} and {4, -1} are not.
    if (!usable)
        cairo_set_dash(cr_, nullptr, 0, 0);
    else
        cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

// The path is collected in path_ rather than in cairo, with points as given. They meet the matrix
// only when the path is filled, stroked or clipped, so a transform set after moveTo() still moves
// that point.
void Context::beginPath() {
    path_.removeAll();
}
void Context::moveTo(Point p) {
    path_.moveTo(p);
}
void Context::lineTo(Point p) {
    path_.lineTo(p);
}
void Context::curveTo(Point c1, Point c2, Point end) {
    path_.curveTo(c1, c2, end);
}
void Context::quadCurveTo(Point c, Point end) {
    path_.quadCurveTo(c, end);
}
void Context::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    path_.arc(center, radius, startAngle, endAngle, clockwise);
}
void Context::arcToPoint(Point corner, Point end, double radius) {
    path_.arcToPoint(corner, end, radius);
}
void Context::addRect(const Rect& r) {
    path_.addRect(r);
}
void Context::addRoundedRect(const Rect& r, double cornerRadius) {
    path_.addRoundedRect(r, cornerRadius);
}
void Context::addEllipse(const Rect& r) {
    path_.addEllipse(r);
}
void Context::addPath(const Path& path) {
    path_.addPath(path);
}
void Context::closePath() {
    path_.close();
}

// Uses up the current path: it is emptied before painting, and so also when an alpha of 0 means
// nothing is painted.
void Context::fillPath(FillRule rule) {
    Path p = path_;
    path_.removeAll();
    fillPath(p, rule);
}

void Context::strokePath() {
    Path p = path_;
    path_.removeAll();
    strokePath(p);
}

// The callback can run twice, on a recording for the shadow and then on the target, so it sets
// path, rule and source each time. The alpha passed in multiplies the colour's: 0.5 of a colour
// with alpha 0.5 gives a source of 0.25.
void Context::fillPath(const Path& path, FillRule rule) {
    Color color = state().fill;
    paintInOneColor([&](cairo_t* cr, double alpha) {
        cairo_new_path(cr);
        path.appendTo(cr);
        cairo_set_fill_rule(cr, cairoRule(rule));
        setSource(cr, color.withAlpha(color.alpha * alpha));
        cairo_fill(cr);
    });
}

void Context::strokePath(const Path& path) {
    Color color = state().stroke;
    paintInOneColor([&](cairo_t* cr, double alpha) {
        cairo_new_path(cr);
        path.appendTo(cr);
        setSource(cr, color.withAlpha(color.alpha * alpha));
        cairo_stroke(cr);
    });
}

void Context::fillRect(const Rect& r) {
    fillPath(Path::rect(r));
}
void Context::strokeRect(const Rect& r) {
    strokePath(Path::rect(r));
}
void Context::fillEllipse(const Rect& r) {
    fillPath(Path::ellipse(r));
}
void Context::strokeEllipse(const Rect& r) {
    strokePath(Path::ellipse(r));
}

// Goes past paint(), so alpha, blend mode, shadow and mask have no say; only the clip limits what
// is cleared. A rectangle of negative width or height is turned the right way round first.
void Context::clearRect(const Rect& r) {
    Rect s = r.standardized();
    if (s.isNull()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, s.x(), s.y(), s.width(), s.height());
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// cairo_paint() has no shape of its own: it covers everything inside the clip.
void Context::fillAll() {
    Color color = state().fill;
    paintInOneColor([&](cairo_t* cr, double alpha) {
        setSource(cr, color.withAlpha(color.alpha * alpha));
        cairo_paint(cr);
    });
}

void Context::clip(FillRule rule) {
    Path p = path_;
    path_.removeAll();
    clipToPath(p, rule);
}

void Context::clipToRect(const Rect& r) {
    clipToPath(Path::rect(r));
}

// cairo_clip() intersects with the clip in force, so a clip can only shrink until restore() brings
// the old one back. An empty path clips everything away.
void Context::clipToPath(const Path& path, FillRule rule) {
    cairo_new_path(cr_);
    path.appendTo(cr_);
    cairo_fill_rule_t old = cairo_get_fill_rule(cr_);
    cairo_set_fill_rule(cr_, cairoRule(rule));
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, old);
}

// cairo clips to shapes only, so the mask is kept in the state as an A8 surface of the target's
// size, which paint() applies to each drawing. On a target that is not an image surface, or when
// the surface cannot be made, the rectangle alone clips and the earlier mask stays.
void Context::clipToMask(const Rect& rect, const Image& mask) {
    clipToRect(rect);
    cairo_surface_t* target = cairo_get_target(cr_);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
    int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    SurfacePtr combined = adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(combined.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_t* mcr = cairo_create(combined.get());
    // Start from the coverage so far: the earlier mask, or full coverage when there is none.
    if (state().mask)
        cairo_set_source_surface(mcr, state().mask.get(), 0, 0);
    else
        cairo_set_source_rgba(mcr, 0, 0, 0, 1);
    cairo_paint(mcr);
    // Keep the old mask only where the new one covers it.
    copyDrawingState(cr_, mcr);
    {
        // A fresh Context has alpha 1, no shadow and no mask, so the current state does not colour
        // the mask. sourceIn multiplies the two coverages: 0.5 drawn over 0.5 leaves 0.25.
        Context drawer(mcr, deviceScale_);
        drawer.setBlendMode(BlendMode::sourceIn);
        drawer.drawImage(mask, rect);
    }
    cairo_destroy(mcr);
    // A new surface takes the place of the old one in this state only; states saved earlier go on
    // sharing theirs, which restore() brings back.
    state().mask = combined;
}

// In the coordinates of the current matrix. The image mask is not considered, so less than this
// box may be visible.
Rect Context::clipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return {x1, y1, x2 - x1, y2 - y1};
}

void Context::drawLinearGradient(const Gradient& g, Point start, Point end, bool extend) {
    if (g.colors.empty()) return;
    // The gradient fills the whole clip. Without `extend` it is transparent beyond its ends, with
    // it the end colours go on.
    paint([&](cairo_t* cr) {
        cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        addStops(pattern, g);
        cairo_pattern_set_extend(pattern, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        // The context holds its own reference to the source, so the pattern can be let go of here.
        cairo_pattern_destroy(pattern);
    });
}

void Context::drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                                 double endRadius, bool extend) {
    // Without colours there is nothing to paint, not even a shadow. Negative radii count as 0
    // below.
    if (g.colors.empty()) return;
    paint([&](cairo_t* cr) {
        cairo_pattern_t* pattern =
            cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(0.0, startRadius), endCenter.x,
                                        endCenter.y, std::max(0.0, endRadius));
        addStops(pattern, g);
        cairo_pattern_set_extend(pattern, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
    });
}

void Context::drawImage(const Image& image, const Rect& rect) {
    Rect r = rect.standardized();
    Size size = image.size();
    if (r.isEmpty() || size.isEmpty()) return;
    // Shown smaller than it is, upright on a bitmap: a copy scaled once to the shown pixel size (with the
    // good filter) and placed with a bilinear one looks the same and skips the convolution over the whole
    // source.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    if (cairo_surface_get_type(cairo_get_group_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE && ctm.xy == 0 &&
        ctm.yx == 0 && ctm.xx > 0 && ctm.yy > 0) {
        // The size in device pixels, to the nearest whole: 50.3 units at a matrix scale of 2 are
        // 100.6, so 101 pixels.
        long width = std::lround(r.width() * ctm.xx), height = std::lround(r.height() * ctm.yy);
        double shownWidth = size.width * image.scale(), shownHeight = size.height * image.scale();
        // One side shown smaller than the source is enough. When the cache gives no copy, the
        // drawing falls through to the source itself.
        if ((double(width) < shownWidth || double(height) < shownHeight) && width <= Image::kMaxSide &&
            height <= Image::kMaxSide) {
            if (auto copy = ScaledImageCache::shared().scaled(image, int(width), int(height), true)) {
                // The copy is the shown size to within half a pixel: placed as it is on whole pixels (its
                // edge pixels repeated up to the rectangle's edges) rather than stretched by that hair, which
                // took pixman's slow transformed path (a page of 210 thumbnails spent 40% of its frame
                // there). The rectangle reaches at most a pixel past the copy, into its border of repeated
                // edge pixels: no edge needs extending, which under a rounded clip took pixman's general
                // path, a row or a few at a time.
                paint([&](cairo_t* cr) {
                    cairo_save(cr);
                    cairo_new_path(cr);
                    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
                    double x = r.x(), y = r.y();
                    cairo_user_to_device(cr, &x, &y);
                    // The rectangle was added under the user's matrix and stays where it is, as
                    // cairo keeps paths in device space. From here on the source is placed in
                    // device pixels.
                    cairo_identity_matrix(cr);
                    // The 1 taken off is the copy's border: with the left edge at 20.4 the surface
                    // goes to 19, and its first pixel inside the border lands on 20.
                    cairo_set_source_surface(cr, copy->surface(), std::round(x) - 1, std::round(y) - 1);
                    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                    cairo_fill(cr);
                    cairo_restore(cr);
                });
                return;
            }
        }
    }
    // Images enlarged, rotated, skewed or mirrored come here, as do those drawn on a target
    // without pixels.
    paint([&](cairo_t* cr) { paintImage(cr, image, r, CAIRO_FILTER_GOOD); });
}

void Context::drawImage(const Image& image, Point at) {
    drawImage(image, Rect{at, image.size()});
}

void Context::drawText(const TextLayout& layout, Point topLeft) {
    layout.draw(*this, topLeft);
}

// Calls `draw` on a recording for the shadow, if there is one, and then on cr_. The callback must
// give the same drawing each time and leave matrix and clip as it found them.
void Context::paint(const std::function<void(cairo_t*)>& draw) {
    const State& s = state();
    if (s.alpha <= 0) return;
    if (s.shadow.color.alpha > 0) drawShadow(draw);
    cairo_operator_t op = cairoOperator(s.blend);
    if (s.alpha >= 1 && !s.mask) {
        cairo_operator_t old = cairo_get_operator(cr_);
        if (op != old) cairo_set_operator(cr_, op);
        draw(cr_);
        cairo_set_operator(cr_, old);
        return;
    }
    // Drawn into a group first and then laid down as one, so that overlapping parts of a drawing
    // do not show through each other when faded.
    cairo_save(cr_);
    cairo_push_group(cr_);
    // Within the group the parts simply lie over each other; the blend mode applies once, when the
    // group meets the target.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    draw(cr_);
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_set_operator(cr_, op);
    if (!s.mask) {
        cairo_set_source(cr_, group);
        cairo_paint_with_alpha(cr_, s.alpha);
    } else {
        // cairo_mask_surface() takes no alpha, so the state's alpha has to go into a group of its
        // own before it.
        if (s.alpha < 1) {
            cairo_push_group(cr_);
            cairo_set_source(cr_, group);
            cairo_paint_with_alpha(cr_, s.alpha);
            cairo_pattern_destroy(group);
            group = cairo_pop_group(cr_);
        }
        // The source must be set before the matrix is reset: cairo ties a pattern to the matrix in
        // force at that moment. The mask is in device pixels and needs the identity matrix.
        cairo_set_source(cr_, group);
        cairo_identity_matrix(cr_);
        cairo_mask_surface(cr_, s.mask.get(), 0, 0);
    }
    cairo_pattern_destroy(group);
    cairo_restore(cr_);
}

// For drawings that touch each pixel once in a single colour, where multiplying alpha into the
// colour gives what a group would, without the cost of one. `draw` gets the alpha to multiply in,
// or 1 when paint() takes care of it.
void Context::paintInOneColor(const std::function<void(cairo_t*, double alpha)>& draw) {
    const State& s = state();
    if (s.alpha >= 1 || s.alpha <= 0 || s.mask || s.blend != BlendMode::normal) {
        paint([&](cairo_t* cr) { draw(cr, 1); });
        return;
    }
    // The shadow takes the state's alpha itself.
    if (s.shadow.color.alpha > 0) drawShadow([&](cairo_t* cr) { draw(cr, 1); });
    cairo_operator_t old = cairo_get_operator(cr_);
    if (old != CAIRO_OPERATOR_OVER) cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    draw(cr_, s.alpha);
    if (old != CAIRO_OPERATOR_OVER) cairo_set_operator(cr_, old);
}

// Records the drawing, renders the part that matters into an A8 surface, blurs that and paints the
// shadow's colour through it. Called before the drawing itself, so the shadow lies beneath.
void Context::drawShadow(const std::function<void(cairo_t*)>& draw) {
    const State& s = state();
    // Record the drawing to learn where it lands in device space.
    SurfacePtr recording = adopt(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    cairo_t* rcr = cairo_create(recording.get());
    copyDrawingState(cr_, rcr);
    draw(rcr);
    cairo_destroy(rcr);
    double x, y, w, h;
    cairo_recording_surface_ink_extents(recording.get(), &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return;

    // In device pixels, sigma being half the blur: a blur of 8 at scale 2 gives a sigma of 8 and a
    // margin of 25. BoxBlur then uses boxes of 15, 15 and 17 pixels, which reach 7 + 7 + 8 = 22,
    // within the margin.
    double sigma = s.shadow.blur * deviceScale_ / 2;
    double dx = s.shadow.offset.width * deviceScale_, dy = s.shadow.offset.height * deviceScale_;
    int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
    // Only the part that can reach the clip matters.
    double cx1, cy1, cx2, cy2;
    // Clip extents come in user space; under the identity matrix they are device pixels, like the
    // extents of the recording.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &cx1, &cy1, &cx2, &cy2);
    cairo_restore(cr_);
    // The clip is moved back by the offset, as the recording lies where the drawing is and not
    // where its shadow falls: with the clip starting at 100 and an offset of 10, the drawing
    // counts from 90, less the margin that the blur can carry in.
    double x1 = std::max(x, cx1 - dx) - margin, y1 = std::max(y, cy1 - dy) - margin;
    double x2 = std::min(x + w, cx2 - dx) + margin, y2 = std::min(y + h, cy2 - dy) + margin;
    if (x2 <= x1 || y2 <= y1) return;
    int ox = static_cast<int>(std::floor(x1)), oy = static_cast<int>(std::floor(y1));
    int width = static_cast<int>(std::ceil(x2)) - ox, height = static_cast<int>(std::ceil(y2)) - oy;
    // Multiplied in 64 bits, as the product of two ints can exceed an int. A shadow beyond the
    // bound is left out, while the drawing still appears.
    if (static_cast<std::int64_t>(width) * height > Image::kMaxPixels) return;

    SurfacePtr alpha = adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(alpha.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_t* acr = cairo_create(alpha.get());
    // Moves device position (ox, oy) to the surface's first pixel. Only coverage is kept, as the
    // shadow has a single colour.
    cairo_set_source_surface(acr, recording.get(), -ox, -oy);
    cairo_paint(acr);
    cairo_destroy(acr);
    // cairo has to finish its drawing before the bytes are changed directly, and to be told
    // afterwards that they were.
    cairo_surface_flush(alpha.get());
    BoxBlur::blur(cairo_image_surface_get_data(alpha.get()), width, height,
                  cairo_image_surface_get_stride(alpha.get()), 1, sigma);
    cairo_surface_mark_dirty(alpha.get());

    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    Color c = s.shadow.color;
    // The state's alpha enters here, so callers pass a `draw` that leaves it out; otherwise an
    // alpha of 0.5 would count twice and give 0.25.
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * s.alpha);
    cairo_mask_surface(cr_, alpha.get(), ox + dx, oy + dy);
    cairo_restore(cr_);
}

// ---- BitmapContext ----

BitmapContext::BitmapContext(Size size, double scale, bool opaque)
    : size_(size), scale_(scale > 0 && std::isfinite(scale) ? scale : 1) {
    // Rounded up so that a partly covered last pixel has room: 10.5 units at scale 1.5 are 15.75,
    // so 16 pixels. The bounds are checked as doubles, before the conversion to int; a NaN size
    // fails them too.
    double pw = std::ceil(size.width * scale_), ph = std::ceil(size.height * scale_);
    valid_ =
        pw >= 1 && ph >= 1 && pw <= Image::kMaxSide && ph <= Image::kMaxSide && pw * ph <= Image::kMaxPixels;
    surface_ = valid_ ? ImageCodec::createSurface(static_cast<int>(pw), static_cast<int>(ph)) : nullptr;
    if (!surface_) {
        valid_ = false;
        // A surface of one pixel keeps the drawing calls working on a context that is not valid;
        // makeImage() then returns nullptr.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    }
    cairo_t* cr = cairo_create(surface_);
    // Hands over the only reference to `cr`, which ~Context() drops, so it is not destroyed here.
    attach(cr, scale_);
    if (!valid_) {
        // Nothing drawn may show.
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
    }
    // Units from here on are those of `size`, not pixels. This is the scale that ctm() takes out
    // again.
    cairo_scale(cr, scale_, scale_);
    // The surface has an alpha channel either way: opaque means it starts as black, and
    // clearRect() can still make parts transparent.
    if (opaque && valid_) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
}

// Runs before ~Context() destroys cr_, which is fine as the cairo context holds its own reference
// to the surface.
BitmapContext::~BitmapContext() {
    cairo_surface_destroy(surface_);
}

// Copies the pixels, so drawing on after this does not change an image already made.
std::shared_ptr<Image> BitmapContext::makeImage() const {
    if (!valid_) return nullptr;
    cairo_surface_flush(surface_);
    int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    // Every pixel is copied over: the new bitmap need not be cleared first.
    cairo_surface_t* copy = BitmapMemory::createSurface(w, h, false);
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface_, 0, 0);
    // SOURCE replaces the pixels, alpha included. The default operator would blend with the
    // undefined contents of the new bitmap.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto image = std::make_shared<Image>(copy, scale_);
    // Drops the reference from createSurface(); the image has to hold one of its own.
    cairo_surface_destroy(copy);
    return image;
}

}  // namespace gfx
