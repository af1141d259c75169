// A font by the product's name and a size in points. Every name is drawn with Open Sans through the private
// font set (FontLibrary): "ProximaNova-Bold" and "HelveticaNeue-Bold" take the bold face, "-Light" the light
// one, "-Semibold"/"-SemiBold" the semibold, "-Italic" the italic; the system font is the regular face.
#pragma once

#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace gfx {

class Font {
public:
    // The system font at 17 points.
    Font();
    Font(std::string name, double pointSize);

    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);
    static Font italicSystemFont(double pointSize);

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    // CSS-style weight (300 light, 400 regular, 600 semibold, 700 bold).
    int weight() const { return weight_; }
    bool isItalic() const { return italic_; }
    Font withSize(double pointSize) const;
    // The same family and size with the bold and/or italic trait added ("ProximaNova-Regular" with bold:
    // "ProximaNova-Bold"); the traits the font has already stay.
    Font withSymbolicTraits(bool bold, bool italic) const;
    // withSymbolicTraits()'s flags, by name.
    static constexpr bool Bold = true, NotBold = false;
    static constexpr bool Italic = true, NotItalic = false;

    // Metrics in points; the descender is negative, lineHeight = ascender - descender + leading.
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;

    // A new pango description of this font (free with pango_font_description_free).
    PangoFontDescription* newPangoDescription() const;

    bool operator==(const Font& other) const { return name_ == other.name_ && size_ == other.size_; }

private:
    std::string name_;
    double size_;
    int weight_;
    bool italic_;
};

}  // namespace gfx
