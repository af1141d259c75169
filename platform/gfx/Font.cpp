/*
 * Reads weight and slant out of a font name and turns them, with the size, into a pango
 * description. Parsing happens in the named constructor, which the factories and the with-methods
 * all go through, so name and size alone determine the rest. The metric getters hand the font to
 * FontLibrary, which calls back newPangoDescription() to measure it.
 */
#include "gfx/Font.h"

#include "gfx/FontLibrary.h"

#include <pango/pango.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gfx {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Weight and slant from the style part of a PostScript-like name ("Family-Style").
void parseStyle(const std::string& name, int& weight, bool& italic) {
    // Only the text after the last hyphen is read: "A-B-BoldItalic" gives 700 and italic, a name
    // without a hyphen 400 and upright.
    size_t dash = name.rfind('-');
    std::string style = dash == std::string::npos ? std::string() : lower(name.substr(dash + 1));
    italic = style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos;
    struct Entry {
        const char* word;
        int weight;
    };
    // Longer words first, so that "semibold" is not read as "bold".
    static const Entry entries[] = {{"extrabold", 800}, {"ultrabold", 800},  {"semibold", 600},
                                    {"demibold", 600},  {"extralight", 200}, {"ultralight", 200},
                                    {"black", 900},     {"heavy", 800},      {"bold", 700},
                                    {"medium", 500},    {"light", 300},      {"thin", 100}};
    weight = 400;
    for (const Entry& e : entries)
        if (style.find(e.word) != std::string::npos) {
            weight = e.weight;
            break;
        }
}

// Monospaced requests ("Courier", "Menlo-Regular", "SFMono-Bold"...) are drawn with the private font set's
// monospaced face; everything else with its text face.
bool isMonospaced(const std::string& name) {
    // Without a hyphen rfind() gives npos, and substr() then keeps the whole name.
    std::string family = lower(name.substr(0, name.rfind('-')));
    for (const char* word : {"courier", "mono", "menlo", "monaco", "consol"})
        if (family.find(word) != std::string::npos) return true;
    return false;
}

double sanitizedSize(double size) {
    // NaN fails the first test, so NaN, infinity, zero and negative sizes become 12; 5000 becomes
    // 4096.
    return size > 0 && std::isfinite(size) ? std::min(size, 4096.0) : 12;
}

}  // namespace

Font::Font() : Font("System", 17) {}

Font::Font(std::string name, double pointSize) : name_(std::move(name)), size_(sanitizedSize(pointSize)) {
    parseStyle(name_, weight_, italic_);
}

Font Font::systemFont(double pointSize) {
    return Font("System", pointSize);
}
Font Font::boldSystemFont(double pointSize) {
    return Font("System-Bold", pointSize);
}
Font Font::italicSystemFont(double pointSize) {
    return Font("System-Italic", pointSize);
}

Font Font::withSize(double pointSize) const {
    return Font(name_, pointSize);
}

Font Font::withSymbolicTraits(bool bold, bool italic) const {
    // The new name is put together so that parseStyle() reads the traits back: a 300 weight font
    // asked for italic becomes "-LightItalic", which parses to 300 and italic. Asking for bold
    // replaces the light style, and false for a flag removes nothing.
    std::string family = name_.substr(0, name_.rfind('-'));
    std::string style;
    if (bold || weight_ >= 700)
        style = "Bold";
    else if (weight_ == 600)
        style = "Semibold";
    else if (weight_ <= 300)
        style = "Light";
    if (italic || italic_) style += "Italic";
    return Font(family + "-" + (style.empty() ? "Regular" : style), size_);
}

double Font::ascender() const {
    return FontLibrary::shared().metrics(*this).ascender;
}
double Font::descender() const {
    return FontLibrary::shared().metrics(*this).descender;
}
double Font::leading() const {
    return FontLibrary::shared().metrics(*this).leading;
}
double Font::lineHeight() const {
    return FontLibrary::shared().metrics(*this).lineHeight;
}
double Font::capHeight() const {
    return FontLibrary::shared().metrics(*this).capHeight;
}
double Font::xHeight() const {
    return FontLibrary::shared().metrics(*this).xHeight;
}

PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, isMonospaced(name_) ? "monospace" : "Open Sans");
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight_));
    pango_font_description_set_style(d, italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(d, PANGO_STRETCH_NORMAL);
    // An absolute size is not scaled by the resolution: size 17 is 17 * 1024 = 17408 pango units.
    pango_font_description_set_absolute_size(d, size_ * PANGO_SCALE);
    return d;
}

}  // namespace gfx
