// Record pages and what a filter sums up to: the page of records with their download links, a record's raw
// form, the count, the count of future records, the time span, the map area and the sources of the records a
// filter finds. Clusters, people and tag lists, topics and source statistics are in the files beside it
// (QueriesClusters.cpp, QueriesPeopleAndTags.cpp, QueriesTopicsAndSources.cpp).
#include "Queries.h"

#include "MailBody.h"
#include "QueryJson.h"

#include <algorithm>
#include <map>
#include <vector>

namespace backend {

using namespace queryjson;

namespace {

// Goes through the same writeNumber as the answers built with a Writer, so the JSON that queryTime
// and queryArea put together by hand shows numbers in the same form.
std::string number(double v) {
    rapidjson::StringBuffer b;
    Writer w(b);
    writeNumber(w, v);
    return done(b);
}

// Sorts in place. Each request selects and sorts afresh, so pages fit together only if the order
// comes out the same every time; that is why equal dates are decided by the record id and every
// other order falls back to newest.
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
        // Records with a location come first, from north to south; those without one, and those on
        // the same latitude, follow newest first.
        std::stable_sort(records.begin(), records.end(), [&](const RecordPtr& a, const RecordPtr& b) {
            if (a->hasLocation != b->hasLocation) return a->hasLocation;
            if (a->hasLocation && a->latitude != b->latitude) return a->latitude > b->latitude;
            return newest(a, b);
        });
    } else {  // "time", "stacks", none and unknown names: newest first
        std::sort(records.begin(), records.end(), newest);
    }
}

}  // namespace

Queries::Queries(Archive& archive, ContentLinks& links, std::function<std::int64_t()> now)
    : archive_(archive), links_(links), now_(std::move(now)) {}

// On a bad filter the 400 answer is already set when this returns, so the caller has to return at
// once without answering again.
std::optional<Filter> Queries::filterArg(Call& c, const std::string& text) {
    std::string error;
    auto f = Filter::parse(text, &error);
    if (!f) c.fail(400, "Bad filter: " + error);
    return f;
}

// Expects records already sorted and cuts the page out of them. An offset past the end gives "[]",
// and a last page may be shorter than count.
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
            // A type without an icon or unknown to the archive is remembered too, with an empty
            // digest, so each type costs one database lookup per page however many records it
            // made.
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

// A missing row and a row whose JSON does not parse end alike, with both texts empty; callers test
// imageDigest before they use it.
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

