/*
 * Supplies icons by name, from the application's images or from a table of small drawing
 * functions. A request goes through a cache first, then the named image, then the table, whose
 * function paints into a fresh bitmap context that already has its colour, line width and round
 * ends set. The drawing functions therefore set only shapes, and their coordinates must stay
 * within the 24 x 24 point square. A new icon needs just a new table entry.
 */
#include "shell/ShellIcons.h"

#include <cmath>
#include <functional>
#include <map>

#include "gfx/Context.h"
#include "gfx/Image.h"
#include "views/Screen.h"

namespace murvel {

namespace {

using Draw = std::function<void(gfx::Context&)>;

// Strokes one open polyline. A shape is closed only by repeating its first point at the end, as
// the filter funnel and the pencil do.
void line(gfx::Context& c, std::initializer_list<gfx::Point> points) {
    c.beginPath();
    bool first = true;
    for (auto p : points) {
        if (first)
            c.moveTo(p);
        else
            c.lineTo(p);
        first = false;
    }
    c.strokePath();
}

// The table is built on the first call and then kept, so the iterators that shellIcon takes from
// two separate calls belong to the same map.
const std::map<std::string, Draw>& drawings() {
    static const std::map<std::string, Draw> table = {
        {"tab_topic_icon",
         [](gfx::Context& c) {
             // Squares of 7 points at 4 and 13 cover 4 to 11 and 13 to 20, which leaves a gap of 2
             // between them and a margin of 4 around the four.
             for (double x : {4.0, 13.0})
                 for (double y : {4.0, 13.0}) c.strokeRect({x, y, 7, 7});
         }},
        {"tab_topic_icon_full",
         [](gfx::Context& c) {
             for (double x : {4.0, 13.0})
                 for (double y : {4.0, 13.0}) c.fillRect({x, y, 7, 7});
         }},
        {"tab_feed_icon",
         [](gfx::Context& c) {
             c.strokeRect({4, 4, 16, 16});
             for (double y : {9.0, 12.5, 16.0}) line(c, {{7, y}, {17, y}});
         }},
        {"tab_places_icon",
         [](gfx::Context& c) {
             c.strokeEllipse({6.5, 3.5, 11, 11});
             line(c, {{7.6, 12.2}, {12, 20.5}, {16.4, 12.2}});
             c.fillEllipse({10.5, 7.5, 3, 3});
         }},
        {"tab_timeline_icon",
         [](gfx::Context& c) {
             c.strokeEllipse({4, 4, 16, 16});
             line(c, {{12, 7.5}, {12, 12}, {15.5, 14}});
         }},
        {"nav_back_icon",
         [](gfx::Context& c) {
             line(c, {{15, 5}, {8, 12}, {15, 19}});
         }},
        {"nav_rewind_icon",
         [](gfx::Context& c) {
             line(c, {{12, 6}, {6, 12}, {12, 18}});
             line(c, {{18, 6}, {12, 12}, {18, 18}});
         }},
        {"nav_search_icon",
         [](gfx::Context& c) {
             c.strokeEllipse({4, 4, 12, 12});
             line(c, {{14.5, 14.5}, {20, 20}});
         }},
        {"nav_select_icon",
         [](gfx::Context& c) {
             c.strokeEllipse({4, 4, 16, 16});
             line(c, {{8, 12.5}, {11, 15.5}, {16.5, 9}});
         }},
        {"nav_close_icon",
         [](gfx::Context& c) {
             line(c, {{6, 6}, {18, 18}});
             line(c, {{18, 6}, {6, 18}});
         }},
        {"filter_category_icon",
         [](gfx::Context& c) {
             line(c, {{4, 6}, {20, 6}, {14, 13}, {14, 19}, {10, 17}, {10, 13}, {4, 6}});
         }},
        {"filter_range_icon",
         [](gfx::Context& c) {
             c.strokeRect({4, 6, 16, 14});
             line(c, {{4, 10}, {20, 10}});
             line(c, {{8, 4}, {8, 7}});
             line(c, {{16, 4}, {16, 7}});
         }},
        {"ms_share_icon",
         [](gfx::Context& c) {
             line(c, {{9, 9}, {6, 9}, {6, 20}, {18, 20}, {18, 9}, {15, 9}});
             line(c, {{12, 3}, {12, 14}});
             line(c, {{8.5, 6.5}, {12, 3}, {15.5, 6.5}});
         }},
        {"ms_create_icon",
         [](gfx::Context& c) {
             line(c, {{12, 5}, {12, 19}});
             line(c, {{5, 12}, {19, 12}});
         }},
        {"ms_edit_icon",
         [](gfx::Context& c) {
             line(c, {{5, 19}, {6, 15}, {16, 5}, {19, 8}, {9, 18}, {5, 19}});
         }},
        {"ms_hide_icon",
         [](gfx::Context& c) {
             c.beginPath();
             c.moveTo({3, 12});
             // The control points at y 3 and 21 are not on the outline: each curve reaches only
             // halfway to them, so the eye spans y 7.5 to 16.5 at its middle and the circle, from
             // 9.5 to 14.5, fits inside.
             c.quadCurveTo({12, 3}, {21, 12});
             c.quadCurveTo({12, 21}, {3, 12});
             c.strokePath();
             c.strokeEllipse({9.5, 9.5, 5, 5});
             line(c, {{5, 19}, {19, 5}});
         }},
        {"ms_merge_icon",
         [](gfx::Context& c) {
             line(c, {{6, 4}, {6, 9}, {12, 14}, {12, 20}});
             line(c, {{18, 4}, {18, 9}, {12, 14}});
             line(c, {{9, 17}, {12, 20}, {15, 17}});
         }},
        {"ms_favorite_icon",
         [](gfx::Context& c) {
             c.beginPath();
             for (int i = 0; i < 10; ++i) {
                 // Ten corners, 36 degrees apart, alternate between radius 8.5 (even i) and 3.8
                 // (odd i), which makes a star with five points. The angle starts at -90 degrees,
                 // so i = 0 gives the tip (12, 4) and i = 5 the notch opposite it at (12, 16.3).
                 double r = i % 2 ? 3.8 : 8.5, a = -M_PI / 2 + i * M_PI / 5;
                 gfx::Point p{12 + r * std::cos(a), 12.5 + r * std::sin(a)};
                 if (i == 0)
                     c.moveTo(p);
                 else
                     c.lineTo(p);
             }
             c.closePath();
             c.strokePath();
         }},
        {"ms_delete_icon",
         [](gfx::Context& c) {
             line(c, {{4, 6}, {20, 6}});
             line(c, {{9, 6}, {9, 4}, {15, 4}, {15, 6}});
             line(c, {{6, 6}, {7, 20}, {17, 20}, {18, 6}});
         }},
    };
    return table;
}

}  // namespace

std::shared_ptr<gfx::Image> shellIcon(const std::string& name, double alpha) {
    static std::map<std::pair<std::string, double>, std::shared_ptr<gfx::Image>> made;
    // Alpha is part of the key because it is painted into the bitmap; the same name at 1 and at
    // 0.5 gives two images.
    auto key = std::make_pair(name, alpha);
    if (auto it = made.find(key); it != made.end()) return it->second;
    std::shared_ptr<gfx::Image> image;
    // A named image is used only at full opacity. With another alpha the drawing is made even when
    // the application has an image of that name, and a name without a drawing then gives null.
    if (alpha == 1) image = gfx::Image::imageNamed(name);
    if (!image) {
        auto drawing = drawings().find(name);
        // This return skips the cache, so an unknown name is looked up afresh on each call.
        if (drawing == drawings().end()) return nullptr;
        // The screen's scale is read when the icon is first drawn, and the cached image keeps it
        // from then on.
        gfx::BitmapContext context({24, 24}, views::Screen::main().scale(), false);
        context.setStrokeColor(gfx::Color::white().withAlpha(alpha));
        context.setFillColor(gfx::Color::white().withAlpha(alpha));
        context.setLineWidth(1.6);
        context.setLineCap(gfx::LineCap::round);
        context.setLineJoin(gfx::LineJoin::round);
        drawing->second(context);
        image = context.makeImage();
    }
    made[key] = image;
    return image;
}

}  // namespace murvel
