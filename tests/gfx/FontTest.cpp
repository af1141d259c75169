/*
 * Follows a font from its name to measured text. Font reads a weight and a slant out of the name,
 * newPangoDescription() passes them to Pango, and the shared FontLibrary supplies the font map
 * that finds the face. Sizes are checked by loose limits and by comparison with each other, not by
 * exact values.
 */
#include "gfx/Font.h"
#include "gfx/FontLibrary.h"
#include "gfx/TextLayout.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

using namespace gfx;

TEST(FontTest, ProductNamesMapOntoOpenSansWeights) {
    struct Case {
        const char* name;
        int weight;
        bool italic;
    };
    // Both spellings of semibold must give 600, and a name without a style part gives 400.
    const Case cases[] = {
        {"ProximaNova-Regular", 400, false},  {"ProximaNova-Bold", 700, false},
        {"ProximaNova-Light", 300, false},    {"ProximaNova-Semibold", 600, false},
        {"ProximaNova-SemiBold", 600, false}, {"ProximaNova-Italic", 400, true},
        {"HelveticaNeue", 400, false},        {"HelveticaNeue-BoldItalic", 700, true},
        {"HelveticaNeue-Medium", 500, false},
    };
    for (const Case& c : cases) {
        Font font(c.name, 14);
        EXPECT_EQ(font.weight(), c.weight) << c.name;
        EXPECT_EQ(font.isItalic(), c.italic) << c.name;
    }
    EXPECT_EQ(Font::boldSystemFont(10).weight(), 700);
    EXPECT_EQ(Font().pointSize(), 17);
    EXPECT_EQ(Font("X", -3).pointSize(), 12);  // nonsense sizes fall back
}

TEST(FontTest, FacesComeFromThePrivateOpenSansSet) {
    FontLibrary& library = FontLibrary::shared();
    EXPECT_TRUE(library.loadedConfiguration());
    // The last two names belong to other families and must still end up in Open Sans.
    for (const char* name : {"ProximaNova-Regular", "ProximaNova-Bold", "ProximaNova-Light",
                             "ProximaNova-Semibold", "ProximaNova-Italic", "Times-Roman", "System"}) {
        PangoFontDescription* d = Font(name, 12).newPangoDescription();
        // Uses the library's own map and context, not Pango's defaults. The font and both
        // descriptions belong to this loop and are released at its end.
        PangoFont* font = pango_font_map_load_font(library.fontMap(), library.context(), d);
        ASSERT_TRUE(font) << name;
        PangoFontDescription* actual = pango_font_describe(font);
        EXPECT_STREQ(pango_font_description_get_family(actual), "Open Sans") << name;
        // Compared with the request, because Pango may substitute a near face when the wanted one
        // is missing.
        EXPECT_EQ(pango_font_description_get_weight(actual), pango_font_description_get_weight(d)) << name;
        EXPECT_EQ(pango_font_description_get_style(actual), pango_font_description_get_style(d)) << name;
        pango_font_description_free(actual);
        pango_font_description_free(d);
        g_object_unref(font);
    }
}

TEST(FontTest, MetricsScaleWithSize) {
    Font font("ProximaNova-Regular", 20);
    EXPECT_GT(font.ascender(), 15);
    EXPECT_LT(font.descender(), -3);
    // The descender is negative, so subtracting it adds to the height.
    EXPECT_NEAR(font.lineHeight(), font.ascender() - font.descender() + font.leading(), 1e-9);
    EXPECT_GT(font.capHeight(), 10);
    EXPECT_LT(font.capHeight(), font.ascender());
    EXPECT_LT(font.xHeight(), font.capHeight());
    EXPECT_NEAR(font.withSize(40).lineHeight(), 2 * font.lineHeight(), 0.05);
    // Bold is wider than regular, and a name of a font the machine may have measures like Open Sans.
    double regular = TextLayout::measure("Hamburgefonts", font).width;
    EXPECT_GT(TextLayout::measure("Hamburgefonts", Font("ProximaNova-Bold", 20)).width, regular);
    // Exact equality holds only if both names load the same face.
    EXPECT_DOUBLE_EQ(TextLayout::measure("Hamburgefonts", Font("DejaVuSans", 20)).width, regular);
}
