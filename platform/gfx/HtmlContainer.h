// What litehtml asks of the page it lays out (HtmlRenderer::Container), spread over the renderer's files:
//   HtmlRenderer.cpp  the page: its user-agent sheet, viewport, media, language, pictures and refused sheets;
//   HtmlText.cpp      fonts (the bundled faces only, kept between documents), text measured and drawn;
//   HtmlPainting.cpp  backgrounds, borders, list markers and clips drawn with cairo.
// Private to the HTML renderer. litehtml's headers define macros (_t, t_strlen...): the files that include it
// compile on their own, out of the folder's batches.
#pragma once

#include <litehtml.h>
#include <pango/pangocairo.h>

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gfx/HtmlRenderer.h"

namespace gfx {

namespace html {

// What tells two of litehtml's fonts apart here: every face maps onto one of two bundled families.
struct FontKey {
    bool mono = false;
    int size = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    auto operator<=>(const FontKey&) const = default;
};

struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
};

struct FontEntry {
    PangoFontDescription* description = nullptr;
    PangoLayout* layout = nullptr;  // reused for measuring
    bool underline = false;
    bool lineThrough = false;
    double ascent = 0;  // points from the top of the line box to the baseline
    litehtml::font_metrics metrics;
    int documents = 0;  // documents that use the font now
    std::unordered_map<std::string, int, WordHash, std::equal_to<>> widths;
};

inline void setColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

}  // namespace html

class HtmlRenderer::Container final : public litehtml::document_container {
public:
    using FontKey = html::FontKey;
    using FontEntry = html::FontEntry;

    explicit Container(HtmlRenderer& owner) : owner_(owner) {}
    ~Container();

    // Between documents: fonts (with the widths measured in them) stay for the next document, as long as
    // it is laid out on the same thread (pango objects belong to their thread's font map).
    void keepFonts();

    // The user-agent sheet for a document, parsed once for each selection of its rules (kept while a document
    // uses it).
    std::shared_ptr<litehtml::context> contextFor(std::string_view html);

    std::map<std::string, std::shared_ptr<litehtml::context>> contexts_;
    std::shared_ptr<litehtml::context> context_;  // the current document's
    litehtml::document::ptr document_;
    cairo_t* cr_ = nullptr;  // while drawing

    // ---- fonts and text (HtmlText.cpp) ----
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    FontEntry* makeFont(const FontKey& key);
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const char* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void transform_text(std::string& text, litehtml::text_transform tt) override;

    // ---- drawing (HtmlPainting.cpp) ----
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                      bool) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool,
                  bool) override;
    void del_clip() override;
    void beginDrawing(cairo_t* cr);
    void endDrawing();

    // ---- images ----
    void load_image(const char* src, const char*, bool) override;
    void get_image_size(const char* src, const char*, litehtml::size& sz) override;

    // ---- document ----
    void set_caption(const char* caption) override { caption_ = caption ? caption : ""; }
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    // Style sheets from outside are never fetched.
    void import_css(std::string& text, const std::string& url, std::string&) override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(std::string& language, std::string& culture) const override;

    std::string caption_;

private:
    HtmlRenderer& owner_;
    std::map<FontKey, FontEntry*> fonts_;
    PangoContext* fontContext_ = nullptr;
    int clipDepth_ = 0;
};

}  // namespace gfx
