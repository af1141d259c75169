#include "gfx/HtmlRenderer.h"

#include <litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/Crypto.h"
#include "gfx/Context.h"
#include "gfx/FontLibrary.h"

namespace gfx {

namespace {

// Closest to what a browser does before any page style: block boxes, headings, lists, tables, links,
// preformatted text; elements that are never shown are not laid out at all.
const char* const kUserAgentStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, article, aside, nav, main, figure,
figcaption, details, summary, legend { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, object, embed, applet, frame, frameset,
audio, video, canvas, svg, input, button, select, textarea, param, source, track, area, map { display: none; }
html { background-color: white; }
body { margin: 8px; color: black; font-family: sans-serif; font-size: 16px; line-height: normal; }
li { display: list-item; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1em 0; }
blockquote { margin-left: 40px; margin-right: 40px; }
ol, ul, dir, menu, dd { margin-left: 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0; }
ul ul { list-style-type: circle; }
b, strong, th { font-weight: bold; }
i, cite, em, var, address, dfn { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre-wrap; margin: 1em 0; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
a[href] { color: #0645ad; text-decoration: underline; }
center { text-align: center; }
hr { border: 1px inset #808080; margin: .5em auto; height: 0; }
br { display: block; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
td > p:first-child, th > p:first-child { margin-top: 0; }
table[border="1"], table[border="2"], table[border="3"] { border: 1px outset #808080; }
table[border="1"] td, table[border="1"] th, table[border="2"] td, table[border="2"] th, table[border="3"] td,
table[border="3"] th { border: 1px inset #808080; }
)css";

// The user-agent sheet cut into single selectors. litehtml tests every selector of a sheet against every
// element, so each document gets only the rules whose subject names a tag it contains (or no tag at all);
// the others could not match anything in it.
struct UserAgentRules {
    struct Selector {
        std::string text;
        std::string tag;  // of the subject; empty for any element
        std::size_t rule;
    };
    std::vector<std::string> declarations;
    std::vector<Selector> selectors;
};

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

const UserAgentRules& userAgentRules() {
    static const UserAgentRules rules = [] {
        UserAgentRules out;
        std::string_view sheet = kUserAgentStyleSheet;
        for (std::size_t open; (open = sheet.find('{')) != std::string_view::npos;) {
            std::size_t close = sheet.find('}', open);
            if (close == std::string_view::npos) break;
            std::size_t rule = out.declarations.size();
            out.declarations.emplace_back(sheet.substr(open, close - open + 1));
            std::string_view list = sheet.substr(0, open);
            while (!list.empty()) {
                std::size_t comma = list.find(',');
                std::string selector = trimmed(list.substr(0, comma));
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                if (selector.empty()) continue;
                std::size_t subject = selector.find_last_of(" >+~");
                subject = subject == std::string::npos ? 0 : subject + 1;
                std::size_t end = subject;
                while (end < selector.size() &&
                       (std::isalnum(static_cast<unsigned char>(selector[end])) || selector[end] == '-'))
                    ++end;
                out.selectors.push_back({selector, selector.substr(subject, end - subject), rule});
            }
            sheet.remove_prefix(close + 1);
        }
        return out;
    }();
    return rules;
}

// Which of the user-agent selectors can apply to a document: those whose tag appears in it as a start or
// end tag, or is one the HTML parser makes up on its own ('1' for each kept selector).
std::string userAgentSelection(std::string_view html) {
    std::unordered_set<std::string> tags{"html", "head", "body", "tbody", "tr", "colgroup", "p", "br"};
    std::string name;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        std::size_t i = at + 1;
        if (i < html.size() && html[i] == '/') ++i;
        if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
        name.clear();
        for (; i < html.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(html[i]);
            if (std::isspace(c) || c == '/' || c == '>') break;
            name.push_back(static_cast<char>(std::tolower(c)));
        }
        tags.insert(name);
    }
    // Start tags the parser renames or expands.
    if (tags.count("image")) tags.insert("img");
    if (tags.count("isindex")) tags.insert({"form", "hr", "label", "input"});
    const auto& rules = userAgentRules();
    std::string selection(rules.selectors.size(), '0');
    for (std::size_t i = 0; i < rules.selectors.size(); ++i) {
        const auto& tag = rules.selectors[i].tag;
        if (tag.empty() || tags.count(tag)) selection[i] = '1';
    }
    return selection;
}

std::string userAgentStyleSheetFor(const std::string& selection) {
    const auto& rules = userAgentRules();
    std::string css;
    for (std::size_t rule = 0; rule < rules.declarations.size(); ++rule) {
        std::string selectors;
        for (std::size_t i = 0; i < rules.selectors.size(); ++i) {
            if (rules.selectors[i].rule != rule || selection[i] != '1') continue;
            if (!selectors.empty()) selectors += ", ";
            selectors += rules.selectors[i].text;
        }
        if (!selectors.empty()) css += selectors + " " + rules.declarations[rule] + "\n";
    }
    return css;
}

// Pango units to points and back.
double fromPango(int units) {
    return static_cast<double>(units) / PANGO_SCALE;
}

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

void freeFont(FontEntry* font) {
    pango_font_description_free(font->description);
    g_object_unref(font->layout);
    delete font;
}

// Fonts no document uses are kept for the next one, up to this many.
constexpr std::size_t kKeptFonts = 64;

void setColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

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

// The bytes of a "data:" URL, or nothing when it is not one or does not decode.
std::optional<base::Data> decodeDataURL(std::string_view url) {
    if (url.size() < 5 || !std::equal(url.begin(), url.begin() + 5, "data:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
        return std::nullopt;
    auto comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string meta(url.substr(5, comma - 5));
    std::transform(meta.begin(), meta.end(), meta.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view payload = url.substr(comma + 1);
    if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0)
        return base::Crypto::base64DecodeLenient(payload, true);
    std::string bytes;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '%' && i + 2 < payload.size() &&
            std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
            bytes.push_back(static_cast<char>(std::stoi(std::string(payload.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            bytes.push_back(payload[i]);
        }
    }
    return base::Data(bytes);
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

class HtmlRenderer::Container final : public litehtml::document_container {
public:
    explicit Container(HtmlRenderer& owner) : owner_(owner) {}
    ~Container() {
        document_.reset();
        for (auto& [key, font] : fonts_) freeFont(font);
    }

    // Between documents: fonts (with the widths measured in them) stay for the next document, as long as
    // it is laid out on the same thread (pango objects belong to their thread's font map).
    void keepFonts() {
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

    // The user-agent sheet for a document, parsed once for each selection of its rules (kept while a document
    // uses it).
    std::shared_ptr<litehtml::context> contextFor(std::string_view html) {
        std::string selection = userAgentSelection(html);
        auto found = contexts_.find(selection);
        if (found != contexts_.end()) return found->second;
        if (contexts_.size() >= 16) contexts_.clear();
        auto context = std::make_shared<litehtml::context>();
        context->load_master_stylesheet(userAgentStyleSheetFor(selection).c_str());
        contexts_.emplace(std::move(selection), context);
        return context;
    }

    std::map<std::string, std::shared_ptr<litehtml::context>> contexts_;
    std::shared_ptr<litehtml::context> context_;  // the current document's
    litehtml::document::ptr document_;
    cairo_t* cr_ = nullptr;  // while drawing

    // ---- fonts and text ----
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        std::string faces = faceName ? faceName : "";
        std::transform(faces.begin(), faces.end(), faces.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        FontKey key;
        key.mono = faces.find("monospace") != std::string::npos ||
                   faces.find("courier") != std::string::npos || faces.find("mono") != std::string::npos;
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

    FontEntry* makeFont(const FontKey& key) {
        auto* font = new FontEntry;
        font->description = pango_font_description_new();
        // Only the bundled faces: whatever the page names, text is set in the product's font set.
        pango_font_description_set_family(font->description, key.mono ? "monospace" : "Open Sans");
        pango_font_description_set_absolute_size(font->description, key.size * PANGO_SCALE);
        pango_font_description_set_weight(font->description, static_cast<PangoWeight>(key.weight));
        pango_font_description_set_style(font->description,
                                         key.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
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

    void delete_font(litehtml::uint_ptr hFont) override {
        auto* font = reinterpret_cast<FontEntry*>(hFont);
        if (font && font->documents > 0) --font->documents;
    }

    int text_width(const char* text, litehtml::uint_ptr hFont) override {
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

    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto* font = reinterpret_cast<FontEntry*>(hFont);
        if (!cr || !font || !text) return;
        pango_layout_set_text(font->layout, text, -1);
        PangoAttrList* attributes = pango_attr_list_new();
        if (font->underline)
            pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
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

    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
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
                            1, static_cast<char>(
                                   (marker.marker_type == litehtml::list_style_type_upper_alpha ||
                                            marker.marker_type == litehtml::list_style_type_upper_latin
                                        ? 'A'
                                        : 'a') +
                                   (index - 1) % 26));
                    text += ".";
                    int width = text_width(text.c_str(), marker.font);
                    litehtml::position at = p;
                    at.x = p.x + p.width - width - 2;
                    at.y = p.y + p.height -
                           pango_font_description_get_size(
                               reinterpret_cast<FontEntry*>(marker.font)->description) /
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

    // ---- images ----
    void load_image(const char* src, const char*, bool) override {
        if (src) owner_.image(src);
    }

    void get_image_size(const char* src, const char*, litehtml::size& sz) override {
        auto picture = src ? owner_.image(src) : nullptr;
        if (!picture) {
            sz.width = sz.height = 0;
            return;
        }
        sz.width = picture->pixelWidth();
        sz.height = picture->pixelHeight();
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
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

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                      bool) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        auto visible = [](const litehtml::border& b) {
            return b.width > 0 && b.style != litehtml::border_style_none &&
                   b.style != litehtml::border_style_hidden;
        };
        cairo_save(cr);
        bool rounded = borders.radius.top_left_x || borders.radius.top_right_x ||
                       borders.radius.bottom_left_x || borders.radius.bottom_right_x;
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

    // ---- document ----
    void set_caption(const char* caption) override { caption_ = caption ? caption : ""; }
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}

    void transform_text(std::string& text, litehtml::text_transform tt) override {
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

    // Style sheets from outside are never fetched.
    void import_css(std::string& text, const std::string& url, std::string&) override {
        text.clear();
        owner_.refused_.push_back(url);
    }

    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool,
                  bool) override {
        if (!cr_) return;
        cairo_save(cr_);
        roundedRect(cr_, pos, radius);
        cairo_clip(cr_);
        ++clipDepth_;
    }

    void del_clip() override {
        if (!cr_ || clipDepth_ == 0) return;
        cairo_restore(cr_);
        --clipDepth_;
    }

    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, static_cast<int>(owner_.viewport_.width),
                                    static_cast<int>(owner_.viewport_.height));
    }

    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }

    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = static_cast<int>(owner_.viewport_.width);
        media.height = media.device_height = static_cast<int>(std::max(owner_.viewport_.height, 1.0));
        media.color = 8;
        media.color_index = 256;
        media.monochrome = 0;
        media.resolution = 96;
    }

    void get_language(std::string& language, std::string& culture) const override {
        language = "en";
        culture.clear();
    }

    void beginDrawing(cairo_t* cr) {
        cr_ = cr;
        clipDepth_ = 0;
    }
    void endDrawing() {
        while (clipDepth_ > 0) del_clip();
        cr_ = nullptr;
    }

    std::string caption_;

private:
    HtmlRenderer& owner_;
    std::map<FontKey, FontEntry*> fonts_;
    PangoContext* fontContext_ = nullptr;
    int clipDepth_ = 0;
};

const char* HtmlRenderer::userAgentStyleSheet() {
    return kUserAgentStyleSheet;
}

HtmlRenderer::HtmlRenderer() : container_(std::make_unique<Container>(*this)) {}

HtmlRenderer::~HtmlRenderer() = default;

namespace {

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':';
}

// Elements that never hold others, and those whose end the parser implies when a sibling starts: neither
// deepens the nesting.
bool neverNests(std::string_view name) {
    static const std::unordered_set<std::string_view> names = {
        "area",     "base",  "br",    "col",   "embed",    "hr", "img", "input", "link", "meta", "param",
        "source",   "track", "wbr",   "p",     "li",       "dt", "dd",  "tr",    "td",   "th",   "option",
        "optgroup", "thead", "tbody", "tfoot", "colgroup", "rp", "rt",  "html",  "head", "body"};
    return names.count(name) > 0;
}

// The position after the next case-insensitive "</name" in `text` from `from`, or npos.
std::size_t findEndTag(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (at + 2 + name.size() > text.size()) return std::string_view::npos;
        if (hasPrefixIgnoringCase(text.substr(at + 2), name) &&
            (at + 2 + name.size() == text.size() || !isNameCharacter(text[at + 2 + name.size()])))
            return at;
    }
    return std::string_view::npos;
}

// The end of a tag that starts at `from` (after its '>'), quotes respected; npos when it does not end.
std::size_t tagEnd(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string HtmlRenderer::boundedMarkup(std::string_view html, bool& bounded) {
    bounded = false;
    std::string out;
    out.reserve(std::min(html.size(), kMaxDocumentBytes) + 16);
    std::size_t elements = 0, words = 0, styleBytes = 0;
    int depth = 0;
    bool inWord = false;
    std::size_t i = 0;
    auto cut = [&]() -> std::string {
        bounded = true;
        // Not inside a character: drop a sequence the cut left unfinished.
        std::size_t keep = out.size();
        while (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0x80) --keep;
        if (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0xC0) out.resize(keep - 1);
        out += "<p>\u2026</p>";
        return std::move(out);
    };
    // Markup from `from` to `to` goes out whole, or the document ends before it.
    auto fits = [&](std::size_t from, std::size_t to) {
        return out.size() + (to - from) <= kMaxDocumentBytes;
    };
    while (i < html.size()) {
        if (out.size() >= kMaxDocumentBytes) return cut();
        char c = html[i];
        if (c != '<') {
            // Text: litehtml makes an element of every word, so words are counted like elements.
            bool space = std::isspace(static_cast<unsigned char>(c));
            if (!space && !inWord && ++words > kMaxWords) return cut();
            inWord = !space;
            out += c;
            ++i;
            continue;
        }
        inWord = false;
        std::string_view rest = html.substr(i);
        if (rest.starts_with("<!--")) {
            std::size_t close = html.find("-->", i + 4);
            std::size_t next = close == std::string_view::npos ? html.size() : close + 3;
            if (!fits(i, next)) return cut();
            out.append(html.substr(i, next - i));
            i = next;
            continue;
        }
        bool closing = rest.starts_with("</");
        std::size_t nameStart = i + (closing ? 2 : 1), nameEnd = nameStart;
        while (nameEnd < html.size() && isNameCharacter(html[nameEnd])) ++nameEnd;
        if (nameEnd == nameStart && !rest.starts_with("<!") && !rest.starts_with("<?")) {
            out += c;  // a "<" that starts no tag is text
            ++i;
            continue;
        }
        std::size_t next = tagEnd(html, nameEnd);
        if (next == std::string_view::npos) next = html.size();
        std::string name(html.substr(nameStart, nameEnd - nameStart));
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!fits(i, next)) return cut();
        if (closing) {
            if (!neverNests(name) && depth > 0) --depth;
            out.append(html.substr(i, next - i));
            i = next;
            continue;
        }
        if (name.empty()) {  // "<!DOCTYPE ...>", "<?xml ...?>"
            out.append(html.substr(i, next - i));
            i = next;
            continue;
        }
        if (++elements > kMaxElements) return cut();
        bool selfClosing = next >= 2 && html[next - 2] == '/';
        if (name == "style" || name == "script" || name == "textarea" || name == "title" || name == "xmp") {
            // Raw text up to the element's end tag.
            std::size_t close = findEndTag(html, next, name);
            std::size_t contentEnd = close == std::string_view::npos ? html.size() : close;
            std::size_t after = close == std::string_view::npos ? html.size() : tagEnd(html, close + 2);
            if (after == std::string_view::npos) after = html.size();
            if (name == "style") {
                styleBytes += contentEnd - next;
                if (styleBytes > kMaxStyleBytes) {  // left out, with every style element after it
                    bounded = true;
                    i = after;
                    continue;
                }
            }
            if (!fits(i, after)) return cut();
            out.append(html.substr(i, after - i));
            i = after;
            continue;
        }
        if (!selfClosing && !neverNests(name) && ++depth > kMaxNesting) return cut();
        out.append(html.substr(i, next - i));
        i = next;
    }
    return out;
}

bool HtmlRenderer::load(std::string_view html, std::string_view extraStyle) {
    container_->document_.reset();
    container_->keepFonts();
    images_.clear();
    refused_.clear();
    imagePixels_ = 0;
    const std::string markup = boundedMarkup(html, bounded_);
    // litehtml reads NUL-terminated UTF-8; invalid sequences become replacement characters first.
    std::string text;
    text.reserve(markup.size() + 1);
    const char* p = markup.data();
    const char* end = markup.data() + markup.size();
    while (p < end) {
        const gchar* validEnd = nullptr;
        g_utf8_validate(p, end - p, &validEnd);
        text.append(p, validEnd);
        if (validEnd >= end) break;
        text.append("\xEF\xBF\xBD");  // U+FFFD for the invalid byte (and NUL)
        p = validEnd + 1;
    }
    // The owner's style is usually the same for every document: parsed once.
    if (extraStyle.empty()) {
        userStyles_.reset();
    } else if (!userStyles_ || userStyleText_ != extraStyle) {
        userStyleText_ = extraStyle;
        userStyles_ = std::make_unique<litehtml::css>();
        userStyles_->parse_stylesheet(userStyleText_.c_str(), nullptr, nullptr,
                                      litehtml::media_query_list::ptr());
        userStyles_->sort_selectors();
    }
    container_->context_ = container_->contextFor(text);
    container_->document_ = litehtml::document::createFromUTF8(text.c_str(), container_.get(),
                                                               container_->context_.get(), userStyles_.get());
    viewport_ = {};
    return container_->document_ != nullptr;
}

bool HtmlRenderer::isLoaded() const {
    return container_->document_ != nullptr;
}

double HtmlRenderer::layout(double width) {
    if (!container_->document_) return 0;
    viewport_ = Size{std::max(width, 1.0), viewport_.height};
    container_->document_->media_changed();
    container_->document_->render(static_cast<int>(viewport_.width));
    viewport_.height = container_->document_->height();
    return contentHeight();
}

double HtmlRenderer::contentHeight() const {
    return container_->document_ ? container_->document_->height() : 0;
}

double HtmlRenderer::contentWidth() const {
    return container_->document_ ? container_->document_->width() : 0;
}

void HtmlRenderer::draw(Context& context, const Rect& clip) {
    if (!container_->document_) return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    container_->beginDrawing(cr);
    litehtml::position area(
        static_cast<int>(std::floor(clip.origin.x)), static_cast<int>(std::floor(clip.origin.y)),
        static_cast<int>(std::ceil(clip.size.width)) + 1, static_cast<int>(std::ceil(clip.size.height)) + 1);
    container_->document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
    container_->endDrawing();
    cairo_restore(cr);
}

std::shared_ptr<Image> HtmlRenderer::snapshot(Size size, double scale, Point origin, double zoom,
                                              std::optional<Color> background) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
    if (!(pw >= 1 && ph >= 1 && pw <= Image::kMaxSide && ph <= Image::kMaxSide &&
          pw * ph <= Image::kMaxPixels))
        return nullptr;
    // Drawn straight into the picture's own pixels.
    auto picture = Image::create(static_cast<int>(pw), static_cast<int>(ph), scale);
    if (!picture) return nullptr;
    cairo_t* cr = cairo_create(picture->surface());
    cairo_scale(cr, scale, scale);
    {
        Context context(cr, scale);
        if (background) {
            context.setFillColor(*background);
            context.fillRect(Rect{0, 0, size.width, size.height});
        }
        context.scale(zoom, zoom);
        context.translate(-origin.x, -origin.y);
        draw(context, Rect{origin.x, origin.y, size.width / zoom, size.height / zoom});
    }
    cairo_destroy(cr);
    cairo_surface_flush(picture->surface());
    return picture;
}

std::optional<std::string> HtmlRenderer::linkAt(Point point) const {
    if (!container_->document_) return std::nullopt;
    auto root = container_->document_->root();
    if (!root) return std::nullopt;
    auto element = root->get_element_by_point(static_cast<int>(point.x), static_cast<int>(point.y),
                                              static_cast<int>(point.x), static_cast<int>(point.y));
    for (; element; element = element->parent()) {
        const char* tag = element->get_tagName();
        if (tag && std::strcmp(tag, "a") == 0) {
            const char* href = element->get_attr("href");
            if (href) return std::string(href);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string HtmlRenderer::title() const {
    return container_->caption_;
}

std::size_t HtmlRenderer::loadedImageCount() const {
    return static_cast<std::size_t>(
        std::count_if(images_.begin(), images_.end(), [](const auto& e) { return e.second != nullptr; }));
}

std::shared_ptr<Image> HtmlRenderer::image(const std::string& src) {
    auto found = images_.find(src);
    if (found != images_.end()) return found->second;
    std::optional<base::Data> bytes;
    std::string_view url = src;
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.remove_prefix(1);
    if (hasPrefixIgnoringCase(url, "data:"))
        bytes = decodeDataURL(url);
    else if (hasPrefixIgnoringCase(url, "cid:") && resolver_)
        bytes = resolver_(url.substr(4));
    else
        refused_.push_back(src);
    std::shared_ptr<Image> picture;
    if (bytes) {
        // Decoded only while the document's pictures stay within their pixel budget.
        auto pixels = Image::pixelCount(std::span(bytes->bytes(), bytes->size()));
        if (pixels && *pixels <= kMaxImagePixels - imagePixels_) {
            picture = Image::decode(*bytes);
            if (picture) imagePixels_ += *pixels;
        }
    }
    images_.emplace(src, picture);
    return picture;
}

}  // namespace gfx
