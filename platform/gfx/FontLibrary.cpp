/*
 * Loads one fontconfig font set for the process and lets each thread build its own pango font map
 * and context over it. shared() creates the set on first use, and threadObjects() creates a
 * thread's pair the first time that thread asks. metrics() measures with the calling thread's pair
 * and caches by name and size, so a later request from another thread is just a lookup.
 */
#include "gfx/FontLibrary.h"

#include "base/BuiltResources.h"
#include "base/Sanitizers.h"
#include "gfx/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <map>
#include <mutex>
#include <utility>

namespace gfx {

namespace {
constexpr const char* kOpenSansFolder = "/usr/share/fonts/truetype/open-sans";

std::mutex& metricsMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

FontLibrary& FontLibrary::shared() {
    static FontLibrary* library = new FontLibrary();  // lives for the whole process
    return *library;
}

FontLibrary::FontLibrary() {
    FcConfig* config = FcConfigCreate();
    std::filesystem::path file = base::builtResourcesDirectory() / "fonts" / "fonts.conf";
    loadedConfiguration_ =
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue);
    if (!loadedConfiguration_) {
        FcConfigDestroy(config);
        // Starts again from an empty configuration, so nothing a failed parse had already read
        // stays in the font set.
        config = FcConfigCreate();
        FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(kOpenSansFolder));
    }
    FcConfigBuildFonts(config);
    config_ = config;  // kept for the whole process
}

struct FontLibrary::ThreadObjects {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    // Runs when the thread ends, so pointers from fontMap() and context() must not be kept beyond
    // it.
    ~ThreadObjects() {
        if (context) g_object_unref(context);
        if (fontMap) g_object_unref(fontMap);
    }
};

FontLibrary::ThreadObjects& FontLibrary::threadObjects() {
    thread_local ThreadObjects objects;
    // The context is created after the map, so once it is set both exist.
    if (objects.context) return objects;
    objects.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // Set before the context is made or a font is loaded, so that lookups go to the private set
    // and not to fontconfig's default one.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(objects.fontMap), config_);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(objects.fontMap), 72);

    objects.context = pango_font_map_create_context(objects.fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(objects.context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(objects.context, 72);
    // Keeps fractional glyph positions; rounding them to whole units would make text widths depend
    // on the size.
    pango_context_set_round_glyph_positions(objects.context, FALSE);
    pango_context_set_language(objects.context, pango_language_from_string("en"));
    return objects;
}

PangoFontMap* FontLibrary::fontMap() {
    return threadObjects().fontMap;
}
PangoContext* FontLibrary::context() {
    return threadObjects().context;
}

FontLibrary::Metrics FontLibrary::metrics(const Font& font) {
    // Held while measuring too, so nothing called below may ask for metrics: the mutex is not
    // recursive.
    std::lock_guard lock(metricsMutex());
    static std::map<std::pair<std::string, double>, Metrics> cache;
    auto key = std::make_pair(font.name(), font.pointSize());
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    Metrics m;
    PangoFontDescription* description = font.newPangoDescription();
    PangoFontMetrics* pm = pango_context_get_metrics(context(), description, nullptr);
    m.ascender = pango_font_metrics_get_ascent(pm) / double(PANGO_SCALE);
    // Pango gives the descent as a positive distance, hence the sign change.
    m.descender = -pango_font_metrics_get_descent(pm) / double(PANGO_SCALE);
    double height = pango_font_metrics_get_height(pm) / double(PANGO_SCALE);
    // The height may be smaller than the glyph extents, or 0 when pango has none. Ascent 18,
    // descent 5 and height 20 give line height 23 and leading 0; height 25 gives leading 2.
    m.lineHeight = std::max(height, m.ascender - m.descender);
    m.leading = m.lineHeight - (m.ascender - m.descender);
    pango_font_metrics_unref(pm);

    PangoFont* loaded = pango_font_map_load_font(fontMap(), context(), description);
    // If no font loads, capHeight and xHeight stay 0 and are cached like that.
    if (loaded) {
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded));
        if (scaled) {
            cairo_text_extents_t e;
            cairo_scaled_font_text_extents(scaled, "H", &e);
            // The bearing runs from the baseline to the glyph's top with y down, so it is negative
            // for letters above the baseline.
            m.capHeight = -e.y_bearing;
            cairo_scaled_font_text_extents(scaled, "x", &e);
            m.xHeight = -e.y_bearing;
        }
        g_object_unref(loaded);
    }
    pango_font_description_free(description);
    cache.emplace(key, m);
    return m;
}

}  // namespace gfx

#if defined(MURVEL_ADDRESS_SANITIZER)
// Fontconfig keeps its font patterns for the life of the process behind pointers that the leak checker
// cannot follow, and GStreamer keeps its registry, types, plugins and their GLib blocks (whose stacks end in
// g_malloc) for the life of the process; these are not leaks of ours. (Defined here so that every program
// that lays out text gets it.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libgst\nleak:/gstreamer-1.0/\nleak:libglib-2.0.so\n";
}
#endif
