/*
 * Lays out attributed text with pango, then measures, hit-tests and draws it. The setters store a
 * value and call changed(), which drops what was derived; built() then rebuilds the pango layout
 * on the next need, and shownLines() caches the lines within the line limit. Callers speak points
 * and UTF-16 indices while pango speaks its own integer units and UTF-8 bytes, so values are
 * converted on the way in and out. The common indent is not known to pango: indentShift() is added
 * to x positions coming out and taken off those going in.
 */
#include "gfx/TextLayout.h"

#include "gfx/Context.h"
#include "gfx/FontLibrary.h"

#include "base/Text.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// Pango counts in 1024ths of a point, so 1.5 becomes 1536. The clamp keeps the result within an
// int, where a huge width would overflow.
int pangoUnits(double points) {
    double v = std::round(points * PANGO_SCALE);
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

double points(int units) {
    return units / double(PANGO_SCALE);
}

// Maps 0 to 1 onto the 16 bits of a pango colour channel, clamping what lies outside: 0.5 becomes
// 32768.
guint16 channel16(double v) {
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

// Pango keeps colour and alpha as separate attributes, so both are inserted over the same bytes.
void insertColor(PangoAttrList* list, const Color& c, bool background, guint start, guint end) {
    PangoAttribute* color =
        background ? pango_attr_background_new(channel16(c.red), channel16(c.green), channel16(c.blue))
                   : pango_attr_foreground_new(channel16(c.red), channel16(c.green), channel16(c.blue));
    // pango reads an alpha of 0 as "not set"; 1 of 65535 is as good as invisible.
    guint16 a = std::max<guint16>(1, channel16(c.alpha));
    PangoAttribute* alpha =
        background ? pango_attr_background_alpha_new(a) : pango_attr_foreground_alpha_new(a);
    for (PangoAttribute* attr : {color, alpha}) {
        attr->start_index = start;
        attr->end_index = end;
        pango_attr_list_insert(list, attr);
    }
}

// The range is in UTF-8 bytes with the end excluded. The list owns the attribute from here on, so
// callers must not free it.
void insert(PangoAttrList* list, PangoAttribute* attr, guint start, guint end) {
    attr->start_index = start;
    attr->end_index = end;
    pango_attr_list_insert(list, attr);
}

// Draws attachment images where their shape attributes were laid out.
void renderAttachment(cairo_t* cr, PangoAttrShape* shape, gboolean doPath, gpointer) {
    // With doPath pango wants an outline to add to the path, which a picture does not have.
    if (doPath || !shape->data) return;
    const auto* attachment = static_cast<const TextAttachment*>(shape->data);
    // Pango leaves the current point at the shape's origin on the baseline; without one there is
    // no place to draw.
    if (!attachment->image || !cairo_has_current_point(cr)) return;
    double x, y;
    cairo_get_current_point(cr, &x, &y);
    Rect r{x + points(shape->logical_rect.x), y + points(shape->logical_rect.y),
           points(shape->logical_rect.width), points(shape->logical_rect.height)};
    Context context(cr);
    context.drawImage(*attachment->image, r);
}

// Installs the attachment renderer on the library's context. The last prepared context is
// remembered for each thread, so the renderer is set again only when a different one is handed
// out.
PangoContext* layoutContext() {
    PangoContext* context = FontLibrary::shared().context();
    thread_local PangoContext* prepared = nullptr;
    if (prepared != context) {
        pango_cairo_context_set_shape_renderer(context, renderAttachment, nullptr, nullptr);
        prepared = context;
    }
    return context;
}

// The caller owns the returned list. Attachments are attached as plain pointers without a copy or
// destroy function, so the text must outlive the layout that uses them.
PangoAttrList* pangoAttributes(const AttributedString& text) {
    PangoAttrList* list = pango_attr_list_new();
    const std::string& s = text.string();
    for (const AttributedString::Run& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        if (a.empty()) continue;
        // Runs are counted in UTF-16 units, pango's ranges in bytes: after a single "é" the next
        // run starts at unit 1 but at byte 2.
        auto start = static_cast<guint>(base::utf8OffsetFromUtf16(s, run.range.location));
        auto end = static_cast<guint>(base::utf8OffsetFromUtf16(s, run.range.end()));
        if (a.font) {
            PangoFontDescription* d = a.font->newPangoDescription();
            // The attribute copies the description, which is why it can be freed right after.
            insert(list, pango_attr_font_desc_new(d), start, end);
            pango_font_description_free(d);
        }
        if (a.foregroundColor) insertColor(list, *a.foregroundColor, false, start, end);
        // A fully transparent background is left out here, because insertColor would raise its
        // alpha to 1.
        if (a.backgroundColor && a.backgroundColor->alpha > 0)
            insertColor(list, *a.backgroundColor, true, start, end);
        // A thick underline is drawn by TextLayout::draw itself (pango only knows thin ones).
        if (a.underlineStyle && *a.underlineStyle != UnderlineStyle::none &&
            *a.underlineStyle != UnderlineStyle::thick) {
            insert(list,
                   pango_attr_underline_new(*a.underlineStyle == UnderlineStyle::double_
                                                ? PANGO_UNDERLINE_DOUBLE
                                                : PANGO_UNDERLINE_SINGLE),
                   start, end);
            if (a.underlineColor) {
                const Color& c = *a.underlineColor;
                insert(
                    list,
                    pango_attr_underline_color_new(channel16(c.red), channel16(c.green), channel16(c.blue)),
                    start, end);
            }
        }
        if (a.strikethrough && *a.strikethrough) {
            insert(list, pango_attr_strikethrough_new(TRUE), start, end);
            if (a.strikethroughColor) {
                const Color& c = *a.strikethroughColor;
                insert(list,
                       pango_attr_strikethrough_color_new(channel16(c.red), channel16(c.green),
                                                          channel16(c.blue)),
                       start, end);
            }
        }
        if (a.baselineOffset && *a.baselineOffset != 0)
            insert(list, pango_attr_rise_new(pangoUnits(*a.baselineOffset)), start, end);
        if (a.kern && *a.kern != 0)
            insert(list, pango_attr_letter_spacing_new(pangoUnits(*a.kern)), start, end);
        if (a.attachment && a.attachment->image) {
            Rect b = a.attachment->bounds;
            // Without bounds of its own the picture takes its natural size and stands on the
            // baseline.
            if (b.isEmpty()) b = Rect{Point{}, a.attachment->image->size()};
            // The bounds count y upwards from the baseline, pango downwards, hence the negated top
            // edge: y -2 with height 12 gives a top of -10, so the picture reaches from 10 above
            // the baseline to 2 below.
            PangoRectangle logical{pangoUnits(b.x()), -pangoUnits(b.y() + b.height()), pangoUnits(b.width()),
                                   pangoUnits(b.height())};
            insert(list,
                   pango_attr_shape_new_with_data(&logical, &logical, a.attachment.get(), nullptr, nullptr),
                   start, end);
        }
    }
    return list;
}

}  // namespace

TextLayout::TextLayout(AttributedString text, const Font& defaultFont, const Color& defaultColor)
    : text_(std::move(text)), defaultFont_(defaultFont), defaultColor_(defaultColor) {
    // True while no run brings a colour, line or picture of its own. Fonts, kerning and baseline
    // shifts do not matter here, since they leave the glyphs in the default colour. draw() picks
    // its way of painting by this.
    oneColor_ = std::none_of(text_.runs().begin(), text_.runs().end(), [](const AttributedString::Run& run) {
        const TextAttributes& a = run.attributes;
        return a.foregroundColor || a.backgroundColor ||
               (a.underlineStyle && *a.underlineStyle != UnderlineStyle::none) ||
               (a.strikethrough && *a.strikethrough) || a.attachment;
    });
    layout_ = pango_layout_new(layoutContext());
}

TextLayout::TextLayout(std::string_view text, const Font& font, const Color& color)
    : TextLayout(AttributedString(text), font, color) {}

TextLayout::~TextLayout() {
    g_object_unref(layout_);
}

void TextLayout::setWidth(double width) {
    // Zero stands for no width limit, and an infinite or NaN width is turned into it.
    width_ = std::isfinite(width) ? width : 0;
    changed();
}

void TextLayout::setMaxLines(int lines) {
    // Zero means any number of lines; negative values are treated the same.
    maxLines_ = std::max(0, lines);
    changed();
}

void TextLayout::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    changed();
}

