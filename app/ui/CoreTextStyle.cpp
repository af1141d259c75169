/*
 * Measures, shrinks and draws text with one current font. The fitting methods lower the size
 * through changeFontSize, which replaces the size, font and bounding box together, and the drawing
 * methods then use whatever is current. A shrunk size persists, so a caller reusing the style for
 * another text calls resetFontSize first, then fits, then draws. Drawing itself changes none of
 * this state.
 */
#include "ui/CoreTextStyle.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"

namespace murvel {

namespace {

// Pieces of `text` split at every one of `separators` (empty pieces count, as with a plain split).
std::size_t pieceCount(std::string_view text, std::string_view separators) {
    // Counting starts at one piece, so an empty text counts 1 and two blanks in a row add an empty
    // piece: "a  b" gives 3.
    std::size_t count = 1;
    for (char c : text)
        if (separators.find(c) != std::string_view::npos) ++count;
    return count;
}

bool isSingleWord(std::string_view text) {
    return pieceCount(text, " \t") == 1 && pieceCount(text, "-_/") == 1;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

CoreTextStyle::CoreTextStyle(std::string fontName, double fontSize, gfx::TextAlignment alignment)
    : fontName_(std::move(fontName)),
      initialFontSize_(fontSize),
      fontSize_(fontSize),
      alignment_(alignment),
      font_(fontName_, fontSize) {
    // The initializers already set the font; this call is needed to fill the bounding box.
    changeFontSize(fontSize);
}

void CoreTextStyle::changeFontSize(double size) {
    fontSize_ = size;
    font_ = gfx::Font(fontName_, size);
    double descender = font_.descender();
    // With ascender 15 and descender -4 the box is 19 high, and boxHeight() is 19 + 4 = 23.
    boundingBox_ = gfx::Rect{{0, descender}, {size, font_.ascender() - descender}};
}

void CoreTextStyle::resetFontSize() {
    if (fontSize_ != initialFontSize_) changeFontSize(initialFontSize_);
}

gfx::AttributedString CoreTextStyle::styled(std::string_view text, const gfx::Color& color) const {
    gfx::ParagraphStyle style;
    style.alignment = alignment_;
    return gfx::AttributedString(
        text, gfx::TextAttributes{.font = font_, .foregroundColor = color, .paragraphStyle = style});
}

bool CoreTextStyle::fitOnOneLine(std::string_view text, double width) const {
    if (isSingleWord(text)) return true;
    gfx::TextLayout layout(styled(text, gfx::Color::black()), font_);
    layout.setWidth(width);
    return layout.lineCount() <= 1;
}

void CoreTextStyle::changeFontSizeToFitText(std::string_view text, const gfx::Rect& rect) {
    if (isSingleWord(text))
        changeFontSizeToFitTextOnOneLine(text, rect);
    else
        changeFontSizeToFitTextOnTwoLines(text, rect);
}

double CoreTextStyle::oneLineWidth(std::string_view text) const {
    gfx::TextLayout layout(text, font_);
    // An empty text still measures at least 1, so the division in the one-line fit never meets
    // zero.
    return std::ceil(layout.size().width + 1);
}

void CoreTextStyle::changeFontSizeToFitTextOnOneLine(std::string_view text, const gfx::Rect& rect) {
    double w = oneLineWidth(text);
    // In a rectangle 80 wide, a text with w = 100 at size 20 becomes floor(80 x 20 / 100) = 16.
    // The size is never raised here.
    if (rect.size.width < w) changeFontSize(std::floor(rect.size.width * fontSize_ / w));
}

void CoreTextStyle::changeFontSizeToFitTextOnTwoLines(std::string_view text, const gfx::Rect& rect) {
    // Counted at blanks only, exactly as each line is counted below; the two sums are comparable
    // only while both use the same separator.
    const std::size_t words = pieceCount(text, " ");
    while (true) {
        gfx::TextLayout layout(styled(text, gfx::Color::black()), font_);
        layout.setWidth(rect.size.width);
        // Recomputed on each pass because the box height shrinks with the font.
        const double frameHeight = 5 * boxHeight();
        std::size_t lineCount = 0, wordSum = 0;
        for (const auto& line : layout.lines()) {
            if (line.frame.origin.y + line.frame.size.height > frameHeight)
                break;  // beyond the frame: not laid out
            ++lineCount;
            std::string_view part =
                std::string_view(layout.text().string()).substr(line.utf8Start, line.utf8Length);
            // A word broken across two lines is counted in both: "big elephant" laid out as "big
            // ele" and "phant" sums to 3 against 2 words, so the size drops further. Trimming
            // keeps the blank at a line's end from counting as an extra piece.
            wordSum += pieceCount(trimBlanks(part), " ");
        }
        if (lineCount < 3 && wordSum == words) return;
        // Ends the loop even if nothing fits: from a whole size, 4 is still reduced and 3 is kept.
        if (fontSize_ < 4) return;
        changeFontSize(fontSize_ - 1);
    }
}

void CoreTextStyle::drawText(std::string_view text, const gfx::Color& color, const gfx::Rect& rect,
                             gfx::Context& context) const {
    gfx::TextLayout layout(styled(text, color), font_, color);
    layout.setWidth(rect.size.width);
    context.save();
    // The clip reaches 10 points above the rectangle for tall glyphs and ends at the rounded-up
    // box height below its top. The rectangle's own height is not used.
    context.clipToRect({{rect.origin.x, rect.origin.y - 10}, {rect.size.width, std::ceil(boxHeight()) + 10}});
    layout.draw(context, rect.origin);
    context.restore();
}

void CoreTextStyle::drawTextOverPicture(std::string_view text, const gfx::Color& color, const gfx::Rect& rect,
                                        gfx::Context& context) const {
    // A dark rim a point wide around the glyphs, drawn apart and cut out where the glyphs lie, so that a
    // translucent text shows the picture through it and not the rim.
    constexpr double margin = 2;
    // The bitmap is 2 points larger on each side, leaving room for the 1-point shifts: a width of
    // 100 and box height of 22.3 give 104 x 27. If it can't be made, the text is drawn without a
    // rim.
    gfx::BitmapContext rim({rect.width() + 2 * margin, std::ceil(boxHeight()) + 2 * margin},
                           context.deviceScale());
    if (rim.isValid()) {
        // The diagonal shifts use 0.7 so that they lie about as far out (0.99) as the straight
        // ones.
        static const gfx::Point around[] = {{-1, 0},      {1, 0},      {0, -1},     {0, 1},
                                            {-0.7, -0.7}, {0.7, -0.7}, {-0.7, 0.7}, {0.7, 0.7}};
        const gfx::Rect inner{margin, margin, rect.width(), rect.height()};
        // The eight passes add up where they overlap, to at most about 1 - 0.75^8 = 0.9 opacity.
        for (const auto& d : around)
            drawText(text, gfx::Color::black().withAlpha(0.25), inner.offsetBy(d.x, d.y), rim);
        // This mode erases by the source's alpha, so the cut-out text must be fully opaque
        // whatever colour the caller passed.
        rim.setBlendMode(gfx::BlendMode::destinationOut);
        drawText(text, gfx::Color::black(), inner, rim);
        // Moving back by the margin puts the rim exactly around the glyphs drawn last.
        if (auto picture = rim.makeImage())
            context.drawImage(*picture, {rect.x() - margin, rect.y() - margin, picture->size().width,
                                         picture->size().height});
    }
    drawText(text, color, rect, context);
}

void CoreTextStyle::drawMultiLineText(std::string_view text, const gfx::Color& color, const gfx::Rect& rect,
                                      double lineHeight, gfx::Context& context) const {
    if (lineHeight == 0) lineHeight = boundingBox_.size.height;
    gfx::ParagraphStyle centred;
    centred.alignment = gfx::TextAlignment::center;
    gfx::AttributedString whole(text, gfx::TextAttributes{.font = font_, .foregroundColor = color});
    gfx::TextLayout wrapped(whole, font_, color);
    // This first layout only finds the line breaks; each line is then laid out again by itself to
    // be centred.
    wrapped.setWidth(rect.size.width);
    std::size_t k = 0;
    for (const auto& line : wrapped.lines()) {
        // The line offsets count bytes of UTF-8, matching the string view, not characters.
        std::string_view part = std::string_view(whole.string()).substr(line.utf8Start, line.utf8Length);
        gfx::TextLayout lineLayout(
            gfx::AttributedString(
                part,
                gfx::TextAttributes{.font = font_, .foregroundColor = color, .paragraphStyle = centred}),
            font_, color);
        lineLayout.setWidth(rect.size.width);
        // Spacing comes from the line's index, not the layout: at line height 20 the third line
        // starts 40 below the top.
        lineLayout.draw(context, {rect.origin.x, rect.origin.y + static_cast<double>(k) * lineHeight});
        ++k;
    }
}

std::string CoreTextStyle::pawCountText(std::int64_t count) {
    // Each pair holds an exclusive upper limit and the label below it, in rising order, because
    // the first match wins. A count of 250 fails the 250 limit and matches 500, giving "250";
    // 12000 matches 25000, giving "10K".
    static const std::pair<std::int64_t, const char*> steps[] = {
        {250, "100"},      {500, "250"},    {750, "500"},     {1000, "750"},    {2500, "1000"},
        {5000, "2500"},    {7500, "5000"},  {10000, "7500"},  {25000, "10K"},   {50000, "25K"},
        {75000, "50K"},    {100000, "75K"}, {250000, "100K"}, {500000, "250K"}, {750000, "500K"},
        {1000000, "750K"}, {5000000, "1M"}, {10000000, "5M"},
    };
    std::string label;
    if (count < 100) {
        label = std::to_string(count);
    } else {
        // Stays in place when no limit matches, that is from 10000000 up.
        label = "\u221E";
        for (const auto& [limit, text] : steps)
            if (count < limit) {
                label = text;
                break;
            }
    }
    return label + "\u2006\u25CF";
}

void CoreTextStyle::drawPawCount(std::int64_t count, const gfx::Color& color, const gfx::Rect& rect,
                                 gfx::Context& context) const {
    gfx::TextLayout layout(styled(pawCountText(count), color), font_, color);
    layout.setWidth(rect.size.width);
    context.save();
    // Clips at the rectangle's top, without the extra room above that drawText allows.
    context.clipToRect({rect.origin, {rect.size.width, boxHeight()}});
    layout.draw(context, rect.origin);
    context.restore();
}

}  // namespace murvel
