/*
 * Supplies the feed's small pictures by name and keeps each result for the life of the process.
 * feedImage looks in its cache, then among the bundled images, and last asks drawn, which paints a
 * replacement with simple shapes. The whole lookup runs under one lock, so callers on several
 * threads share the same image.
 */
#include "ViewControllers/feed/FeedImages.h"

#include <map>
#include <mutex>
#include <string>

#include "gfx/Context.h"
#include "gfx/Image.h"
#include "ui/Theme.h"

namespace murvel {

namespace {

// These colours are read once, during static initialisation, so a later change of theme would not
// reach pictures drawn with them.
const gfx::Color ink = Theme::brand();
const gfx::Color sketch = Theme::color(ColorRole::sketchShape);
const gfx::Color sketchDark = Theme::color(ColorRole::sketchShapeDark);

// A radius of half the height gives the bar fully round ends.
void bar(gfx::Context& c, double x, double y, double w, double h, gfx::Color color) {
    c.setFillColor(color);
    c.addRoundedRect({x, y, w, h}, h / 2);
    c.fillPath();
}

// One sketched card of the loading column, 320 points wide.
std::shared_ptr<gfx::Image> sketchedCard(int kind) {
    // Kind 1 is the tall photo card: its picture block runs from 58 to 298 and a caption bar sits
    // below it at 308. The others are 150 high and hold lines of text.
    double height = kind == 1 ? 330 : 150;
    gfx::BitmapContext c({320, height}, 3, false);
    c.setFillColor(Theme::color(ColorRole::sketchCard));
    c.fillRect({0, 0, 320, height});
    c.setFillColor(sketchDark);
    c.fillEllipse({12, 14, 28, 28});
    bar(c, 50, 16, 150, 10, sketchDark);
    bar(c, 50, 32, 90, 8, sketch);
    if (kind == 1) {
        c.setFillColor(sketch);
        c.fillRect({0, 58, 320, 240});
        bar(c, 12, 308, 120, 10, sketch);
    } else {
        // Kind 2 has three lines, the rest four. They start at 62, 80, 98 and 116 with widths 280,
        // 220, 280 and 220, so the last ends at 125, clear of the bottom strip.
        for (int line = 0; line < (kind == 2 ? 3 : 4); ++line)
            bar(c, 12, 62 + line * 18, line % 2 ? 220 : 280, 9, sketch);
    }
    // A white strip over the last 4 points separates the card from whatever stands below it.
    c.setFillColor(gfx::Color::white());
    c.fillRect({0, height - 4, 320, 4});
    return c.makeImage();
}

// Returns null for a name it has no drawing for, and feedImage passes that on to its caller.
std::shared_ptr<gfx::Image> drawn(std::string_view name) {
    if (name == "loading_list_eventdoc") return sketchedCard(0);
    if (name == "loading_list_photos") return sketchedCard(1);
    if (name == "loading_list_comm") return sketchedCard(2);
    if (name == "check_icon" || name == "select_checkbox") {
        gfx::BitmapContext c({24, 24}, 3, false);
        bool checked = name == "check_icon";
        c.setFillColor(checked ? Theme::color(ColorRole::selectionCheck)
                               : gfx::Color::white().withAlpha(0.8));
        c.fillEllipse({1, 1, 22, 22});
        c.setFillColor(checked ? gfx::Color::white() : ink);
        if (checked) {
            // Four overlapping blocks form the tick: two step down to the right, two climb back
            // up.
            c.fillRect({6, 11, 4, 4});
            c.fillRect({9, 13, 4, 4});
            c.fillRect({12, 9, 3, 6});
            c.fillRect({14, 7, 3, 4});
        } else {
            c.setFillColor(gfx::Color::white());
            // The solid disc inside the larger translucent one leaves a ring 2 points wide.
            c.fillEllipse({3, 3, 18, 18});
        }
        return c.makeImage();
    }
    // Has to come before the general "feed_" test below, which this name would also pass.
    if (name == "feed_tagged_icon") {
        gfx::BitmapContext c({15, 17}, 3, false);
        c.setFillColor(ink);
        c.fillEllipse({4, 1, 7, 7});
        c.addRoundedRect({1, 9, 13, 8}, 4);
        c.fillPath();
        return c.makeImage();
    }
    if (name.rfind("feed_", 0) == 0 && name.size() > 10) {
        gfx::BitmapContext c({30, 30}, 3, false);
        c.setFillColor(gfx::Color::white());
        if (name == "feed_fullview_icon") {
            c.fillRect({5, 5, 20, 9});
            c.fillRect({5, 16, 20, 9});
        } else if (name == "feed_gridview_icon") {
            // Nine squares of 5 points, starting at 5, 12 and 19 in both directions.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) c.fillRect({5 + i * 7.0, 5 + j * 7.0, 5, 5});
        } else if (name == "feed_listview_icon") {
            for (int i = 0; i < 4; ++i) c.fillRect({5, 6 + i * 5.0, 20, 3});
        } else {
            // Any other long enough "feed_" name gets this one: a wide block above three small
            // ones.
            c.fillRect({5, 5, 20, 12});
            for (int i = 0; i < 3; ++i) c.fillRect({5 + i * 7.0, 20, 5, 4});
        }
        return c.makeImage();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<gfx::Image> feedImage(std::string_view name) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<gfx::Image>, std::less<>> cache;
    std::lock_guard guard(lock);
    if (auto found = cache.find(name); found != cache.end()) return found->second;
    auto image = gfx::Image::imageNamed(name);
    if (!image) image = drawn(name);
    // A null result is cached too, so an unknown name is searched for only once.
    cache.emplace(std::string(name), image);
    return image;
}

}  // namespace murvel