void TextLayout::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

// One style serves the whole layout: that of the first run, with the values given to the setters
// taking precedence. Paragraph styles on later runs have no effect.
ParagraphStyle TextLayout::paragraphStyle() const {
    ParagraphStyle style;
    if (!text_.runs().empty() && text_.runs().front().attributes.paragraphStyle)
        style = *text_.runs().front().attributes.paragraphStyle;
    if (lineBreakMode_) style.lineBreakMode = *lineBreakMode_;
    if (alignment_) style.alignment = *alignment_;
    return style;
}

// Pango indents only the first line (or, negatively, the others); the smaller of the two indents shifts
// the whole layout.
double TextLayout::indentShift() const {
    ParagraphStyle style = paragraphStyle();
    return std::max(0.0, std::min(style.firstLineHeadIndent, style.headIndent));
}

// Must follow any change to what rebuild() reads, or queries go on answering from the old layout,
// lines and colour-glyph result.
void TextLayout::changed() {
    stale_ = true;
    colorGlyphs_.reset();
    linesKnown_ = false;
}

// Queries reach the pango layout through here; using layout_ directly could see settings that are
// out of date.
PangoLayout* TextLayout::built() const {
    if (stale_) rebuild();
    return layout_;
}

void TextLayout::rebuild() const {
    stale_ = false;
    ParagraphStyle style = paragraphStyle();
    pango_layout_set_text(layout_, text_.string().data(), static_cast<int>(text_.string().size()));
    PangoFontDescription* font = defaultFont_.newPangoDescription();
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);

    PangoAttrList* attributes = pangoAttributes(text_);
    if (style.minimumLineHeight > 0) {
        PangoAttribute* height = pango_attr_line_height_new_absolute(pangoUnits(style.minimumLineHeight));
        // These two constants stretch the attribute over the whole text, whatever its length.
        height->start_index = PANGO_ATTR_INDEX_FROM_TEXT_BEGINNING;
        height->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
        pango_attr_list_insert_before(attributes, height);
    }
    pango_layout_set_attributes(layout_, attributes);
    // The layout holds its own reference to the list, so this one can go.
    pango_attr_list_unref(attributes);

    double shift = indentShift();
    // The shift is taken off so that shifted lines still end within width_: 100 less a shift of 8
    // wraps at 92. The minimum of one unit matters when the shift exceeds the width, as a negative
    // value would mean no wrapping at all.
    pango_layout_set_width(layout_, width_ > 0 ? std::max(1, pangoUnits(width_ - shift)) : -1);
    // Together with indentShift(), first-line and head indents of 20 and 8 give a shift of 8 and
    // an indent of 12. With 0 and 16 the shift is 0 and the indent -16, which pango applies to the
    // lines after the first.
    pango_layout_set_indent(layout_, pangoUnits(style.firstLineHeadIndent - style.headIndent));
    pango_layout_set_wrap(
        layout_, style.lineBreakMode == LineBreakMode::charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);

    // An ellipsis is asked for only with a line limit. In the wrapping modes pango lays out all
    // lines and visibleLines() hides the surplus.
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (maxLines_ > 0) {
        switch (style.lineBreakMode) {
            case LineBreakMode::truncateHead:
                ellipsize = PANGO_ELLIPSIZE_START;
                break;
            case LineBreakMode::truncateMiddle:
                ellipsize = PANGO_ELLIPSIZE_MIDDLE;
                break;
            case LineBreakMode::truncateTail:
                ellipsize = PANGO_ELLIPSIZE_END;
                break;
            default:
                break;
        }
    }
    pango_layout_set_ellipsize(layout_, ellipsize);
    // A negative height is a number of lines for each paragraph, not for the whole text: with a
    // limit of 2, two long paragraphs may still yield four lines, which visibleLines() cuts back
    // to two.
    pango_layout_set_height(layout_, ellipsize != PANGO_ELLIPSIZE_NONE ? -maxLines_ : -1);

    switch (style.alignment) {
        case TextAlignment::center:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::right:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_RIGHT);
            break;
        default:
            pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
            break;
    }
    pango_layout_set_justify(layout_, style.alignment == TextAlignment::justified);
    // With automatic direction a right-to-left paragraph swaps the meaning of left and right, so
    // natural text starts at its own leading side while an explicit left stays left.
    pango_layout_set_auto_dir(layout_, style.alignment == TextAlignment::natural);
    pango_layout_set_spacing(layout_, pangoUnits(std::max(0.0, style.lineSpacing)));
    // A factor of 0 leaves the plain spacing above in force; any other takes its place.
    pango_layout_set_line_spacing(layout_, static_cast<float>(std::max(0.0, style.lineHeightMultiple)));
}

