// What the map's files share. MapView is spread over them by what each part does:
//   MapView.cpp            the camera: construction, the gestures, region and camera, flights, conversions
//                          and layout;
//   MapAnnotationView.cpp  the annotation views (the pin, the user's location) and their dragging;
//   MapViewAnnotations.cpp the annotations on the map: their views made, kept for reuse and placed;
//   MapViewTiles.cpp       the tiles: drawn on threads of their own, kept, shown by layers at whole device
//                          pixels, stand-ins and raster tiles over them;
//   MapViewLabels.cpp      the names of cities and countries set over the tiles.
// Private to the map: nothing outside those files includes it.
#pragma once

#include <cstddef>
#include <optional>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/MapView.h"

namespace views {

namespace mapview {

inline constexpr double kTileSize = 256;
// The drawn tiles' pixels kept: 96 tiles at scale 2.
inline constexpr std::size_t kTileBytes = std::size_t(96) << 20;

// The point nearest `p` on the screen's pixels. Names and markers stand there, so that the bitmaps they are
// shown from match the pixels wherever the map moves them and are not drawn again for each new fraction.
gfx::Point onPixels(gfx::Point p);

}  // namespace mapview

// A name on the map in a white rim, and for a city its dot, drawn once and moved with the map.
class MapView::LabelLayer : public Layer {
public:
    LabelText text;
    gfx::Point textOrigin;          // in the layer
    std::optional<gfx::Point> dot;  // the city's point, in the layer
    gfx::Point unit;                // where on the map it stands (unit plane)
    gfx::Point anchor;              // that point, in the layer
    unsigned long use = 0;
    bool drawsContent() const override { return true; }
    void drawInContext(gfx::Context& context) override {
        if (dot) {
            context.setFillColor(gfx::Color::white());
            context.fillEllipse({dot->x - 3.5, dot->y - 3.5, 7, 7});
            context.setFillColor(mapColor(MapData::palette.cityDot));
            context.fillEllipse({dot->x - 2.5, dot->y - 2.5, 5, 5});
        }
        // The rim: the name's shape, set once, laid down in white a point off in eight directions (cheaper
        // than a blur, and than setting the text eight times), then the name over it.
        cairo_t* cr = context.cairo();
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        text.text->draw(context, textOrigin);
        cairo_pattern_t* shape = cairo_pop_group(cr);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (double dx : {-1.0, 0.0, 1.0})
            for (double dy : {-1.0, 0.0, 1.0}) {
                if (dx == 0 && dy == 0) continue;
                cairo_translate(cr, dx, dy);
                cairo_mask(cr, shape);
                cairo_translate(cr, -dx, -dy);
            }
        cairo_restore(cr);
        cairo_pattern_destroy(shape);
        text.text->draw(context, textOrigin);
    }
};

}  // namespace views
