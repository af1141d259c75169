// Records grouped for the overviews: listening sessions of music plays, time clusters (slots of a decade,
// year, month or day in a time zone) and map clusters (cells of a map region), each with the filter that
// finds its records.
#include "Queries.h"

#include "QueryJson.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace backend {

using namespace queryjson;

namespace {

// A filter node written in place by the JSON writer, so that no text (a record's category) can change the
// filter's shape.
using Node = std::function<void(Writer&)>;

// The conjunction of an optional request filter with further nodes.
Node conjunction(const Filter* outer, std::vector<Node> nodes) {
    // The node keeps only the pointer to the outer filter, so that filter must outlive it; both
    // callers run the node at once while theirs is still in scope. A null or empty filter adds no
    // conjunct.
    return [outer, nodes = std::move(nodes)](Writer& w) {
        w.StartObject();
        key(w, "operation"), str(w, "and");
        key(w, "conjuncts"), w.StartArray();
        if (outer && !outer->isEmpty()) raw(w, outer->jsonText());
        for (const auto& n : nodes) n(w);
        w.EndArray();
        w.EndObject();
    };
}

// The callers pass neighbouring slot bounds; "to" is exclusive, so a record on a bound is found by
// one slot's filter and not by two.
Node periodNode(double from, double to) {
    return [from, to](Writer& w) {
        w.StartObject();
        key(w, "operation"), str(w, "inPeriod");
        key(w, "from"), writeNumber(w, from);
        key(w, "to"), writeNumber(w, to);
        w.EndObject();
    };
}

// Owns its copy of the category, and str writes it as a JSON string, so quotes in it stay part of
// the value.
Node categoryNode(std::string category) {
    return [category = std::move(category)](Writer& w) {
        w.StartObject();
        key(w, "operation"), str(w, "inCategories");
        key(w, "categories"), w.StartArray(), str(w, category), w.EndArray();
        w.EndObject();
    };
}

Node areaNode(double minLat, double minLon, double latSpan, double lonSpan) {
    return [=](Writer& w) {
        w.StartObject();
        key(w, "operation"), str(w, "inArea");
        key(w, "minLatitude"), writeNumber(w, minLat);
        key(w, "minLongitude"), writeNumber(w, minLon);
        key(w, "latitudeSpan"), writeNumber(w, latSpan);
        key(w, "longitudeSpan"), writeNumber(w, lonSpan);
        w.EndObject();
    };
}

}  // namespace

// Splits the music plays into sessions by their gaps, walking once over the plays sorted by date.
// Another kind of group gets an empty list, not an error.
void Queries::queryGroups(Call& c) {
    if (c.arg(0) != "listenings") return c.json("[]");
    auto f = filterArg(c, c.arg(1).empty() ? Filter().jsonText() : c.arg(1));
    if (!f) return;
    auto records = archive_.select(*f, c.reach);
    std::erase_if(records, [](const RecordPtr& r) { return r->category != "music"; });
    std::sort(records.begin(), records.end(),
              [](const RecordPtr& a, const RecordPtr& b) { return a->date < b->date; });
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    std::size_t i = 0;
    while (i < records.size()) {
        // The gap is measured from the play before, not from the session's start: plays at 0, 1500
        // and 3000 seconds form one session, while a next one at 4801 begins another. The dates
        // must be in rising order for this.
        std::size_t j = i + 1;
        while (j < records.size() && records[j]->date - records[j - 1]->date <= 1800) ++j;
        // Artists keep the order in which they were first heard, each once; covers stop at four
        // different ones. The searches are linear, which suits the short lists of one session.
        std::vector<std::string> artists, covers;
        for (std::size_t k = i; k < j; ++k) {
            auto doc = Json::parse(records[k]->json);
            // A play whose JSON does not parse, or that has no artist list, still counts in the
            // session.
            if (const JsonValue* a = doc ? Json::member(*doc, "artists") : nullptr; a && a->IsArray()) {
                for (const auto& e : a->GetArray()) {
                    if (e.IsString() &&
                        std::find(artists.begin(), artists.end(), e.GetString()) == artists.end()) {
                        artists.emplace_back(e.GetString());
                    }
                }
            }
            const auto& cover = records[k]->imageDigest;
            if (!cover.empty() && covers.size() < 4 &&
                std::find(covers.begin(), covers.end(), cover) == covers.end()) {
                covers.push_back(cover);
            }
        }
        w.StartObject();
        key(w, "start"), w.Int64(static_cast<std::int64_t>(records[i]->date));
        // A period ends before its "to": the session's end lies just past its last play, so that the
        // session's period holds every play of it.
        key(w, "stop"), w.Int64(static_cast<std::int64_t>(std::floor(records[j - 1]->date)) + 1);
        key(w, "count"), w.Int64(static_cast<std::int64_t>(j - i));
        key(w, "artists"), w.StartArray();
        for (const auto& a : artists) str(w, a);
        w.EndArray();
        key(w, "imageDigests"), w.StartArray();
        for (const auto& d : covers) str(w, d);
        w.EndArray();
        w.EndObject();
        // j is at least i + 1, so the loop moves on each time and every play lands in exactly one
        // session.
        i = j;
    }
    w.EndArray();
    c.json(done(b));
}