// Pango may hold more lines than the limit allows, so code that shows or measures lines has to go
// by this count.
int TextLayout::visibleLines() const {
    int count = pango_layout_get_line_count(built());
    return maxLines_ > 0 ? std::min(count, maxLines_) : count;
}

int TextLayout::lineCount() const {
    return visibleLines();
}

bool TextLayout::isTruncated() const {
    // Text can be cut in two ways: pango put in an ellipsis, or whole lines lie beyond the limit.
    return pango_layout_is_ellipsized(built()) || pango_layout_get_line_count(built()) > visibleLines();
}

std::vector<TextLayout::Line> TextLayout::lines() const {
    return shownLines();
}

// Fills the line cache on the first call after a change. The reference points at that cache, so
// its contents are replaced once a setter has run and the lines are asked for again.
const std::vector<TextLayout::Line>& TextLayout::shownLines() const {
    if (linesKnown_) return lines_;
    std::vector<Line>& out = lines_;
    out.clear();
    linesKnown_ = true;
    const std::string& s = text_.string();
    double shift = indentShift();
    int visible = visibleLines();
    PangoLayoutIter* iter = pango_layout_get_iter(built());
    for (int i = 0; i < visible; ++i) {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        Line l;
        l.utf8Start = static_cast<std::size_t>(line->start_index);
        l.baseline = points(pango_layout_iter_get_baseline(iter));
        // A line runs up to the next one, so that it includes its line break, as the platform counts it.
        bool more = pango_layout_iter_next_line(iter);
        std::size_t next =
            more ? static_cast<std::size_t>(pango_layout_iter_get_line_readonly(iter)->start_index)
                 : s.size();
        // For "ab\ncd" pango's first line has length 2 but the next starts at byte 3, so the line
        // is given 3 bytes and owns its break. The last line runs to the end of the text.
        l.utf8Length = std::max(static_cast<std::size_t>(line->length), next - l.utf8Start);
        std::size_t start16 = base::utf16OffsetFromUtf8(s, l.utf8Start);
        l.range = {start16, base::utf16OffsetFromUtf8(s, l.utf8Start + l.utf8Length) - start16};
        // Pango knows nothing of the common indent, so it is added to x here; the other values
        // need no correction.
        l.frame = {points(logical.x) + shift, points(logical.y), points(logical.width),
                   points(logical.height)};
        out.push_back(l);
        if (!more) break;
    }
    pango_layout_iter_free(iter);
    return out;
}

