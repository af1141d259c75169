// The private font set and the pango objects that lay out text with it. The font set comes from
// resources/fonts/fonts.conf (only Open Sans), so measurements do not depend on the machine's other fonts.
// Text is laid out on one thread at a time (the main thread); the library itself is created once.
#pragma once

#include <filesystem>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace gfx {

class Font;

class FontLibrary {
public:
    static FontLibrary& shared();

    PangoFontMap* fontMap() const { return fontMap_; }
    // The context layouts are made in: 72 dots per inch (one pango point is one user-space unit), no hinting,
    // so that sizes are the same at every scale.
    PangoContext* context() const { return context_; }
    // True when the private configuration was read (false: the Open Sans folder was added directly).
    bool loadedConfiguration() const { return loadedConfiguration_; }

    struct Metrics {
        double ascender = 0, descender = 0, leading = 0, lineHeight = 0, capHeight = 0, xHeight = 0;
    };
    Metrics metrics(const Font& font);

private:
    FontLibrary();
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    bool loadedConfiguration_ = false;
};

}  // namespace gfx
