#include "Queries.h"

#include "MailBody.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace backend {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void key(Writer& w, const char* k) {
    w.Key(k);
}
void str(Writer& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
void raw(Writer& w, const std::string& json) {
    w.RawValue(json.data(), json.size(), rapidjson::kObjectType);
}
std::string done(rapidjson::StringBuffer& b) {
    return std::string(b.GetString(), b.GetSize());
}
// Whole numbers without a fraction, others in their shortest exact form.
void writeNumber(Writer& w, double v) {
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        w.Int64(static_cast<std::int64_t>(v));
    else
        w.Double(v);
}

std::string partitionOf(const std::string& name) {
    if (!name.empty()) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    }
    return "#";
}

// The section a person falls in, in the order of the list: the initial ("alphabetic"), how recently the
// person occurred ("time": this week, this month, this year, else the year), or how often ("count": a band).
std::string personPartition(const std::string& order, const std::string& displayName, std::int64_t count,
                            double last, double now) {
    if (order == "count") {
        static const std::pair<std::int64_t, const char*> bands[] = {{100, "100+"}, {50, "50+"}, {20, "20+"},
                                                                     {10, "10+"},   {5, "5+"},   {2, "2+"}};
        for (const auto& [floor, name] : bands)
            if (count >= floor) return name;
        return "1";
    }
    if (order == "time") {
        const double age = now - last;
        if (age < 7 * 86400.0) return "This week";
        if (age < 31 * 86400.0) return "This month";
        auto yearOf = [](double t) {
            std::time_t when = static_cast<std::time_t>(t);
            std::tm parts{};
            gmtime_r(&when, &parts);
            return parts.tm_year + 1900;
        };
        if (yearOf(last) == yearOf(now)) return "This year";
        return std::to_string(yearOf(last));
    }
    return partitionOf(displayName);
}

std::string abbreviation(const std::string& name) {
    std::string out;
    bool start = true;
    for (char ch : name) {
        if (ch == ' ') {
            start = true;
        } else if (start) {
            if (std::isalpha(static_cast<unsigned char>(ch)))
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            start = false;
            if (out.size() == 2) break;
        }
    }
    return out;
}

std::string number(double v) {
    rapidjson::StringBuffer b;
    Writer w(b);
    writeNumber(w, v);
    return done(b);
}

// A filter node written in place by the JSON writer, so that no text (a record's category) can change the
// filter's shape.
using Node = std::function<void(Writer&)>;

// The conjunction of an optional request filter with further nodes.
Node conjunction(const Filter* outer, std::vector<Node> nodes) {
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

Node periodNode(double from, double to) {
    return [from, to](Writer& w) {
        w.StartObject();
        key(w, "operation"), str(w, "inPeriod");
        key(w, "from"), writeNumber(w, from);
        key(w, "to"), writeNumber(w, to);
        w.EndObject();
    };
}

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

void sortRecords(std::vector<RecordPtr>& records, const std::string& order) {
    auto newest = [](const RecordPtr& a, const RecordPtr& b) {
        return a->date != b->date ? a->date > b->date : a->dentId > b->dentId;
    };
    if (order == "kind") {
        std::stable_sort(records.begin(), records.end(), [&](const RecordPtr& a, const RecordPtr& b) {
            return a->category != b->category ? a->category < b->category : newest(a, b);
        });
    } else if (order == "name") {
        std::stable_sort(records.begin(), records.end(), [&](const RecordPtr& a, const RecordPtr& b) {
            auto ta = lowerCase(a->title), tb = lowerCase(b->title);
            return ta != tb ? ta < tb : newest(a, b);
        });
    } else if (order == "place") {
        std::stable_sort(records.begin(), records.end(), [&](const RecordPtr& a, const RecordPtr& b) {
            if (a->hasLocation != b->hasLocation) return a->hasLocation;
            if (a->hasLocation && a->latitude != b->latitude) return a->latitude > b->latitude;
            return newest(a, b);
        });
    } else {  // "time", "stacks", none and unknown names: newest first
        std::sort(records.begin(), records.end(), newest);
    }
}

// The map area of a topic's filter: the filter itself when it is an "inArea" node, or the one "inArea" node
// of its "and" (as JSON text); nothing otherwise.
std::optional<std::string> topicArea(const std::string& filterText) {
    auto doc = Json::parse(filterText);
    if (!doc || !doc->IsObject()) return std::nullopt;
    if (Json::text(*doc, "operation") == "inArea") return Json::write(*doc);
    if (Json::text(*doc, "operation") != "and") return std::nullopt;
    const JsonValue* conjuncts = Json::member(*doc, "conjuncts");
    if (!conjuncts || !conjuncts->IsArray()) return std::nullopt;
    const JsonValue* found = nullptr;
    for (const auto& c : conjuncts->GetArray()) {
        if (!c.IsObject() || Json::text(c, "operation") != "inArea") continue;
        if (found) return std::nullopt;
        found = &c;
    }
    return found ? std::optional<std::string>(Json::write(*found)) : std::nullopt;
}

}  // namespace