Size TextLayout::size() const {
    const std::vector<Line>& all = shownLines();
    if (all.empty()) {
        // An empty text still has the height of one line, as a text field shows it.
        PangoRectangle logical;
        pango_layout_get_extents(built(), nullptr, &logical);
        return {0, points(logical.height)};
    }
    TextAlignment alignment = paragraphStyle().alignment;
    bool leftAligned = alignment == TextAlignment::natural || alignment == TextAlignment::left ||
                       alignment == TextAlignment::justified;
    // For left-aligned text the right edge counts, so that indents are included. Centred and
    // right-aligned lines are placed by the layout's width, so only their own width counts: an
    // 80-point line centred in 200 starts at 60 but measures 80, not 140.
    double width = 0;
    for (const Line& l : all) width = std::max(width, leftAligned ? l.frame.maxX() : l.frame.width());
    return {width, all.back().frame.maxY()};
}

double TextLayout::firstBaseline() const {
    return points(pango_layout_get_baseline(built()));
}

std::optional<std::size_t> TextLayout::characterIndexAt(Point p) const {
    // The trailing part is ignored: the result is the character under the point, not the nearest
    // caret position.
    int index = 0, trailing = 0;
    if (!pango_layout_xy_to_index(built(), pangoUnits(p.x - indentShift()), pangoUnits(p.y), &index,
                                  &trailing))
        return std::nullopt;
    // Lines beyond the limit still exist in pango's layout, so a point below the shown text can
    // hit one; such hits are turned down.
    int line = 0, x = 0;
    pango_layout_index_to_line_x(built(), index, FALSE, &line, &x);
    if (line >= visibleLines()) return std::nullopt;
    return base::utf16OffsetFromUtf8(text_.string(), static_cast<std::size_t>(index));
}

