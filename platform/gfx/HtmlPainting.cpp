// The renderer's drawing of boxes: backgrounds (colours and pictures, repeated or not), borders, list markers
// and the clips of rounded boxes, with cairo.
#include "gfx/HtmlRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/HtmlContainer.h"

namespace gfx {

using html::setColor;

namespace {

void roundedRect(cairo_t* cr, const litehtml::position& box, const litehtml::border_radiuses& r) {
    double x = box.x, y = box.y, w = box.width, h = box.height;
    if (r.top_left_x == 0 && r.top_right_x == 0 && r.bottom_left_x == 0 && r.bottom_right_x == 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    auto clampR = [&](int v) { return std::min<double>(v, std::min(w, h) / 2); };
    double tl = clampR(r.top_left_x), tr = clampR(r.top_right_x), br = clampR(r.bottom_right_x),
           bl = clampR(r.bottom_left_x);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

void HtmlRenderer::Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    setColor(cr, marker.color);
    const auto& p = marker.pos;
    switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, 1);
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        case litehtml::list_style_type_none:
            break;
        case litehtml::list_style_type_decimal:
        case litehtml::list_style_type_decimal_leading_zero:
        case litehtml::list_style_type_lower_alpha:
        case litehtml::list_style_type_lower_latin:
        case litehtml::list_style_type_upper_alpha:
        case litehtml::list_style_type_upper_latin:
            if (marker.font) {
                std::string text;
                int index = std::max(marker.index, 1);
                if (marker.marker_type == litehtml::list_style_type_decimal ||
                    marker.marker_type == litehtml::list_style_type_decimal_leading_zero)
                    text = std::to_string(index);
                else
                    text = std::string(
                        1,
                        static_cast<char>((marker.marker_type == litehtml::list_style_type_upper_alpha ||
                                                   marker.marker_type == litehtml::list_style_type_upper_latin
                                               ? 'A'
                                               : 'a') +
                                          (index - 1) % 26));
                text += ".";
                int width = text_width(text.c_str(), marker.font);
                litehtml::position at = p;
                at.x = p.x + p.width - width - 2;
                at.y =
                    p.y + p.height -
                    pango_font_description_get_size(reinterpret_cast<FontEntry*>(marker.font)->description) /
                        PANGO_SCALE;
                cairo_restore(cr);
                draw_text(hdc, text.c_str(), marker.font, marker.color, at);
                return;
            }
            break;
        default:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
    }
    cairo_restore(cr);
}

void HtmlRenderer::Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    roundedRect(cr, bg.border_box, bg.border_radius);
    cairo_clip(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    if (bg.color.alpha) {
        setColor(cr, bg.color);
        cairo_paint(cr);
    }
    auto picture = bg.image.empty() ? nullptr : owner_.image(bg.image);
    if (picture && bg.image_size.width > 0 && bg.image_size.height > 0) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture->surface());
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, static_cast<double>(picture->pixelWidth()) / bg.image_size.width,
                                static_cast<double>(picture->pixelHeight()) / bg.image_size.height);
        cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
        cairo_pattern_set_matrix(pattern, &m);
        double x = bg.position_x, y = bg.position_y, w = bg.image_size.width, h = bg.image_size.height;
        switch (bg.repeat) {
            case litehtml::background_repeat_no_repeat:
                cairo_rectangle(cr, x, y, w, h);
                break;
            case litehtml::background_repeat_repeat_x:
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_rectangle(cr, bg.clip_box.x, y, bg.clip_box.width, h);
                break;
            case litehtml::background_repeat_repeat_y:
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_rectangle(cr, x, bg.clip_box.y, w, bg.clip_box.height);
                break;
            default:
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
                break;
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
    cairo_restore(cr);
}

void HtmlRenderer::Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                           const litehtml::position& pos, bool) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    auto visible = [](const litehtml::border& b) {
        return b.width > 0 && b.style != litehtml::border_style_none &&
               b.style != litehtml::border_style_hidden;
    };
    cairo_save(cr);
    bool rounded = borders.radius.top_left_x || borders.radius.top_right_x || borders.radius.bottom_left_x ||
                   borders.radius.bottom_right_x;
    if (rounded && visible(borders.top) && borders.top.width == borders.left.width &&
        borders.top.width == borders.right.width && borders.top.width == borders.bottom.width) {
        // One stroke along the rounded box.
        litehtml::position inner = pos;
        double half = borders.top.width / 2.0;
        cairo_set_line_width(cr, borders.top.width);
        setColor(cr, borders.top.color);
        litehtml::position box{static_cast<int>(inner.x + half), static_cast<int>(inner.y + half),
                               static_cast<int>(inner.width - 2 * half),
                               static_cast<int>(inner.height - 2 * half)};
        roundedRect(cr, box, borders.radius);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    auto side = [&](const litehtml::border& b, double x0, double y0, double x1, double y1, double x2,
                    double y2, double x3, double y3) {
        if (!visible(b)) return;
        setColor(cr, b.color);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_line_to(cr, x3, y3);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    double l = pos.left(), t = pos.top(), r = pos.right(), b = pos.bottom();
    double bl = borders.left.width, bt = borders.top.width, br = borders.right.width,
           bb = borders.bottom.width;
    side(borders.top, l, t, r, t, r - br, t + bt, l + bl, t + bt);
    side(borders.bottom, l, b, r, b, r - br, b - bb, l + bl, b - bb);
    side(borders.left, l, t, l + bl, t + bt, l + bl, b - bb, l, b);
    side(borders.right, r, t, r - br, t + bt, r - br, b - bb, r, b);
    cairo_restore(cr);
}

void HtmlRenderer::Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                                       bool, bool) {
    if (!cr_) return;
    cairo_save(cr_);
    roundedRect(cr_, pos, radius);
    cairo_clip(cr_);
    ++clipDepth_;
}

void HtmlRenderer::Container::del_clip() {
    if (!cr_ || clipDepth_ == 0) return;
    cairo_restore(cr_);
    --clipDepth_;
}

void HtmlRenderer::Container::beginDrawing(cairo_t* cr) {
    cr_ = cr;
    clipDepth_ = 0;
}

void HtmlRenderer::Container::endDrawing() {
    while (clipDepth_ > 0) del_clip();
    cr_ = nullptr;
}

}  // namespace gfx
