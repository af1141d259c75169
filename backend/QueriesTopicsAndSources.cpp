// Topics with their covers and map areas, and the sources: records per source kind (in total, in the last
// week and day) for the statistics and the connected providers.
#include "Queries.h"

#include "QueryJson.h"

#include <algorithm>
#include <array>
#include <map>

namespace backend {

using namespace queryjson;

namespace {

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