Rect TextLayout::caretRect(std::size_t index) const {
    // An index past the end is clamped, which puts the caret after the last character.
    auto byte = static_cast<int>(base::utf8OffsetFromUtf16(text_.string(), std::min(index, text_.length())));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(built(), byte, &strong, nullptr);
    return {points(strong.x) + indentShift(), points(strong.y), 0, points(strong.height)};
}

std::optional<std::string> TextLayout::linkAt(Point p) const {
    auto index = characterIndexAt(p);
    if (!index) return std::nullopt;
    return text_.attributesAt(*index).link;
}

void TextLayout::draw(Context& context, Point topLeft) const {
    const std::vector<Line>& shown = shownLines();
    if (shown.empty()) return;
    // Pango draws its whole layout, so lines beyond the limit have to be clipped away.
    bool clipLines = pango_layout_get_line_count(built()) > static_cast<int>(shown.size());
    double bottom = shown.back().frame.maxY();
    double shift = indentShift();
    Color color = defaultColor_;
    auto show = [&](cairo_t* cr, double alpha) {
        cairo_save(cr);
        if (clipLines) {
            cairo_new_path(cr);
            // Only the bottom edge is meant to cut. The rectangle reaches 10000 units past both
            // sides, leaving room for glyphs that overhang the layout.
            cairo_rectangle(cr, topLeft.x - 1e4, topLeft.y, 2e4 + std::max(0.0, width_), bottom);
            cairo_clip(cr);
        }
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
        cairo_new_path(cr);
        cairo_move_to(cr, topLeft.x + shift, topLeft.y);
        pango_cairo_show_layout(cr, built());
        // Drawn before the restore, so that the clip also cuts the underlines of hidden lines. The
        // origin includes the shift because the ranges pango reports lack it.
        drawThickUnderlines(cr, {topLeft.x + shift, topLeft.y});
        cairo_restore(cr);
    };
    // Glyphs in the default colour alone take a translucent colour as they are; colours of their own, lines
    // crossing the glyphs and pictures need the drawing faded as a whole.
    if (oneColor_ && (context.alpha() >= 1 || !hasColorGlyphs()))
        context.paintInOneColor(show);
    else
        context.paint([&](cairo_t* cr) { show(cr, 1); });
}

// Judges by the fonts in use, not by single glyphs: one run in a font that fontconfig marks as
// coloured is enough. The result is kept until changed(), as finding it means walking the runs.
bool TextLayout::hasColorGlyphs() const {
    if (colorGlyphs_) return *colorGlyphs_;
    bool color = false;
    PangoLayoutIter* iter = pango_layout_get_iter(built());
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        // A null run marks the end of a line. In this loop continue jumps to the condition below,
        // so the iterator still advances.
        if (!run || !PANGO_IS_FC_FONT(run->item->analysis.font)) continue;
        FcBool isColor = FcFalse;
        FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font));
        if (pattern && FcPatternGetBool(pattern, FC_COLOR, 0, &isColor) == FcResultMatch && isColor)
            color = true;
    } while (!color && pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    colorGlyphs_ = color;
    return color;
}

int TextLayout::missingGlyphCount() const {
    return pango_layout_get_unknown_glyphs_count(built());
}

