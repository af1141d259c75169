/*
 * Decodes a binary world map and a tab-separated city list into points of the Mercator unit
 * square, and draws map tiles from them. parse() reads the arcs first, then the polygons that
 * refer to them by index, then countries and cities. drawTile() joins arcs into rings to fill the
 * land and strokes the same arcs as borders and coasts. shared() builds one copy for the process
 * on first use; readInBackground() moves that work off the calling thread, and an atomic flag lets
 * sharedIfRead() answer without waiting for it.
 */
#include "views/MapData.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "gfx/Context.h"

namespace views {

namespace {

constexpr double mapPi = 3.14159265358979323846;

// A cursor over bytes it does not own, so the data must outlive it. A failed read leaves the
// position where it was, and since pos_ never passes the end, the subtraction for the remaining
// length cannot wrap round.
class MapFileReader {
public:
    explicit MapFileReader(std::string_view data) : data_(data) {}
    template <typename T>
    bool read(T& value) {
        if (data_.size() - pos_ < sizeof(T)) return false;
        // Copying bytes lets a value start at an unaligned position; it is taken in the machine's
        // own byte order.
        std::memcpy(&value, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool readText(std::size_t length, std::string& text) {
        if (data_.size() - pos_ < length) return false;
        text.assign(data_.substr(pos_, length));
        pos_ += length;
        return true;
    }
    bool take(std::string_view magic) {
        if (data_.substr(pos_, magic.size()) != magic) return false;
        pos_ += magic.size();
        return true;
    }
    std::size_t remaining() const { return data_.size() - pos_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// A file that cannot be opened gives an empty string, which parse() rejects as a map and takes as
// a list of no cities.
std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

gfx::Rect boundsOf(const std::vector<gfx::Point>& points) {
    // The starting values lie far outside the unit square, so the first point replaces all four.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (auto p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return points.empty() ? gfx::Rect{} : gfx::Rect{minX, minY, maxX - minX, maxY - minY};
}

// Closed on every side, so that a flat arc still meets the rectangle it crosses.
bool mapBoundsMeet(const gfx::Rect& a, const gfx::Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

}  // namespace

const MapData::Palette MapData::palette = {0xaad3df, 0xf2efe9, 0x6f9fb3, 0xa59eb5,
                                           0x4a4a4a, 0x2f2f2f, 0x7a6f86};

gfx::Color mapColor(std::uint32_t rgb, double alpha) {
    // Red is in the top byte: 0xf2efe9 gives 242, 239 and 233, each divided by 255.
    return gfx::Color(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

bool MapCoordinate::isValid() const {
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90 && latitude <= 90 &&
           longitude >= -180 && longitude <= 180;
}

// Longitude maps linearly, -180 to 0 and 180 to 1; y grows southwards, with the equator at 0.5.
// Latitude is clamped because the logarithm runs off to infinity at the poles.
gfx::Point mercator::project(MapCoordinate c) {
    double latitude = std::clamp(c.latitude, -maximumLatitude, maximumLatitude) * mapPi / 180;
    double x = (c.longitude + 180) / 360;
    double y = 0.5 - std::log(std::tan(mapPi / 4 + latitude / 2)) / (2 * mapPi);
    return {x, y};
}

// Undoes project() within the clamped latitudes: y 0.5 gives exp(0) = 1, an arc tangent of a
// quarter pi and latitude 0. Longitude is not wrapped, so x 1.25 gives 270.
MapCoordinate mercator::unproject(gfx::Point unit) {
    double longitude = unit.x * 360 - 180;
    double latitude = (2 * std::atan(std::exp((0.5 - unit.y) * 2 * mapPi)) - mapPi / 2) * 180 / mapPi;
    return {latitude, longitude};
}

// A fault in the header, arcs or polygons gives no result at all, since the shapes depend on one
// another. Countries and cities are optional: a bad country ends its list, a bad city line is
// skipped.
std::optional<MapData> MapData::parse(std::string_view mapFile, std::string_view cityFile) {
    MapData data;
    MapFileReader in(mapFile);
    double scaleX = 0, scaleY = 0, translateX = 0, translateY = 0;
    std::uint32_t arcCount = 0;
    // An arc takes at least 5 bytes, one for its kind and four for its count, so a larger arcCount
    // than that allows is refused before resize() allocates for it. The counts further down are
    // bounded in the same way.
    if (!in.take("MVMAP001") || !in.read(scaleX) || !in.read(scaleY) || !in.read(translateX) ||
        !in.read(translateY) || !in.read(arcCount) || arcCount > in.remaining() / 5)
        return std::nullopt;
    data.arcs_.resize(arcCount);
    // The scale is in degrees per grid step, so this is the step as a share of the world's width:
    // 0.036 degrees gives 0.0001.
    data.quantum_ = std::abs(scaleX) / 360;
    for (auto& arc : data.arcs_) {
        std::uint8_t kind = 0;
        std::uint32_t count = 0;
        if (!in.read(kind) || !in.read(count) || count > in.remaining() / 4) return std::nullopt;
        arc.border = kind == 1;
        arc.points.reserve(count);
        // Running sums in 64 bits, because many 32-bit steps can add up to more than 32 bits hold.
        std::int64_t x = 0, y = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int16_t dx = 0, dy = 0;
            if (!in.read(dx)) return std::nullopt;
            // Points are stored as steps from the one before: x 100 and dx -3 give 97. The value
            // -32768 is an escape, not a step; two 32-bit steps follow it, so such a point takes
            // 10 bytes instead of 4.
            if (dx == -32768) {
                std::int32_t wideX = 0, wideY = 0;
                if (!in.read(wideX) || !in.read(wideY)) return std::nullopt;
                x += wideX;
                y += wideY;
            } else {
                if (!in.read(dy)) return std::nullopt;
                x += dx;
                y += dy;
            }
            arc.points.push_back(
                mercator::project({double(y) * scaleY + translateY, double(x) * scaleX + translateX}));
        }
        // An arc without points gets an empty rectangle and counts as cut below, since all_of is
        // true for an empty range.
        arc.bounds = boundsOf(arc.points);
        // Lines that only follow the antimeridian or the bottom of the square are cuts of the data, not
        // shores.
        arc.cut = std::all_of(arc.points.begin(), arc.points.end(),
                              [](gfx::Point p) { return p.x < 1e-6 || p.x > 1 - 1e-6; }) ||
                  arc.bounds.minY() > 1 - 1e-6;
    }
    std::uint32_t polygonCount = 0;
    if (!in.read(polygonCount) || polygonCount > in.remaining() / 4) return std::nullopt;
    data.polygons_.resize(polygonCount);
    for (auto& polygon : data.polygons_) {
        std::uint32_t ringCount = 0;
        if (!in.read(ringCount) || ringCount > in.remaining() / 4) return std::nullopt;
        polygon.rings.resize(ringCount);
        bool first = true;
        for (auto& ring : polygon.rings) {
            std::uint32_t refCount = 0;
            if (!in.read(refCount) || refCount > in.remaining() / 4) return std::nullopt;
            ring.resize(refCount);
            for (auto& ref : ring) {
                if (!in.read(ref)) return std::nullopt;
                // A negative reference is the complement of the index and means the arc runs
                // backwards: -1 is arc 0 and -6 is arc 5. The complement is needed because arc 0
                // has no negative.
                std::int64_t index = ref >= 0 ? ref : ~std::int64_t(ref);
                if (index >= arcCount) return std::nullopt;
                // The first arc's bounds replace the default rectangle, which would otherwise take
                // part in the union.
                polygon.bounds =
                    first ? data.arcs_[index].bounds : polygon.bounds.unionWith(data.arcs_[index].bounds);
                first = false;
            }
        }
    }
    std::uint32_t countryCount = 0;
    // With an empty name a country still takes 26 bytes: the 2-byte length, two 8-byte coordinates
    // and the area.
    if (in.read(countryCount) && countryCount <= in.remaining() / 26) {
        for (std::uint32_t i = 0; i < countryCount; ++i) {
            std::uint16_t length = 0;
            Country country;
            double longitude = 0, latitude = 0;
            if (!in.read(length) || !in.readText(length, country.name) || !in.read(longitude) ||
                !in.read(latitude) || !in.read(country.area))
                break;
            country.labelUnit = mercator::project({latitude, longitude});
            data.countries_.push_back(std::move(country));
        }
        std::sort(data.countries_.begin(), data.countries_.end(),
                  [](const Country& a, const Country& b) { return a.area > b.area; });
    }

    // Gazetteer: name, country, latitude, longitude, population; one city a line.
    std::size_t start = 0;
    while (start < cityFile.size()) {
        std::size_t end = cityFile.find('\n', start);
        if (end == std::string_view::npos) end = cityFile.size();
        std::string_view line = cityFile.substr(start, end - start);
        // Moved on before the checks below, so that a skipped line cannot be read again.
        start = end + 1;
        std::string_view fields[5];
        std::size_t count = 0, from = 0;
        // Splits at tabs into five fields. Columns after the fifth are ignored, and a line with
        // fewer is skipped.
        while (count < 5) {
            std::size_t tab = line.find('\t', from);
            fields[count++] =
                line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        if (count != 5 || fields[0].empty()) continue;
        City city;
        city.name = fields[0];
        city.country = fields[1];
        // Accepts a field only if all of it is a number, so "12x", an empty field or a trailing
        // carriage return is refused. from_chars ignores the locale, so the decimal sign is a
        // point everywhere.
        auto number = [](std::string_view text, auto& value) {
            auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            return error == std::errc() && ptr == text.data() + text.size();
        };
        if (!number(fields[2], city.coordinate.latitude) || !number(fields[3], city.coordinate.longitude) ||
            !number(fields[4], city.population) || !city.coordinate.isValid())
            continue;
        city.unit = mercator::project(city.coordinate);
        data.cities_.push_back(std::move(city));
    }
    // Stable, so that cities of equal population keep the order of the file.
    std::stable_sort(data.cities_.begin(), data.cities_.end(),
                     [](const City& a, const City& b) { return a.population > b.population; });
    return data;
}

namespace {
std::atomic<bool>& sharedDataRead() {
    static std::atomic<bool> read{false};
    return read;
}
}  // namespace

const MapData& MapData::shared() {
    // The language runs this initializer once, and other threads calling meanwhile wait for it. A
    // failed parse is kept as an empty map and not tried again.
    static const MapData data = [] {
        auto& bundle = base::Bundle::main();
        auto mapPath = bundle.pathForResource("map/world-10m", "bin");
        auto cityPath = bundle.pathForResource("map/cities", "tsv");
        std::string map = mapPath ? readWholeFile(*mapPath) : std::string();
        std::string cities = cityPath ? readWholeFile(*cityPath) : std::string();
        if (auto parsed = parse(map, cities)) return std::move(*parsed);
        base::Log::error("The map data is missing or malformed; the map shows water only");
        return MapData();
    }();
    // Set after the data is complete. The release pairs with the acquire in sharedIfRead(), so a
    // thread that sees true finds finished data and does not wait in shared().
    sharedDataRead().store(true, std::memory_order_release);
    return data;
}

const MapData* MapData::sharedIfRead() {
    return sharedDataRead().load(std::memory_order_acquire) ? &shared() : nullptr;
}

void MapData::readInBackground(std::function<void()> read) {
    if (sharedIfRead()) {
        // Data that is ready still reports through the main queue, just as after a real read, so
        // callers need to handle one case only.
        if (read) base::DispatchQueue::main()->async(std::move(read));
        return;
    }
    // Calls made before the data is ready each queue a block, but the static in shared() lets just
    // one of them do the reading.
    base::DispatchQueue::global()->async([read = std::move(read)]() mutable {
        shared();
        if (read) base::DispatchQueue::main()->async(std::move(read));
    });
}

void MapData::drawTile(gfx::Context& context, const gfx::Rect& unitRect, gfx::Size size,
                       double worldWidth) const {
    context.save();
    context.setFillColor(mapColor(palette.water));
    context.fillRect({0, 0, size.width, size.height});
    // Tile points per world unit: a tile 256 wide that shows a quarter of the world has sx 1024,
    // which makes minimumStep about 0.00034.
    double sx = size.width / unitRect.width(), sy = size.height / unitRect.height();
    // Points closer than a third of a point to the last one drawn are skipped.
    double minimumStep = 0.35 / sx;
    // Eight steps are 2.8 points across, more than the widest line drawn below, so a line centred
    // just outside the tile still paints the part that reaches in.
    gfx::Rect visible = unitRect.insetBy(-minimumStep * 8, -minimumStep * 8);
    auto toTile = [&](gfx::Point p) {
        return gfx::Point{(p.x - unitRect.x()) * sx, (p.y - unitRect.y()) * sy};
    };
    cairo_t* cr = context.cairo();
    // Close in, the data's grid shows: a shore would run in steps along it, so the arcs are rounded (two
    // rounds of corner cutting, the ends kept, so that neighbouring arcs and tiles still meet).
    // Only the parts near the tile are rounded (the same parts for its neighbours, which reach as far).
    const bool rounded = quantum_ * sx >= 1.0;
    // A negative inset grows the rectangle, here by one whole tile on each side.
    const gfx::Rect near = unitRect.insetBy(-unitRect.width(), -unitRect.height());
    // The point buffers outlive the tile, one set per drawing thread: the largest rings run to thousands of
    // points, and grown afresh from empty for every tile they faulted their pages in again each time.
    thread_local std::vector<gfx::Point> ring, corners, cut;
    // Points of an arc, skipping those closer than `minimumStep` to the last one kept.
    auto collect = [&](const Arc& arc, bool reversed, std::vector<gfx::Point>& out) {
        if (rounded) {
            corners.assign(arc.points.begin(), arc.points.end());
            if (reversed) std::reverse(corners.begin(), corners.end());
            for (int round = 0; round < 2 && corners.size() > 2; ++round) {
                cut.clear();
                cut.push_back(corners.front());
                for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
                    const gfx::Point a = corners[k], b = corners[k + 1];
                    if (!near.contains(a) && !near.contains(b)) {
                        cut.push_back(b);
                        continue;
                    }
                    // Puts points at one and three quarters of the segment in place of its
                    // corners: from 0 to 4 gives 1 and 3. A segment with both ends far off keeps
                    // its end as it is, which saves the work.
                    cut.push_back({a.x * 0.75 + b.x * 0.25, a.y * 0.75 + b.y * 0.25});
                    cut.push_back({a.x * 0.25 + b.x * 0.75, a.y * 0.25 + b.y * 0.75});
                }
                // An uncut last segment has already added the end point, so it is added only when
                // missing.
                if (!(cut.back() == corners.back())) cut.push_back(corners.back());
                corners.swap(cut);
            }
            out.insert(out.end(), corners.begin(), corners.end());
            return;
        }
        std::size_t n = arc.points.size();
        for (std::size_t k = 0; k < n; ++k) {
            const gfx::Point& p = arc.points[reversed ? n - 1 - k : k];
            // The last point is kept however close it lies, so that arcs still meet at their
            // shared ends. The point compared with may come from the previous arc of the ring,
            // which drops the doubled joint.
            if (!out.empty() && k != n - 1 && std::abs(p.x - out.back().x) < minimumStep &&
                std::abs(p.y - out.back().y) < minimumStep)
                continue;
            out.push_back(p);
        }
    };
    // Land: each ring made continuous across the antimeridian (a step of more than half the world goes the
    // other way round), then drawn where it stands and, when it runs past an edge, once more a world over.
    cairo_new_path(cr);
    for (const auto& polygon : polygons_) {
        if (!mapBoundsMeet(polygon.bounds, visible)) continue;
        for (const auto& refs : polygon.rings) {
            ring.clear();
            // The sign rule of parse() again: ~ref is the index and a negative ref asks for the
            // reversed order.
            for (auto ref : refs) collect(arcs_[ref >= 0 ? ref : ~ref], ref < 0, ring);
            if (ring.size() < 3) continue;
            double shift = 0, minX = 1e9, maxX = -1e9;
            for (std::size_t k = 0; k < ring.size(); ++k) {
                if (k > 0) {
                    // The previous point already carries its shift, so neighbours are compared in
                    // continuous coordinates. From 0.99 to 0.01 the step is -0.98, shift becomes 1
                    // and the point lands at 1.01.
                    double step = ring[k].x + shift - ring[k - 1].x;
                    if (step > 0.5) shift -= 1;
                    if (step < -0.5) shift += 1;
                }
                ring[k].x += shift;
                minX = std::min(minX, ring[k].x);
                maxX = std::max(maxX, ring[k].x);
            }
            for (double offset : {0.0, -1.0, 1.0}) {
                // A ring that reaches 1.01 is drawn again a world to the left, where its overhang
                // fills 0 to 0.01. One that stays within 0 and 1 is drawn once.
                if ((offset < 0 && maxX <= 1) || (offset > 0 && minX >= 0)) continue;
                if (maxX + offset < visible.minX() || minX + offset > visible.maxX()) continue;
                for (std::size_t k = 0; k < ring.size(); ++k) {
                    gfx::Point q = toTile({ring[k].x + offset, ring[k].y});
                    if (k == 0)
                        cairo_move_to(cr, q.x, q.y);
                    else
                        cairo_line_to(cr, q.x, q.y);
                }
                cairo_close_path(cr);
            }
        }
    }
    gfx::Color land = mapColor(palette.land);
    cairo_set_source_rgba(cr, land.red, land.green, land.blue, 1);
    // The rings of all polygons share one path and one fill; under the even-odd rule a ring inside
    // another leaves a hole whichever way it runs.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    // Borders, then coastlines over them.
    double zoom = worldWidth / 256;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (bool border : {true, false}) {
        cairo_new_path(cr);
        for (const auto& arc : arcs_) {
            if (arc.border != border || arc.cut || !mapBoundsMeet(arc.bounds, visible)) continue;
            ring.clear();
            collect(arc, false, ring);
            // A step of more than half the world crosses the antimeridian: the line breaks there.
            for (std::size_t k = 0; k < ring.size(); ++k) {
                gfx::Point q = toTile(ring[k]);
                if (k == 0 || std::abs(ring[k].x - ring[k - 1].x) > 0.5)
                    cairo_move_to(cr, q.x, q.y);
                else
                    cairo_line_to(cr, q.x, q.y);
            }
        }
        gfx::Color colour = mapColor(border ? palette.border : palette.coast);
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, border ? 0.9 : 0.8);
        double width = border ? std::clamp(0.5 + std::log2(std::max(zoom, 1.0)) * 0.25, 0.6, 1.6)
                              : std::clamp(0.5 + std::log2(std::max(zoom, 1.0)) * 0.2, 0.6, 1.4);
        cairo_set_line_width(cr, width);
        if (border) {
            // Dashes grow with the line: at zoom 8 the width is 1.25, giving 3.75 drawn and 2 left
            // open. Up to zoom 6 a count of 0 makes cairo draw a solid line.
            double dashes[] = {std::max(2.0, width * 3), std::max(1.5, width * 1.6)};
            cairo_set_dash(cr, zoom > 6 ? dashes : nullptr, zoom > 6 ? 2 : 0, 0);
        } else {
            // The coasts come second, and the borders' dashes would otherwise carry over to them.
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    context.restore();
}

}  // namespace views
