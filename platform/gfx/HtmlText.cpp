// The renderer's fonts and text: litehtml's fonts mapped onto the bundled faces and kept between documents,
// words measured (and the widths kept) and text drawn with pango.
#include "gfx/HtmlRenderer.h"

#include <algorithm>
#include <cmath>

#include "gfx/FontLibrary.h"
#include "gfx/HtmlContainer.h"

namespace gfx {

using html::FontEntry;
using html::FontKey;
using html::setColor;

namespace {

// Pango units to points and back.
double fromPango(int units) {
    return static_cast<double>(units) / PANGO_SCALE;
}

void freeFont(FontEntry* font) {
    pango_font_description_free(font->description);
    g_object_unref(font->layout);
    delete font;
}

// Fonts no document uses are kept for the next one, up to this many.
constexpr std::size_t kKeptFonts = 64;

}  // namespace

HtmlRenderer::Container::~Container() {
    document_.reset();
    for (auto& [key, font] : fonts_) freeFont(font);
}

void HtmlRenderer::Container::keepFonts() {
    PangoContext* context = FontLibrary::shared().context();
    bool otherThread = context != fontContext_;
    fontContext_ = context;
    if (!otherThread && fonts_.size() <= kKeptFonts) return;
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        if (it->second->documents == 0) {
            freeFont(it->second);
            it = fonts_.erase(it);
        } else {
            ++it;
        }
    }
}

litehtml::uint_ptr HtmlRenderer::Container::create_font(const char* faceName, int size, int weight,
                                                        litehtml::font_style italic, unsigned int decoration,
                                                        litehtml::font_metrics* fm) {
    std::string faces = faceName ? faceName : "";
    std::transform(faces.begin(), faces.end(), faces.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    FontKey key;
    key.mono = faces.find("monospace") != std::string::npos || faces.find("courier") != std::string::npos ||
               faces.find("mono") != std::string::npos;
    key.size = std::max(size, 1);
    key.weight = std::clamp(weight, 100, 900);
    key.italic = italic == litehtml::fontStyleItalic;
    key.underline = decoration & litehtml::font_decoration_underline;
    key.lineThrough = decoration & litehtml::font_decoration_linethrough;
    auto found = fonts_.find(key);
    FontEntry* font = found != fonts_.end() ? found->second : makeFont(key);
    ++font->documents;
    if (fm) *fm = font->metrics;
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

FontEntry* HtmlRenderer::Container::makeFont(const FontKey& key) {
    auto* font = new FontEntry;
    font->description = pango_font_description_new();
    // Only the bundled faces: whatever the page names, text is set in the product's font set.
    pango_font_description_set_family(font->description, key.mono ? "monospace" : "Open Sans");
    pango_font_description_set_absolute_size(font->description, key.size * PANGO_SCALE);
    pango_font_description_set_weight(font->description, static_cast<PangoWeight>(key.weight));
    pango_font_description_set_style(font->description, key.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->underline = key.underline;
    font->lineThrough = key.lineThrough;
    font->layout = pango_layout_new(FontLibrary::shared().context());
    pango_layout_set_font_description(font->layout, font->description);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(FontLibrary::shared().context(), font->description, nullptr);
    font->ascent = std::ceil(fromPango(pango_font_metrics_get_ascent(metrics)));
    litehtml::font_metrics& fm = font->metrics;
    fm.ascent = static_cast<int>(font->ascent);
    fm.descent = static_cast<int>(std::ceil(fromPango(pango_font_metrics_get_descent(metrics))));
    fm.height = fm.ascent + fm.descent;
    pango_layout_set_text(font->layout, "x", 1);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(font->layout, &ink, nullptr);
    fm.x_height = ink.height > 0 ? ink.height : fm.ascent / 2;
    fm.draw_spaces = font->underline || font->lineThrough;
    pango_font_metrics_unref(metrics);
    fonts_.emplace(key, font);
    return font;
}

void HtmlRenderer::Container::delete_font(litehtml::uint_ptr hFont) {
    auto* font = reinterpret_cast<FontEntry*>(hFont);
    if (font && font->documents > 0) --font->documents;
}

int HtmlRenderer::Container::text_width(const char* text, litehtml::uint_ptr hFont) {
    auto* font = reinterpret_cast<FontEntry*>(hFont);
    if (!font || !text) return 0;
    std::string_view word(text);
    auto found = font->widths.find(word);
    if (found != font->widths.end()) return found->second;
    pango_layout_set_text(font->layout, text, static_cast<int>(word.size()));
    PangoRectangle logical;
    pango_layout_get_extents(font->layout, nullptr, &logical);
    int width = static_cast<int>(std::ceil(fromPango(logical.width)));
    if (font->widths.size() >= 20000) font->widths.clear();
    font->widths.emplace(word, width);
    return width;
}

void HtmlRenderer::Container::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr hFont,
                                        litehtml::web_color color, const litehtml::position& pos) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    auto* font = reinterpret_cast<FontEntry*>(hFont);
    if (!cr || !font || !text) return;
    pango_layout_set_text(font->layout, text, -1);
    PangoAttrList* attributes = pango_attr_list_new();
    if (font->underline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font->lineThrough) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(font->layout, attributes);
    pango_attr_list_unref(attributes);
    cairo_save(cr);
    setColor(cr, color);
    // pos is the line box of the text: place the baseline where litehtml expects it (top + ascent).
    int baseline = pango_layout_get_baseline(font->layout);
    cairo_move_to(cr, pos.x, pos.y + font->ascent - fromPango(baseline));
    pango_cairo_show_layout(cr, font->layout);
    cairo_restore(cr);
    pango_layout_set_attributes(font->layout, nullptr);
}

void HtmlRenderer::Container::transform_text(std::string& text, litehtml::text_transform tt) {
    gchar* changed = nullptr;
    if (tt == litehtml::text_transform_uppercase)
        changed = g_utf8_strup(text.c_str(), -1);
    else if (tt == litehtml::text_transform_lowercase)
        changed = g_utf8_strdown(text.c_str(), -1);
    else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
        gunichar first = g_utf8_get_char_validated(text.c_str(), -1);
        if (first != static_cast<gunichar>(-1) && first != static_cast<gunichar>(-2)) {
            char buffer[8];
            int length = g_unichar_to_utf8(g_unichar_totitle(first), buffer);
            text = std::string(buffer, length) + std::string(g_utf8_next_char(text.c_str()));
        }
    }
    if (changed) {
        text = changed;
        g_free(changed);
    }
}

}  // namespace gfx