// Works in three steps: the calendar yields the slot bounds of the period, the records are sorted
// into slots and categories, and each group is written with a filter that finds it again. Times
// are seconds here and milliseconds in ICU.
void Queries::queryTimeClusters(Call& c) {
    // start / period / [filter] / time zone
    auto start = parseDecimal(c.arg(0));
    const std::string& period = c.arg(1);
    std::optional<Filter> filter = Filter();
    std::string zone = c.arg(2);
    if (c.args.size() == 4) {
        filter = filterArg(c, c.arg(2));
        if (!filter) return;
        zone = c.arg(3);
    } else if (c.args.size() != 3) {
        return c.fail(400, "Bad time cluster query");
    }
    UCalendarDateFields unit;
    // The expected number of slots, used only to stop the loop that builds the bounds; how many
    // there really are comes from the calendar.
    int slots;
    if (period == "decade")
        unit = UCAL_YEAR, slots = 10;
    else if (period == "year")
        unit = UCAL_MONTH, slots = 12;
    else if (period == "month")
        unit = UCAL_DATE, slots = 31;
    else if (period == "day")
        unit = UCAL_HOUR_OF_DAY, slots = 24;
    else
        return c.fail(400, "Unknown period");
    // Checked before any calendar arithmetic, so the multiplication to milliseconds and the later
    // casts to integers stay in range.
    if (!start || std::fabs(*start) > 1e11) return c.fail(400, "Bad start time");

    icu::UnicodeString zoneName = icu::UnicodeString::fromUTF8(zone);
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of the time zone. ICU answers an unknown zone name with a
    // zone that behaves like GMT, so a misspelt name shifts the slots and gives no error.
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone(zoneName), status));
    if (U_FAILURE(status)) return c.fail(500, "No calendar");
    cal->setTime(*start * 1000.0, status);
    // A copy finds the end of the period, because the original still has to stand at the start for
    // the steps below.
    std::unique_ptr<icu::Calendar> end(cal->clone());
    end->add(period == "decade"   ? UCAL_YEAR
             : unit == UCAL_MONTH ? UCAL_YEAR
             : unit == UCAL_DATE  ? UCAL_MONTH
                                  : UCAL_DATE,
             period == "decade" ? 10 : 1, status);
    double periodEnd = end->getTime(status) / 1000.0;

    // Bounds come from calendar steps, not fixed lengths, so they follow the zone and the month: a
    // month from 1 February 2023 has 28 slots, and a day on which the clocks go back has 25 hours.
    std::vector<double> bounds{*start};
    // The allowance of two over slots makes room for such a longer day. The limit also ends the
    // loop when the arithmetic fails and time stops advancing; the status check after it then
    // refuses the request.
    while (bounds.back() < periodEnd && static_cast<int>(bounds.size()) <= slots + 2) {
        cal->add(unit, 1, status);
        // The last bound is cut to the period's end, so no slot reaches into the next period.
        bounds.push_back(std::min(cal->getTime(status) / 1000.0, periodEnd));
    }
    if (U_FAILURE(status)) return c.fail(400, "Bad calendar arithmetic");

    auto records = archive_.select(*filter, c.reach);
    // slot -> category -> records
    std::map<std::size_t, std::map<std::string, std::vector<RecordPtr>>> groups;
    for (const auto& r : records) {
        // Beyond dropping strangers to the period, this makes the search below land strictly
        // inside the bounds, so both slot and slot + 1 are valid indices.
        if (r->date < bounds.front() || r->date >= bounds.back()) continue;
        // Finds the first bound after the date and goes one back, so a date on a bound opens its
        // slot: with bounds 0, 3600 and 7200, the date 3600 falls in slot 1.
        std::size_t slot = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), r->date) -
                                                    bounds.begin()) -
                           1;
        if (r->filterCategory.empty()) continue;  // a stay belongs to no cluster's category
        groups[slot][r->filterCategory].push_back(r);
    }
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();
    key(w, "slotLimit"), w.Int64(static_cast<std::int64_t>(bounds.size() - 1));
    key(w, "startTime"), w.Int64(static_cast<std::int64_t>(*start));
    key(w, "slotStart"), w.Int64(0);
    key(w, "slotStep"), w.Int64(1);
    key(w, "dentClusters"), w.StartArray();
    // Slots without records have no group and do not appear; the rest come by time, then by
    // category.
    for (const auto& [slot, byCategory] : groups) {
        for (const auto& [category, members] : byCategory) {
            w.StartObject();
            key(w, "time"), w.Int64(static_cast<std::int64_t>(bounds[slot]));
            key(w, "category"), str(w, category);
            key(w, "count"), w.Int64(static_cast<std::int64_t>(members.size()));
            key(w, "filter"), conjunction(&*filter, {periodNode(bounds[slot], bounds[slot + 1]),
                                                     categoryNode(category)})(w);
            // The first member with a picture stands for the group, in the order select returned
            // them.
            auto photo = std::find_if(members.begin(), members.end(),
                                      [](const RecordPtr& r) { return !r->imageDigest.empty(); });
            if (photo != members.end()) {
                key(w, "imageDigest"), str(w, (*photo)->imageDigest);
                key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, (*photo)->imageDigest));
            }
            w.EndObject();
        }
    }
    w.EndArray();
    w.EndObject();
    c.json(done(b));
}

