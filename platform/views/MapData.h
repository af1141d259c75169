// The data behind the drawn map: Web Mercator arithmetic, the world's coastlines, borders and country
// polygons (resources/map/world-10m.bin, Natural Earth), the gazetteer of cities (resources/map/cities.tsv,
// GeoNames), and the drawing of one map tile from them. Both files are made by tools/fetch-mapdata.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Geometry.h"

#include "gfx/Color.h"

namespace gfx {
class Context;
class Image;
}  // namespace gfx

namespace views {

// A colour of the map's palette (0xRRGGBB).
gfx::Color mapColor(std::uint32_t rgb, double alpha = 1);

// A position in degrees.
struct MapCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool isValid() const;
    friend bool operator==(const MapCoordinate&, const MapCoordinate&) = default;
};

struct MapSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    friend bool operator==(const MapSpan&, const MapSpan&) = default;
};

struct MapRegion {
    MapCoordinate center;
    MapSpan span;
};

// Web Mercator on the unit square: x from 0 (180° W) to 1 (180° E), y from 0 (about 85.05° N) to 1.
namespace mercator {
inline constexpr double maximumLatitude = 85.0511287798066;
gfx::Point project(MapCoordinate coordinate);  // latitudes are clamped to ±maximumLatitude
MapCoordinate unproject(gfx::Point unit);
}  // namespace mercator

class MapData {
public:
    struct City {
        std::string name;
        std::string country;  // ISO 3166 code
        MapCoordinate coordinate;
        gfx::Point unit;  // projected
        long population = 0;
    };
    struct Country {
        std::string name;
        gfx::Point labelUnit;  // projected
        double area = 0;       // on the unit square, for the order of labels
    };

    // The shared data, read on first use (empty when the files are missing or malformed). The first use
    // reads two files and builds the world from them (a few hundred milliseconds): a thread that must not
    // wait asks for it with sharedIfRead and readInBackground.
    static const MapData& shared();
    // The shared data when it has been read, else none; never waits for the reading.
    static const MapData* sharedIfRead();
    // Has the shared data read on a worker unless it is read already; `read` runs on the main queue once it
    // is.
    static void readInBackground(std::function<void()> read);
    // Reads the two formats; nothing when the map file is malformed. Bad gazetteer lines are skipped.
    static std::optional<MapData> parse(std::string_view mapFile, std::string_view cityFile);

    const std::vector<City>& cities() const { return cities_; }  // largest first
    const std::vector<Country>& countries() const { return countries_; }
    std::size_t arcCount() const { return arcs_.size(); }
    bool isEmpty() const { return arcs_.empty(); }

    // Draws the square of the unit plane `unitRect` into `context` filling `size` points: water, land,
    // coastlines and borders, with line widths for a map whose world is `worldWidth` points wide.
    void drawTile(gfx::Context& context, const gfx::Rect& unitRect, gfx::Size size, double worldWidth) const;

    // Picture colours of the drawn map.
    static const struct Palette {
        std::uint32_t water, land, coast, border, cityDot, label, countryLabel;
    } palette;

private:
    struct Arc {
        bool border = false;
        bool cut = false;  // along the antimeridian or the bottom edge: not drawn as a line
        gfx::Rect bounds;  // unit plane
        std::vector<gfx::Point> points;
    };
    struct Polygon {
        gfx::Rect bounds;
        std::vector<std::vector<std::int32_t>> rings;
    };
    std::vector<Arc> arcs_;
    std::vector<Polygon> polygons_;
    double quantum_ = 0;  // the data's grid step across the unit plane: shores follow it in steps
    std::vector<City> cities_;
    std::vector<Country> countries_;
};

}  // namespace views