struct Queries::Person {
    std::string id, fullName, displayName, imageDigest, phones, emails;
    std::int64_t count = 0;
    double last = 0;
};

struct Queries::TagEntry {
    std::string name, value, displayValue;
    int category = 1;
    std::int64_t count = 0;
    double last = 0;
    std::string imageDigest;  // the latest picture that carries the tag
    double pictureDate = -1;
};

Queries::Queries(Archive& archive, ContentLinks& links, std::function<std::int64_t()> now)
    : archive_(archive), links_(links), now_(std::move(now)) {}

std::optional<Filter> Queries::filterArg(Call& c, const std::string& text) {
    std::string error;
    auto f = Filter::parse(text, &error);
    if (!f) c.fail(400, "Bad filter: " + error);
    return f;
}

std::string Queries::recordsJson(const std::vector<RecordPtr>& records, std::size_t offset, std::size_t count,
                                 const std::string& origin) {
    std::string out = "[";
    std::map<std::string, std::string> typeIcons;  // provider type uuid -> its icon's digest, for this page
    for (std::size_t i = offset; i < records.size() && i < offset + count; ++i) {
        if (out.size() > 1) out += ',';
        const Record& record = *records[i];
        std::string typeIcon;
        if (!record.providerUuid.empty()) {
            auto known = typeIcons.find(record.providerUuid);
            if (known == typeIcons.end())
                known =
                    typeIcons.emplace(record.providerUuid, providerTypeLook(record.providerUuid).imageDigest)
                        .first;
            typeIcon = known->second;
        }
        out += recordJsonWithLinks(record, typeIcon, origin);
    }
    return out + "]";
}

Queries::ProviderTypeLook Queries::providerTypeLook(const std::string& uuid) {
    ProviderTypeLook look;
    auto st = archive_.db().prepare("SELECT json FROM provider_types WHERE uuid = ?1");
    st.bind(1, uuid);
    if (st.step()) {
        if (auto doc = Json::parse(st.text(0))) {
            look.displayName = std::string(Json::text(*doc, "displayName"));
            look.imageDigest = std::string(Json::text(*doc, "imageDigest"));
        }
    }
    return look;
}

std::string Queries::recordJsonWithLinks(const Record& record, const std::string& typeIconDigest,
                                         const std::string& origin) {
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();  // a scratch object: only its members are spliced into the record
    bool any = false;
    for (auto [name, digest] :
         {std::pair{"contentURL", &record.digest}, std::pair{"imageURL", &record.imageDigest}}) {
        if (digest->empty()) continue;
        if (auto url = links_.url(origin, *digest)) {
            key(w, name), str(w, *url);
            any = true;
        }
    }
    if (!typeIconDigest.empty()) {
        if (auto url = links_.url(origin, typeIconDigest)) {
            key(w, "providerTypeImageURL"), str(w, *url);
            key(w, "providerTypeImageDigest"), str(w, typeIconDigest);
            any = true;
        }
    }
    w.EndObject();
    const std::string& json = record.json;
    const auto close = json.rfind('}');
    if (!any || close == std::string::npos || close == 0) return json;
    std::string members(b.GetString() + 1, b.GetSize() - 2);  // without the scratch object's braces
    const auto last = json.find_last_not_of(" \t\r\n", close - 1);
    const bool empty = last == std::string::npos || json[last] == '{';
    return json.substr(0, close) + (empty ? "" : ",") + members + json.substr(close);
}