// Lays a grid over the asked region, adds up the located records per cell and category, and writes
// each sum with a filter for its cell. The last component of the request is not read.
void Queries::queryGeoClusters(Call& c) {
    // min latitude / min longitude / latitude span / longitude span / [filter] / width / height / 22
    std::optional<Filter> filter = Filter();
    std::size_t sizeAt = 4;
    if (c.args.size() == 8) {
        filter = filterArg(c, c.arg(4));
        if (!filter) return;
        sizeAt = 5;
    } else if (c.args.size() != 7) {
        return c.fail(400, "Bad map cluster query");
    }
    auto minLat = parseDecimal(c.arg(0)), minLon = parseDecimal(c.arg(1));
    auto latSpan = parseDecimal(c.arg(2)), lonSpan = parseDecimal(c.arg(3));
    auto width = parseInteger(c.arg(sizeAt)), height = parseInteger(c.arg(sizeAt + 1));
    // Spans must be above zero, since the cell steps are made from them and divided by later.
    if (!minLat || !minLon || !latSpan || !lonSpan || !width || !height || *latSpan <= 0 || *lonSpan <= 0 ||
        *latSpan > 180 || *lonSpan > 360 || *width <= 0 || *height <= 0) {
        return c.fail(400, "Bad map region");
    }
    // One column per 64 units of width, at least 1 and at most 16: a width of 390 gives 6, a width
    // of 2000 gives 16.
    int cols = static_cast<int>(std::clamp<std::int64_t>(*width / 64, 1, 16));
    int rows = static_cast<int>(std::clamp<std::int64_t>(*height / 64, 1, 16));
    double latStep = *latSpan / rows, lonStep = *lonSpan / cols;
    // lat and lon hold sums while the records are gone through and are divided by count when
    // written. A cluster is created together with its first record, so count is never zero there.
    struct Cluster {
        std::int64_t count = 0;
        double lat = 0, lon = 0;
        std::string digest;
    };
    std::map<std::tuple<int, int, std::string>, Cluster> cells;
    for (const auto& r : archive_.select(*filter, c.reach)) {
        if (!r->hasLocation || r->filterCategory.empty()) continue;
        // Lets a region run across the 180th meridian: starting at 170 with a span of 20, a record
        // at -175 is taken as 185 and lies 15 from the western edge.
        double lon = r->longitude < *minLon ? r->longitude + 360 : r->longitude;
        double dy = r->latitude - *minLat, dx = lon - *minLon;
        if (dy < 0 || dy > *latSpan || dx < 0 || dx > *lonSpan) continue;
        // The region includes its far edges, where the division would give an index one past the
        // end; such a record goes into the last row or column.
        int row = std::min(rows - 1, static_cast<int>(dy / latStep));
        int col = std::min(cols - 1, static_cast<int>(dx / lonStep));
        Cluster& cl = cells[{row, col, r->filterCategory}];
        ++cl.count;
        cl.lat += r->latitude;
        cl.lon += r->longitude;
        // Keeps the first picture met in the cell; records without one leave it empty for the
        // next.
        if (cl.digest.empty()) cl.digest = r->imageDigest;
    }
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();
    key(w, "northeast"), w.StartObject(), key(w, "latitude"), w.Double(*minLat + *latSpan),
        key(w, "longitude"), w.Double(*minLon + *lonSpan), w.EndObject();
    key(w, "southwest"), w.StartObject(), key(w, "latitude"), w.Double(*minLat), key(w, "longitude"),
        w.Double(*minLon), w.EndObject();
    key(w, "dentClusters"), w.StartArray();
    for (const auto& [cell, cl] : cells) {
        auto [row, col, category] = cell;
        w.StartObject();
        key(w, "category"), str(w, category);
        key(w, "count"), w.Int64(cl.count);
        key(w, "location"), w.StartObject(), key(w, "latitude"),
            w.Double(cl.lat / static_cast<double>(cl.count)), key(w, "longitude"),
            w.Double(cl.lon / static_cast<double>(cl.count)), w.EndObject();
        key(w, "filter"),
            conjunction(&*filter,
                        {areaNode(*minLat + row * latStep, *minLon + col * lonStep, latStep, lonStep),
                         categoryNode(category)})(w);
        if (!cl.digest.empty()) {
            key(w, "imageDigest"), str(w, cl.digest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, cl.digest));
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    c.json(done(b));
}

}  // namespace backend
