/*
 * Measures and draws a label's text through gfx::TextLayout. The setters store a value and ask for
 * a redraw; drawRect() then lays the text out, or for plain text takes the layout from a cache
 * held per thread. An attributed text wins over the plain one and does not use that cache.
 */
#include "views/Label.h"

#include "base/LruCache.h"
#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/DrawList.h"

#include <functional>
#include <memory>

namespace views {

namespace {

// What a plain text's layout depends on.
struct LayoutKey {
    // Everything that shapes a plain layout in drawRect() needs a field here; without it a changed
    // label would go on drawing the old layout.
    std::string text;
    gfx::Font font;
    gfx::Color color;
    double width = 0;
    int lines = 0;
    gfx::LineBreakMode lineBreak{};
    gfx::TextAlignment alignment{};
    bool fits = false;
    double minimumScaleFactor = 0;
    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        using namespace compositing;
        // Of the font only name and size are hashed; fonts that differ otherwise may collide and
        // are left to operator==, which compares the whole key.
        uint64_t h = mix(std::hash<std::string>{}(k.text), std::hash<std::string>{}(k.font.name()));
        for (double d : {k.font.pointSize(), k.width, k.minimumScaleFactor}) h = mix(h, bitsOf(d));
        h = mixColor(h, k.color);
        // `fits` takes the lowest bit, the alignment the next three, the line break three more and
        // the line count the rest: one line with line break 1, alignment 2 and `fits` on gives 128
        // + 16 + 4 + 1 = 149.
        return static_cast<std::size_t>(mix(h, uint64_t(k.lines) * 128 + uint64_t(k.lineBreak) * 16 +
                                                   uint64_t(k.alignment) * 2 + uint64_t(k.fits)));
    }
};

// Labels that show the same text the same way (a list's dates, a reused cell given a row's text again) draw
// it from one layout: the layouts drawn last are kept for each drawing thread (a layout belongs to its
// thread's font objects), the most recently drawn few hundred.
constexpr std::size_t kKeptLayouts = 256;

base::LruCache<LayoutKey, std::unique_ptr<gfx::TextLayout>, LayoutKeyHash>& keptLayouts() {
    thread_local base::LruCache<LayoutKey, std::unique_ptr<gfx::TextLayout>, LayoutKeyHash> layouts(
        kKeptLayouts);
    return layouts;
}

}  // namespace

void Label::setText(std::string text) {
    text_ = std::move(text);
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<gfx::AttributedString> text) {
    // The plain text stays stored underneath, so passing nullopt brings it back.
    attributed_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(const gfx::Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void Label::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    lines_ = lines;
    setNeedsDisplay();
}

void Label::setLineBreakMode(gfx::LineBreakMode mode) {
    lineBreak_ = mode;
    setNeedsDisplay();
}

gfx::Font Label::effectiveFont(double width) const {
    if (!adjustsFontSizeToFitWidth || width <= 0 || attributed_) return font_;
    // Without a minimum scale the text may shrink to a hundredth of its size: 17 points down to
    // 0.17.
    double minimum = font_.pointSize() * (minimumScaleFactor > 0 ? minimumScaleFactor : 0.01);
    double size = gfx::TextLayout::fittingFontSize(text_, font_, {width, 0}, lines_, minimum);
    return font_.withSize(size);
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text_.empty() && !attributed_) return {0, 0};
    double width = size.width > 0 ? size.width : 0;
    if (attributed_) {
        gfx::TextLayout layout(*attributed_, font_);
        // With no positive width the layout gets no width set; intrinsicContentSize() comes this
        // way.
        if (width > 0) layout.setWidth(width);
        layout.setMaxLines(lines_);
        return layout.size();
    }
    // Measured at the full font size, even when drawing may shrink the text to fit.
    return gfx::TextLayout::measure(text_, font_, width, lines_);
}

void Label::drawRect(gfx::Context& context, const gfx::Rect&) {
    if (text_.empty() && !attributed_) return;
    gfx::Rect b = bounds();
    auto draw = [&](const gfx::TextLayout& layout) {
        double y = (b.height() - layout.size().height) / 2;
        // Text taller than the bounds starts at the top: 30 high in 20 would give -5 and is drawn
        // at 0.
        context.drawText(layout, {0, std::max(0.0, y)});
    };
    auto setUp = [&](gfx::TextLayout& layout) {
        layout.setWidth(b.width());
        layout.setMaxLines(lines_);
        layout.setLineBreakMode(lineBreak_);
        layout.setAlignment(alignment_);
    };
    if (attributed_) {
        gfx::TextLayout layout(*attributed_, font_);
        setUp(layout);
        draw(layout);
        return;
    }
    // The height is not in the key, as it only shifts the text and draw() works that out each
    // time.
    LayoutKey key{text_,
                  font_,
                  textColor_,
                  b.width(),
                  lines_,
                  lineBreak_,
                  alignment_,
                  adjustsFontSizeToFitWidth,
                  minimumScaleFactor};
    auto& kept = keptLayouts();
    if (auto* found = kept.find(key)) {
        draw(**found);
        return;
    }
    auto layout = std::make_unique<gfx::TextLayout>(text_, effectiveFont(b.width()), textColor_);
    setUp(*layout);
    draw(*layout);
    // Put away after drawing, because the move leaves `layout` null. Each entry costs 1, so the
    // cache's capacity is a number of layouts.
    kept.put(key, std::move(layout), 1);
}

}  // namespace views
