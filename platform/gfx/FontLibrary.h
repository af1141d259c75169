// The private font set and the pango objects that lay out text with it. The font set comes from
// resources/fonts/fonts.conf (only Open Sans), so measurements do not depend on the machine's other fonts.
// Pango font maps are not thread-safe, so every thread gets its own font map and context over the one shared
// fontconfig set; a layout stays on the thread that made it.
#pragma once

#include <filesystem>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _FcConfig FcConfig;

namespace gfx {

class Font;

class FontLibrary {
public:
    static FontLibrary& shared();

    // This thread's font map.
    PangoFontMap* fontMap();
    // This thread's context that layouts are made in: 72 dots per inch (one pango point is one user-space
    // unit), no hinting, so that sizes are the same at every scale.
    PangoContext* context();
    // True when the private configuration was read (false: the Open Sans folder was added directly).
    bool loadedConfiguration() const { return loadedConfiguration_; }

    struct Metrics {
        double ascender = 0, descender = 0, leading = 0, lineHeight = 0, capHeight = 0, xHeight = 0;
    };
    Metrics metrics(const Font& font);

private:
    FontLibrary();
    struct ThreadObjects;
    ThreadObjects& threadObjects();

    FcConfig* config_ = nullptr;
    bool loadedConfiguration_ = false;
};

}  // namespace gfx
