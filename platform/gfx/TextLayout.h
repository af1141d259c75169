// Lays out attributed text with pango: one line or wrapped at a width, truncation with a line limit, line
// ranges, hit testing, and drawing into a Context. Sizes are in points and do not depend on the scale drawn
// at.
#pragma once

#include <cairo.h>

#include "gfx/AttributedString.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Geometry.h"
#include "gfx/ParagraphStyle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace gfx {

class Context;

class TextLayout {
public:
    // Runs without a font or colour use `defaultFont` and `defaultColor`.
    explicit TextLayout(AttributedString text, const Font& defaultFont = Font::systemFont(12),
                        const Color& defaultColor = Color::black());
    TextLayout(std::string_view text, const Font& font, const Color& color = Color::black());
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The width lines wrap at; 0 or less: no wrapping (only line breaks in the text start new lines).
    void setWidth(double width);
    double width() const { return width_; }
    // At most this many lines are shown (0: no limit). A truncating line break mode puts an ellipsis in the
    // last.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // These override the text's paragraph style.
    void setLineBreakMode(LineBreakMode mode);
    void setAlignment(TextAlignment alignment);

    const AttributedString& text() const { return text_; }

    // Size of the shown lines: the widest line's width and the height down to the last shown line.
    // Characters that no face of the font set could show (drawn as boxes).
    int missingGlyphCount() const;
    Size size() const;
    // Lines shown, and whether anything is left out (ellipsis or lines beyond the limit).
    int lineCount() const;
    bool isTruncated() const;
    // Baseline of the first line from the top.
    double firstBaseline() const;

    struct Line {
        TextRange range;            // UTF-16 units of the text
        std::size_t utf8Start = 0;  // bytes of the text
        std::size_t utf8Length = 0;
        Rect frame;           // relative to the layout's top left
        double baseline = 0;  // from the layout's top
    };
    std::vector<Line> lines() const;

    // The UTF-16 index of the character at a point relative to the top left, if the point is on text.
    std::optional<std::size_t> characterIndexAt(Point p) const;
    // The insertion caret before the character at a UTF-16 index (clamped to the text), relative to the top
    // left: a zero-width rectangle one line high.
    Rect caretRect(std::size_t index) const;
    // The link attribute of the character at that point.
    std::optional<std::string> linkAt(Point p) const;

    // Draws the shown lines with their top left at `topLeft`, using the context's alpha, shadow and clip.
    void draw(Context& context, Point topLeft) const;

    // Size of `text` in `font`, wrapped at `width` (0: one line per paragraph) and limited to `maxLines`.
    static Size measure(std::string_view text, const Font& font, double width = 0, int maxLines = 0);
    // The largest font size, at most font.pointSize() and at least `minimumSize`, at which `text` fits in
    // `bounds` (a height of 0 does not limit) within `maxLines` lines (0: any number) without truncation.
    static double fittingFontSize(std::string_view text, const Font& font, Size bounds, int maxLines,
                                  double minimumSize);

private:
    // The pango layout is set up once, at the first question after the text or a setting changed.
    void changed();
    PangoLayout* built() const;
    void rebuild() const;
    void drawThickUnderlines(cairo_t* cr, Point origin) const;
    ParagraphStyle paragraphStyle() const;
    double indentShift() const;
    int visibleLines() const;

    AttributedString text_;
    Font defaultFont_;
    Color defaultColor_;
    double width_ = 0;
    int maxLines_ = 0;
    std::optional<LineBreakMode> lineBreakMode_;
    std::optional<TextAlignment> alignment_;
    PangoLayout* layout_ = nullptr;
    mutable bool stale_ = true;
    bool oneColor_ = true;  // only glyphs in the default colour
    // Whether a face with glyphs in colours of their own (emoji) shows some of the text; found when needed.
    bool hasColorGlyphs() const;
    mutable std::optional<bool> colorGlyphs_;
    // The shown lines, found at the first question after a change.
    const std::vector<Line>& shownLines() const;
    mutable std::vector<Line> lines_;
    mutable bool linesKnown_ = false;
};

}  // namespace gfx