// Adds the links to the stored JSON as text instead of parsing and rewriting each record. The new
// members go before the last closing brace: {"a":1} becomes {"a":1,"contentURL":"..."}. The stored
// text itself stays as it is, since links differ with each answer.
std::string Queries::recordJsonWithLinks(const Record& record, const std::string& typeIconDigest,
                                         const std::string& origin) {
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();  // a scratch object: only its members are spliced into the record
    bool any = false;
    for (auto [name, digest] :
         {std::pair{"contentURL", &record.digest}, std::pair{"imageURL", &record.imageDigest}}) {
        if (digest->empty()) continue;
        // No link for a digest means the member is left out, not written empty.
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
    // With nothing to add, or without a brace that could close an object, the record goes out
    // unchanged. The test for 0 also keeps close - 1 below from wrapping around.
    if (!any || close == std::string::npos || close == 0) return json;
    std::string members(b.GetString() + 1, b.GetSize() - 2);  // without the scratch object's braces
    const auto last = json.find_last_not_of(" \t\r\n", close - 1);
    // In "{}" the last character before the closing brace is the opening one, and a comma there
    // would break the JSON.
    const bool empty = last == std::string::npos || json[last] == '{';
    return json.substr(0, close) + (empty ? "" : ",") + members + json.substr(close);
}

std::string Queries::imageUrl(const std::string& origin, const std::string& digest) {
    return links_.url(origin, digest).value_or("");
}

// The three list and raw forms are told apart by their first two components and must be tested
// first. What remains is a page query, taken apart from both ends: the filter from the front, the
// sort order from the back, then the optional photo flag. "1/0/50/name" thus means photos only,
// offset 0, 50 records, by name.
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
    // Offset and chunk size are integers, so a last component that is not one can only be the sort
    // order.
    if (!rest.empty() && !parseInteger(rest.back())) {
        order = rest.back();
        rest.pop_back();
    }
    bool photosOnly = false;
    // Three parts left means a flag stands before offset and chunk size; a flag other than "1"
    // leaves all categories in.
    if (rest.size() == 3) {
        photosOnly = rest.front() == "1";
        rest.erase(rest.begin());
    }
    auto offset = rest.size() == 2 ? parseInteger(rest[0]) : std::nullopt;
    auto chunk = rest.size() == 2 ? parseInteger(rest[1]) : std::nullopt;
    // Negative numbers must be refused before the casts to size_t below, where they would turn
    // into huge ones. The upper limit bounds the size of one answer.
    if (!offset || !chunk || *offset < 0 || *chunk < 0 || *chunk > 10000) {
        return c.fail(400, "Bad query: expected offset and chunk size");
    }
    auto records = archive_.select(filter, c.reach);
    if (photosOnly) {
        std::erase_if(records, [](const RecordPtr& r) { return r->category != "image"; });
    }
    // The whole selection is sorted before the page is cut, since the offset counts in sorted
    // order.
    sortRecords(records, order);
    c.json(recordsJson(records, static_cast<std::size_t>(*offset), static_cast<std::size_t>(*chunk),
                       c.exchange.origin));
}

void Queries::rawRecord(Call& c) {
    // "when" / "get" / record id / "raw" / offset / count / order
    auto id = parseInteger(c.arg(2));
    if (!id || c.arg(3) != "raw") return c.fail(400, "Bad raw record query");
    RecordPtr r = archive_.record(*id);
    // A record outside the caller's reach gets the same empty list as one that does not exist, so
    // the answer does not reveal that it is there.
    if (!r || !c.reach.covers(*r)) return c.json("[]");
    auto doc = Json::parse(r->json);
    if (!doc) return c.fail(500, "Broken record");
    // Without a digest, or when the archive gives no plain content for it, the record still goes
    // out, just without "content".
    if (!r->digest.empty()) {
        if (auto plain = archive_.plainContent(r->digest)) {
            // A mail travels as its prepared body: HTML with the header block, else text after its headers.
            auto body = r->contentType == "message/rfc822" ? MailBody::prepare(*plain) : std::nullopt;
            if (body) {
                // The type must change together with the content, or the client would read the
                // prepared body as a raw mail.
                Json::set(*doc, "contentType", Json::string(body->contentType, doc->GetAllocator()),
                          doc->GetAllocator());
            }
            // Content may be any bytes, which JSON text cannot hold, hence base64. A mail that
            // could not be prepared travels whole under its own type.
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

// Counts records dated strictly after the present moment; one dated exactly now is not counted.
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
    // For an even number of records this is the later of the two middle dates: of four, the third.
    // With no records, start, end and median are all the present time.
    double median = dates.empty() ? now : dates[dates.size() / 2];
    c.json(R"({"start":)" + number(start) + R"(,"end":)" + number(end) + R"(,"median":)" + number(median) +
           "}");
}

void Queries::queryArea(Call& c) {
    auto f = filterArg(c, c.arg(0));
    if (!f) return;
    // The limits start inside out, so the first record with a location replaces all four; a single
    // one gives a box without extent.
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
    // With no location found, the answer is the whole world instead of the inside-out start
    // values.
    if (!any) north = 90, south = -90, east = 180, west = -180;
    c.json(R"({"north":)" + number(north) + R"(,"east":)" + number(east) + R"(,"south":)" + number(south) +
           R"(,"west":)" + number(west) + "}");
}

// Counts first and looks up names after, so each provider type is read once. The map lists the
// types by uuid, not by count.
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

}  // namespace backend