std::string Queries::imageUrl(const std::string& origin, const std::string& digest) {
    return links_.url(origin, digest).value_or("");
}

void Queries::query(Call& c) {
    if (c.arg(0) == "who" && c.arg(1) == "list") return people(c, 2);
    if (c.arg(0) == "which" && c.arg(1) == "list") return tags(c, 2);
    if (c.arg(0) == "when" && c.arg(1) == "get") return rawRecord(c);

    // filter [/ "1"] / offset / chunk size [/ sort order]
    std::vector<std::string> rest = c.args;
    Filter filter;
    if (!rest.empty() && looksLikeFilter(rest.front())) {
        auto f = filterArg(c, rest.front());
        if (!f) return;
        filter = *f;
        rest.erase(rest.begin());
    }
    std::string order;
    if (!rest.empty() && !parseInteger(rest.back())) {
        order = rest.back();
        rest.pop_back();
    }
    bool photosOnly = false;
    if (rest.size() == 3) {
        photosOnly = rest.front() == "1";
        rest.erase(rest.begin());
    }
    auto offset = rest.size() == 2 ? parseInteger(rest[0]) : std::nullopt;
    auto chunk = rest.size() == 2 ? parseInteger(rest[1]) : std::nullopt;
    if (!offset || !chunk || *offset < 0 || *chunk < 0 || *chunk > 10000) {
        return c.fail(400, "Bad query: expected offset and chunk size");
    }
    auto records = archive_.select(filter, c.reach);
    if (photosOnly) {
        std::erase_if(records, [](const RecordPtr& r) { return r->category != "image"; });
    }
    sortRecords(records, order);
    c.json(recordsJson(records, static_cast<std::size_t>(*offset), static_cast<std::size_t>(*chunk),
                       c.exchange.origin));
}

void Queries::rawRecord(Call& c) {
    // "when" / "get" / record id / "raw" / offset / count / order
    auto id = parseInteger(c.arg(2));
    if (!id || c.arg(3) != "raw") return c.fail(400, "Bad raw record query");
    RecordPtr r = archive_.record(*id);
    if (!r || !c.reach.covers(*r)) return c.json("[]");
    auto doc = Json::parse(r->json);
    if (!doc) return c.fail(500, "Broken record");
    if (!r->digest.empty()) {
        if (auto plain = archive_.plainContent(r->digest)) {
            // A mail travels as its prepared body: HTML with the header block, else text after its headers.
            auto body = r->contentType == "message/rfc822" ? MailBody::prepare(*plain) : std::nullopt;
            if (body) {
                Json::set(*doc, "contentType", Json::string(body->contentType, doc->GetAllocator()),
                          doc->GetAllocator());
            }
            Json::set(*doc, "content",
                      Json::string(ContentCipher::base64(body ? body->text : *plain), doc->GetAllocator()),
                      doc->GetAllocator());
        }
    }
    c.json("[" + Json::write(*doc) + "]");
}

void Queries::queryCount(Call& c) {
    auto f = filterArg(c, c.arg(0));
    if (!f) return;
    c.ok(std::to_string(archive_.select(*f, c.reach).size()));
}

void Queries::queryNow(Call& c) {
    auto f = filterArg(c, c.arg(0));
    if (!f) return;
    double now = static_cast<double>(now_());
    auto records = archive_.select(*f, c.reach);
    c.ok(std::to_string(
        std::count_if(records.begin(), records.end(), [&](const RecordPtr& r) { return r->date > now; })));
}

void Queries::queryTime(Call& c) {
    auto f = filterArg(c, c.arg(0));
    if (!f) return;
    auto records = archive_.select(*f, c.reach);
    std::vector<double> dates;
    for (const auto& r : records) dates.push_back(r->date);
    std::sort(dates.begin(), dates.end());
    double now = static_cast<double>(now_());
    double start = dates.empty() ? now : dates.front();
    double end = dates.empty() ? now : dates.back();
    double median = dates.empty() ? now : dates[dates.size() / 2];
    c.json(R"({"start":)" + number(start) + R"(,"end":)" + number(end) + R"(,"median":)" + number(median) +
           "}");
}