// Works run by run, finding the stretch of each line that the run covers. Needs the same origin as
// the layout, shift included.
void TextLayout::drawThickUnderlines(cairo_t* cr, Point origin) const {
    const std::string& s = text_.string();
    for (const AttributedString::Run& run : text_.runs()) {
        const TextAttributes& a = run.attributes;
        if (!a.underlineStyle || *a.underlineStyle != UnderlineStyle::thick) continue;
        int start = static_cast<int>(base::utf8OffsetFromUtf16(s, run.range.location));
        int end = static_cast<int>(base::utf8OffsetFromUtf16(s, run.range.end()));
        // The underline's own colour comes first, then the run's text colour, then the default.
        Color c = a.underlineColor    ? *a.underlineColor
                  : a.foregroundColor ? *a.foregroundColor
                                      : defaultColor_;
        PangoFontDescription* description = (a.font ? *a.font : defaultFont_).newPangoDescription();
        PangoFontMetrics* metrics = pango_context_get_metrics(layoutContext(), description, nullptr);
        pango_font_description_free(description);
        // Twice the font's own underline, as far below the baseline.
        double thickness =
            2 * std::max(1.0 / PANGO_SCALE, points(pango_font_metrics_get_underline_thickness(metrics)));
        // Pango gives the position as a height above the baseline, so an underline beneath it is
        // negative: -1.2 becomes 1.2 downwards.
        double below = -points(pango_font_metrics_get_underline_position(metrics));
        pango_font_metrics_unref(metrics);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        PangoLayoutIter* it = pango_layout_get_iter(built());
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            // Both ranges exclude their end: a line over bytes 0 to 10 is skipped for a run
            // starting at 10.
            if (line->start_index >= end || line->start_index + line->length <= start) continue;
            double baseline = points(pango_layout_iter_get_baseline(it));
            int* ranges = nullptr;
            int count = 0;
            // One stretch of text can give several x ranges when writing directions mix. They are
            // relative to the layout, not the line, so no line offset is added; the array is ours
            // to free.
            pango_layout_line_get_x_ranges(line, std::max(start, line->start_index),
                                           std::min(end, line->start_index + line->length), &ranges, &count);
            for (int i = 0; i < count; ++i) {
                double x0 = points(ranges[2 * i]), x1 = points(ranges[2 * i + 1]);
                cairo_rectangle(cr, origin.x + x0, origin.y + baseline + below, x1 - x0, thickness);
            }
            g_free(ranges);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        // The rectangles of a run are filled together, so a translucent colour does not darken
        // where they meet.
        cairo_fill(cr);
    }
}

// A width or line limit of 0 leaves that side unbounded, as in the setters.
Size TextLayout::measure(std::string_view text, const Font& font, double width, int maxLines) {
    TextLayout layout(text, font);
    layout.setWidth(width);
    layout.setMaxLines(maxLines);
    return layout.size();
}

double TextLayout::fittingFontSize(std::string_view text, const Font& font, Size bounds, int maxLines,
                                   double minimumSize) {
    TextLayout layout(text, font);
    layout.setWidth(bounds.width);
    // Wrapping instead of truncating keeps pango from adding an ellipsis, so text that is too long
    // shows up as lines beyond the limit.
    layout.setLineBreakMode(LineBreakMode::wordWrap);
    layout.setMaxLines(maxLines);
    auto fits = [&](double size) {
        // The font is replaced without a setter, so changed() has to be called by hand.
        layout.defaultFont_ = font.withSize(size);
        layout.changed();
        if (layout.isTruncated()) return false;
        Size s = layout.size();
        // A bound of zero or less does not limit. The tolerance lets text that fits exactly pass
        // despite rounding.
        return (bounds.width <= 0 || s.width <= bounds.width + 1e-6) &&
               (bounds.height <= 0 || s.height <= bounds.height + 1e-6);
    };
    double high = font.pointSize();
    // The floor is at least 0.5 but not above the font's own size: a minimum of 20 for a 12-point
    // font gives 12.
    double low = std::min(std::max(minimumSize, 0.5), high);
    if (fits(high)) return high;
    // The floor is returned even when the text does not fit at that size, so callers may still see
    // it truncated.
    if (!fits(low)) return low;
    // Throughout, low fits and high does not, so the answer is low. From 12 to 48 the gap of 36
    // falls below 0.01 after 12 halvings; the cap of 14 bounds the number of layouts for larger
    // ranges.
    for (int i = 0; i < 14 && high - low > 0.01; ++i) {
        double mid = (low + high) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid;
    }
    return low;
}

}  // namespace gfx
