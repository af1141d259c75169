/*
 * Draws an optional path, filled and then stroked, using one snapshot of the layer's presentation
 * values. The model path is held here, while an animated path arrives in the snapshot's extra
 * values under "path" and takes precedence. A stroke covering the full length goes straight
 * through the context; a partial one is flattened, measured and cut on the cairo context.
 */
#include "views/ShapeLayer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace views {

// An empty optional leaves nothing to draw unless an animation of "path" supplies a shape.
void ShapeLayer::setPath(std::optional<gfx::Path> path) {
    path_ = std::move(path);
    setNeedsDisplay();
}

namespace {

// Strokes the part of the current cairo path between the two fractions of its length.
void strokeStretch(cairo_t* cr, double start, double end) {
    // The copy must come before the path is cleared. Flattening turns curves into short straight
    // lines, so lengths can be summed with hypot.
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    // Segment lengths.
    double total = 0;
    double lastX = 0, lastY = 0, startX = 0, startY = 0;
    std::vector<std::array<double, 5>> segments;  // x0 y0 x1 y1 newSubpath
    bool newSub = true;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        auto& h = flat->data[i].header;
        if (h.type == CAIRO_PATH_MOVE_TO) {
            lastX = startX = flat->data[i + 1].point.x;
            lastY = startY = flat->data[i + 1].point.y;
            newSub = true;
        } else if (h.type == CAIRO_PATH_LINE_TO || h.type == CAIRO_PATH_CLOSE_PATH) {
            // Closing a subpath counts as a line back to its start, so that edge has its share of
            // the length.
            double x = h.type == CAIRO_PATH_LINE_TO ? flat->data[i + 1].point.x : startX;
            double y = h.type == CAIRO_PATH_LINE_TO ? flat->data[i + 1].point.y : startY;
            segments.push_back({lastX, lastY, x, y, newSub ? 1.0 : 0.0});
            total += std::hypot(x - lastX, y - lastY);
            lastX = x;
            lastY = y;
            newSub = false;
        }
    }
    cairo_path_destroy(flat);
    // The fractions run over all subpaths together: with a total of 100, 0.25 to 0.75 becomes the
    // stretch from 25 to 75.
    double from = std::clamp(start, 0.0, 1.0) * total, to = std::clamp(end, 0.0, 1.0) * total;
    double at = 0;
    bool drawing = false;
    for (auto& s : segments) {
        double len = std::hypot(s[2] - s[0], s[3] - s[1]);
        double a = at, b = at + len;
        at = b;
        if (b <= from || a >= to || len <= 0) {
            // Skipping the first line of a subpath must end the running line, or the next drawn
            // piece would be connected to the previous subpath.
            if (s[4] > 0) drawing = false;
            continue;
        }
        // Cuts the line to the part inside the stretch: one covering 20 to 60, with 25 to 75
        // wanted, is drawn from t0 = 0.125 to t1 = 1.
        double t0 = std::max(0.0, (from - a) / len), t1 = std::min(1.0, (to - a) / len);
        double x0 = s[0] + (s[2] - s[0]) * t0, y0 = s[1] + (s[3] - s[1]) * t0;
        double x1 = s[0] + (s[2] - s[0]) * t1, y1 = s[1] + (s[3] - s[1]) * t1;
        // Without a new move the piece continues the previous one, so cairo puts a line join
        // between them instead of two caps.
        if (!drawing || s[4] > 0 || t0 > 0) cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        drawing = t1 >= 1;
    }
    cairo_stroke(cr);
}

}  // namespace

namespace {
std::optional<gfx::Path> pathOf(const LayerState& s, const std::optional<gfx::Path>& model) {
    // A value under "path" that does not hold a path is ignored in favour of the model one.
    if (auto it = s.extra.find("path"); it != s.extra.end())
        if (auto* p = std::get_if<gfx::Path>(&it->second)) return *p;
    return model;
}
}  // namespace

bool ShapeLayer::hasPathAnimation() const {
    for (const std::string& key : animationKeys())
        if (animationForKey(key)->keyPath == "path") return true;
    return false;
}

bool ShapeLayer::drawsContent() const {
    // A layer without a model path still has content while an animation provides one.
    return path_.has_value() || hasPathAnimation();
}

std::optional<gfx::Path> ShapeLayer::presentationPath() const {
    return pathOf(presentation(), path_);
}

void ShapeLayer::drawInContext(gfx::Context& context) {
    // Drawn with the values on screen now (the renderer calls this for every frame while they animate).
    LayerState s = presentation();
    std::optional<gfx::Path> shown = pathOf(s, path_);
    if (!shown) return;
    if (s.fillColor.alpha > 0) {
        context.setFillColor(s.fillColor);
        context.fillPath(*shown, fillRule);
    }
    // An end at or before the start strokes nothing.
    if (s.strokeColor.alpha > 0 && s.lineWidth > 0 && s.strokeEnd > s.strokeStart) {
        context.setStrokeColor(s.strokeColor);
        context.setLineWidth(s.lineWidth);
        context.setLineCap(lineCap);
        context.setLineJoin(lineJoin);
        context.setLineDash(lineDashPhase, lineDashPattern);
        if (s.strokeStart <= 0 && s.strokeEnd >= 1) {
            context.strokePath(*shown);
        } else {
            double from = s.strokeStart, to = s.strokeEnd;
            const gfx::Path& p = *shown;
            context.paint([&](cairo_t* cr) {
                // The restore brings back the earlier source colour and line width. The path is
                // not part of cairo's saved state, but cairo_stroke clears it.
                cairo_save(cr);
                cairo_set_source_rgba(cr, s.strokeColor.red, s.strokeColor.green, s.strokeColor.blue,
                                      s.strokeColor.alpha);
                cairo_set_line_width(cr, s.lineWidth);
                cairo_new_path(cr);
                p.appendTo(cr);
                strokeStretch(cr, from, to);
                cairo_restore(cr);
            });
        }
    }
}

}  // namespace views