void Queries::queryArea(Call& c) {
    auto f = filterArg(c, c.arg(0));
    if (!f) return;
    double north = -90, south = 90, east = -180, west = 180;
    bool any = false;
    for (const auto& r : archive_.select(*f, c.reach)) {
        if (!r->hasLocation) continue;
        any = true;
        north = std::max(north, r->latitude);
        south = std::min(south, r->latitude);
        east = std::max(east, r->longitude);
        west = std::min(west, r->longitude);
    }
    if (!any) north = 90, south = -90, east = 180, west = -180;
    c.json(R"({"north":)" + number(north) + R"(,"east":)" + number(east) + R"(,"south":)" + number(south) +
           R"(,"west":)" + number(west) + "}");
}

void Queries::queryProviders(Call& c) {
    auto f = filterArg(c, c.arg(0));
    if (!f) return;
    std::map<std::string, std::int64_t> counts;
    for (const auto& r : archive_.select(*f, c.reach)) {
        if (!r->providerUuid.empty()) ++counts[r->providerUuid];
    }
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (const auto& [uuid, count] : counts) {
        const ProviderTypeLook look = providerTypeLook(uuid);
        w.StartObject();
        key(w, "providerTypeUuid"), str(w, uuid);
        key(w, "displayName"), str(w, look.displayName);
        key(w, "count"), w.Int64(count);
        if (!look.imageDigest.empty()) {
            key(w, "imageDigest"), str(w, look.imageDigest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, look.imageDigest));
        }
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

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
        std::size_t j = i + 1;
        while (j < records.size() && records[j]->date - records[j - 1]->date <= 1800) ++j;
        std::vector<std::string> artists, covers;
        for (std::size_t k = i; k < j; ++k) {
            auto doc = Json::parse(records[k]->json);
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
        i = j;
    }
    w.EndArray();
    c.json(done(b));
}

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
    if (!start || std::fabs(*start) > 1e11) return c.fail(400, "Bad start time");

    icu::UnicodeString zoneName = icu::UnicodeString::fromUTF8(zone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone(zoneName), status));
    if (U_FAILURE(status)) return c.fail(500, "No calendar");
    cal->setTime(*start * 1000.0, status);
    std::unique_ptr<icu::Calendar> end(cal->clone());
    end->add(period == "decade"   ? UCAL_YEAR
             : unit == UCAL_MONTH ? UCAL_YEAR
             : unit == UCAL_DATE  ? UCAL_MONTH
                                  : UCAL_DATE,
             period == "decade" ? 10 : 1, status);
    double periodEnd = end->getTime(status) / 1000.0;

    std::vector<double> bounds{*start};
    while (bounds.back() < periodEnd && static_cast<int>(bounds.size()) <= slots + 2) {
        cal->add(unit, 1, status);
        bounds.push_back(std::min(cal->getTime(status) / 1000.0, periodEnd));
    }
    if (U_FAILURE(status)) return c.fail(400, "Bad calendar arithmetic");

    auto records = archive_.select(*filter, c.reach);
    // slot -> category -> records
    std::map<std::size_t, std::map<std::string, std::vector<RecordPtr>>> groups;
    for (const auto& r : records) {
        if (r->date < bounds.front() || r->date >= bounds.back()) continue;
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
    for (const auto& [slot, byCategory] : groups) {
        for (const auto& [category, members] : byCategory) {
            w.StartObject();
            key(w, "time"), w.Int64(static_cast<std::int64_t>(bounds[slot]));
            key(w, "category"), str(w, category);
            key(w, "count"), w.Int64(static_cast<std::int64_t>(members.size()));
            key(w, "filter"), conjunction(&*filter, {periodNode(bounds[slot], bounds[slot + 1]),
                                                     categoryNode(category)})(w);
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
    if (!minLat || !minLon || !latSpan || !lonSpan || !width || !height || *latSpan <= 0 || *lonSpan <= 0 ||
        *latSpan > 180 || *lonSpan > 360 || *width <= 0 || *height <= 0) {
        return c.fail(400, "Bad map region");
    }
    int cols = static_cast<int>(std::clamp<std::int64_t>(*width / 64, 1, 16));
    int rows = static_cast<int>(std::clamp<std::int64_t>(*height / 64, 1, 16));
    double latStep = *latSpan / rows, lonStep = *lonSpan / cols;
    struct Cluster {
        std::int64_t count = 0;
        double lat = 0, lon = 0;
        std::string digest;
    };
    std::map<std::tuple<int, int, std::string>, Cluster> cells;
    for (const auto& r : archive_.select(*filter, c.reach)) {
        if (!r->hasLocation || r->filterCategory.empty()) continue;
        double lon = r->longitude < *minLon ? r->longitude + 360 : r->longitude;
        double dy = r->latitude - *minLat, dx = lon - *minLon;
        if (dy < 0 || dy > *latSpan || dx < 0 || dx > *lonSpan) continue;
        int row = std::min(rows - 1, static_cast<int>(dy / latStep));
        int col = std::min(cols - 1, static_cast<int>(dx / lonStep));
        Cluster& cl = cells[{row, col, r->filterCategory}];
        ++cl.count;
        cl.lat += r->latitude;
        cl.lon += r->longitude;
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

std::vector<Queries::Person> Queries::personsFor(const Filter& filter, const std::string& order,
                                                 const Reach& reach) {
    std::map<std::string, std::pair<std::int64_t, double>> seen;  // person id -> count, latest date
    for (const auto& r : archive_.select(filter, reach)) {
        for (const auto& t : r->tokens) {
            if (t.name != "person") continue;
            auto& s = seen[t.value];
            ++s.first;
            s.second = std::max(s.second, r->date);
        }
    }
    std::vector<Person> out;
    auto st = archive_.db().prepare(
        "SELECT id, full_name, display_name, COALESCE(image_digest, ''), phones, emails FROM persons "
        "WHERE merged_into IS NULL");
    while (st.step()) {
        Person p{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
        auto it = seen.find(p.id);
        if (it == seen.end()) continue;
        p.count = it->second.first;
        p.last = it->second.second;
        out.push_back(std::move(p));
    }
    auto alphabetic = [](const Person& a, const Person& b) {
        auto pa = partitionOf(a.displayName), pb = partitionOf(b.displayName);
        if (pa != pb) return pa == "#" ? false : pb == "#" ? true : pa < pb;
        return lowerCase(a.displayName) < lowerCase(b.displayName);
    };
    if (order == "count") {
        std::sort(out.begin(), out.end(), [&](const Person& a, const Person& b) {
            return a.count != b.count ? a.count > b.count : alphabetic(a, b);
        });
    } else if (order == "time") {
        std::sort(out.begin(), out.end(), [&](const Person& a, const Person& b) {
            return a.last != b.last ? a.last > b.last : alphabetic(a, b);
        });
    } else {
        std::sort(out.begin(), out.end(), alphabetic);
    }
    return out;
}

std::vector<Queries::TagEntry> Queries::tagsFor(const Filter& filter, const std::string& order,
                                                const Reach& reach) {
    std::map<std::pair<std::string, std::string>, TagEntry> seen;
    for (const auto& r : archive_.select(filter, reach)) {
        std::set<std::pair<std::string, std::string>> counted;  // a record counts once for each of its tags
        for (const auto& t : r->tokens) {
            if (t.name != "tag" && t.name != "tagfenro") continue;
            std::pair<std::string, std::string> tagKey{t.name, lowerCase(t.value)};
            if (!counted.insert(tagKey).second) continue;
            auto& e = seen[tagKey];
            if (e.count == 0) e = TagEntry{t.name, t.value, t.displayValue, t.category, 0, 0, {}, -1};
            ++e.count;
            e.last = std::max(e.last, r->date);
            if (!r->imageDigest.empty() && r->category == "image" && r->date > e.pictureDate) {
                e.imageDigest = r->imageDigest;
                e.pictureDate = r->date;
            }
        }
    }
    std::vector<TagEntry> out;
    for (auto& [k, e] : seen) out.push_back(std::move(e));
    auto alphabetic = [](const TagEntry& a, const TagEntry& b) {
        auto pa = partitionOf(a.displayValue), pb = partitionOf(b.displayValue);
        if (pa != pb) return pa == "#" ? false : pb == "#" ? true : pa < pb;
        return lowerCase(a.displayValue) < lowerCase(b.displayValue);
    };
    if (order == "count") {
        std::sort(out.begin(), out.end(), [&](const TagEntry& a, const TagEntry& b) {
            return a.count != b.count ? a.count > b.count : alphabetic(a, b);
        });
    } else if (order == "time") {
        std::sort(out.begin(), out.end(), [&](const TagEntry& a, const TagEntry& b) {
            return a.last != b.last ? a.last > b.last : alphabetic(a, b);
        });
    } else {
        std::sort(out.begin(), out.end(), alphabetic);
    }
    return out;
}

namespace {
// [filter] / offset / count / order, from position first on.
struct ListArgs {
    Filter filter;
    std::int64_t offset = 0, count = 0;
    std::string order;
};
std::optional<ListArgs> listArgs(Call& c, std::size_t first) {
    ListArgs a;
    std::size_t i = first;
    if (c.args.size() == first + 4) {
        auto f = Queries::filterArg(c, c.arg(i++));
        if (!f) return std::nullopt;
        a.filter = *f;
    } else if (c.args.size() != first + 3) {
        c.fail(400, "Bad list query");
        return std::nullopt;
    }
    auto offset = parseInteger(c.arg(i)), count = parseInteger(c.arg(i + 1));
    if (!offset || !count || *offset < 0 || *count < 0 || *count > 10000) {
        c.fail(400, "Bad list query");
        return std::nullopt;
    }
    a.offset = *offset;
    a.count = *count;
    a.order = c.arg(i + 2);
    return a;
}

template <typename T, typename Name>
std::string indexJson(const std::vector<T>& entries, Name name) {
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    std::size_t i = 0;
    while (i < entries.size()) {
        std::string partition = partitionOf(name(entries[i]));
        std::size_t j = i;
        while (j < entries.size() && partitionOf(name(entries[j])) == partition) ++j;
        w.StartObject();
        key(w, "partition"), str(w, partition);
        key(w, "offset"), w.Int64(static_cast<std::int64_t>(i));
        key(w, "count"), w.Int64(static_cast<std::int64_t>(j - i));
        w.EndObject();
        i = j;
    }
    w.EndArray();
    return done(b);
}
}  // namespace

void Queries::people(Call& c, std::size_t first) {
    auto a = listArgs(c, first);
    if (!a) return;
    auto persons = personsFor(a->filter, a->order, c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (std::size_t i = static_cast<std::size_t>(a->offset);
         i < persons.size() && i < static_cast<std::size_t>(a->offset + a->count); ++i) {
        const Person& p = persons[i];
        w.StartObject();
        key(w, "id"), str(w, p.id);
        key(w, "fullName"), str(w, p.fullName);
        key(w, "displayName"), str(w, p.displayName);
        key(w, "abbreviatedName"), str(w, abbreviation(p.displayName));
        key(w, "partition"),
            str(w, personPartition(a->order, p.displayName, p.count, p.last, static_cast<double>(now_())));
        key(w, "count"), w.Int64(p.count);
        if (!p.imageDigest.empty()) {
            key(w, "imageDigest"), str(w, p.imageDigest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, p.imageDigest));
        }
        key(w, "phones"), w.RawValue(p.phones.data(), p.phones.size(), rapidjson::kArrayType);
        key(w, "emails"), w.RawValue(p.emails.data(), p.emails.size(), rapidjson::kArrayType);
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

void Queries::personIndex(Call& c) {
    auto f = filterArg(c, c.arg(0).empty() ? Filter().jsonText() : c.arg(0));
    if (!f) return;
    c.json(indexJson(personsFor(*f, "alphabetic", c.reach), [](const Person& p) { return p.displayName; }));
}

namespace {
// Where a tag list starts a new section: the letter in the alphabetic order, the month of the latest use in
// the time order, and a band of uses in the count order.
std::string tagPartition(const std::string& order, const std::string& name, std::int64_t count, double last) {
    if (order == "time") {
        std::time_t t = static_cast<std::time_t>(last);
        std::tm tm{};
        gmtime_r(&t, &tm);
        static const char* const months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
        return std::string(months[tm.tm_mon]) + " " + std::to_string(1900 + tm.tm_year);
    }
    if (order == "count") {
        for (std::int64_t band : {40, 10, 5, 3, 2})
            if (count >= band) return std::to_string(band) + "+";
        return "1";
    }
    return partitionOf(name);
}
}  // namespace

void Queries::tags(Call& c, std::size_t first) {
    auto a = listArgs(c, first);
    if (!a) return;
    auto entries = tagsFor(a->filter, a->order, c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (std::size_t i = static_cast<std::size_t>(a->offset);
         i < entries.size() && i < static_cast<std::size_t>(a->offset + a->count); ++i) {
        const TagEntry& t = entries[i];
        w.StartObject();
        // The id is the token's value: a filter on {"name": deetName, "value": id} finds the tag's records.
        key(w, "id"), str(w, t.value);
        key(w, "tagName"), str(w, t.value);
        key(w, "displayName"), str(w, t.displayValue);
        key(w, "fullName"), str(w, t.displayValue);
        key(w, "abbreviatedName"), str(w, abbreviation(t.displayValue));
        key(w, "partition"), str(w, tagPartition(a->order, t.displayValue, t.count, t.last));
        key(w, "deetName"), str(w, t.name);
        key(w, "deetCategory"), w.Int(t.category);
        key(w, "count"), w.Int64(t.count);
        if (!t.imageDigest.empty()) {
            key(w, "imageDigest"), str(w, t.imageDigest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, t.imageDigest));
        }
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

void Queries::tagIndex(Call& c) {
    auto f = filterArg(c, c.arg(0).empty() ? Filter().jsonText() : c.arg(0));
    if (!f) return;
    c.json(indexJson(tagsFor(*f, "alphabetic", c.reach), [](const TagEntry& t) { return t.displayValue; }));
}

namespace {
void tokenJson(Writer& w, const Token& t) {
    w.StartObject();
    key(w, "name"), str(w, t.name);
    key(w, "value"), str(w, t.value);
    key(w, "displayValue"), str(w, t.displayValue);
    key(w, "category"), w.Int(t.category);
    w.EndObject();
}
}  // namespace

void Queries::commonTags(Call& c) {
    auto entries = tagsFor(Filter(), "count", c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (std::size_t i = 0; i < entries.size() && i < 12; ++i) {
        tokenJson(w, Token{entries[i].name, entries[i].value, entries[i].displayValue, entries[i].category});
    }
    w.EndArray();
    c.json(done(b));
}

void Queries::prefixedTags(Call& c) {
    std::string prefix = lowerCase(c.arg(0));
    if (prefix.empty()) return c.fail(400, "Missing prefix");
    std::map<std::pair<std::string, std::string>, Token> found;
    for (const auto& r : archive_.select(Filter(), c.reach)) {
        for (const auto& t : r->tokens) {
            if (t.name == "locationOrigin") continue;
            if (lowerCase(t.displayValue).rfind(prefix, 0) == 0 || lowerCase(t.value).rfind(prefix, 0) == 0) {
                found.emplace(std::make_pair(t.name, lowerCase(t.value)), t);
            }
        }
    }
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    int n = 0;
    for (const auto& [k, t] : found) {
        if (n++ == 20) break;
        tokenJson(w, t);
    }
    w.EndArray();
    c.json(done(b));
}

void Queries::topics(Call& c) {
    auto offset = parseInteger(c.arg(1)), count = parseInteger(c.arg(2));
    if (c.arg(0).empty() || !offset || !count || *offset < 0 || *count < 0 || *count > 10000) {
        return c.fail(400, "Bad topics query");
    }
    auto st = archive_.db().prepare(
        "SELECT uuid, topic_type, display_name, filter, COALESCE(image_digest, ''), state, category FROM "
        "topics "
        "WHERE category = ?1 ORDER BY position LIMIT ?2 OFFSET ?3");
    st.bind(1, c.arg(0)).bind(2, *count).bind(3, *offset);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    while (st.step()) {
        auto filter = Filter::parse(st.text(3));
        if (!filter) continue;
        auto records = archive_.select(*filter, c.reach);
        std::sort(records.begin(), records.end(),
                  [](const RecordPtr& x, const RecordPtr& y) { return x->date > y->date; });
        std::vector<std::string> covers;
        if (!st.text(4).empty()) covers.push_back(st.text(4));
        for (const auto& r : records) {
            if (covers.size() >= 3) break;
            // Covers are the topic's photos (other records' pictures may be icons or previews).
            if (r->category == "image" && !r->imageDigest.empty() &&
                std::find(covers.begin(), covers.end(), r->imageDigest) == covers.end()) {
                covers.push_back(r->imageDigest);
            }
        }
        w.StartObject();
        key(w, "uuid"), str(w, st.text(0));
        key(w, "topicType"), str(w, st.text(1));
        key(w, "displayName"), str(w, st.text(2));
        key(w, "dentCount"), w.Int64(static_cast<std::int64_t>(records.size()));
        key(w, "queryFilter"), raw(w, filter->jsonText());
        // A topic of one map area carries that area, so that the client can name the place.
        key(w, "areaFilter");
        if (auto areaNode = topicArea(st.text(3)))
            raw(w, *areaNode);
        else
            w.Null();
        key(w, "state"), str(w, st.text(5));
        // The topic's own category ("Discover" or "Saved").
        key(w, "categoryNames"), w.StartArray();
        str(w, st.text(6));
        w.EndArray();
        key(w, "images"), w.StartArray();
        for (const auto& d : covers) {
            w.StartObject();
            key(w, "digest"), str(w, d);
            key(w, "url"), str(w, imageUrl(c.exchange.origin, d));
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

std::map<std::string, std::array<std::int64_t, 3>> Queries::sourceCounts(const Reach& reach) {
    // Per source kind: records delivered in total, in the last week, in the last day (by when they reached
    // the archive: a photo taken years ago and uploaded today counts for today).
    double now = static_cast<double>(now_());
    std::map<std::string, std::array<std::int64_t, 3>> counts;
    for (const auto& r : archive_.select(Filter(), reach)) {
        auto& n = counts[r->providerUuid];
        ++n[0];
        if (r->uploaded > now - 7 * 86400) ++n[1];
        if (r->uploaded > now - 86400) ++n[2];
    }
    return counts;
}

void Queries::statistics(Call& c) {
    // One row per source kind that holds records.
    auto counts = sourceCounts(c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    auto st = archive_.db().prepare("SELECT uuid, json FROM provider_types ORDER BY id");
    while (st.step()) {
        auto it = counts.find(st.text(0));
        if (it == counts.end()) continue;
        auto doc = Json::parse(st.text(1));
        if (!doc) continue;
        std::string digest(Json::text(*doc, "imageDigest"));
        w.StartObject();
        key(w, "displayName"), str(w, Json::text(*doc, "displayName"));
        if (!digest.empty()) {
            key(w, "imageDigest"), str(w, digest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, digest));
        }
        key(w, "statistics"), w.StartArray(), w.Int64(it->second[0]), w.Int64(it->second[1]),
            w.Int64(it->second[2]), w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

void Queries::providers(Call& c) {
    auto counts = sourceCounts(c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    auto st = archive_.db().prepare(
        "SELECT p.id, p.provider_type_uuid, p.credential_type, p.display_name, p.failed, COALESCE(t.id, 0) "
        "FROM providers p LEFT JOIN provider_types t ON t.uuid = p.provider_type_uuid ORDER BY p.id");
    while (st.step()) {
        auto n = counts[st.text(1)];
        w.StartObject();
        key(w, "id"), w.Int64(st.integer(0));
        key(w, "providerTypeUuid"), str(w, st.text(1));
        key(w, "providerType"), w.Int64(st.integer(5));
        key(w, "credentialType"), w.Int64(st.integer(2));
        key(w, "displayName"), str(w, st.text(3));
        key(w, "name"), str(w, st.text(3));
        key(w, "failed"), w.Bool(st.integer(4) != 0);
        key(w, "enabled"), w.Int(1);
        key(w, "statistics"), w.StartArray(), w.Int64(n[0]), w.Int64(n[1]), w.Int64(n[2]), w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

}  // namespace backend
