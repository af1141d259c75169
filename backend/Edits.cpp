/*
 * Carries out the calls that change the archive, plus the reads that list pinmarks and tell which
 * uploads are already held. Handlers check their arguments first, answering 400 for bad ones and
 * 404 for a missing target, and then write through the shared archive_. Tag and place changes on
 * records all go through changeTag, while pinmarks, topics and persons are changed by SQL.
 * Handlers that make several writes group them in archive_.batch. applyPinmark and
 * mergeContactsInto work on the records they are given, so the caller has to limit those to the
 * user's reach.
 */
#include "Edits.h"

#include "ContactCard.h"
#include "EventCard.h"
#include "Queries.h"
#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace backend {

namespace {

// The card types must match exactly, while pictures match by prefix, so "image/png" and
// "image/jpeg" both become "image". upload also picks readable lines and fallback titles by this
// category, so a new one has to be considered there too.
std::string categoryForUpload(const std::string& contentType) {
    if (contentType == "application/vcard+json") return "contact";
    if (contentType.rfind("image/", 0) == 0) return "image";
    if (contentType == "application/calendar+json") return "event";
    return "document";  // location stays (GPX) and anything else
}

// The text of the first jCard/jCal property with this name: ["name", {}, "text", "value"].
std::string propertyText(const JsonValue& v, const char* name, int depth = 0) {
    // The limit bounds the recursion on deeply nested uploads: the outermost array has depth 0,
    // arrays down to depth 12 are examined and deeper ones count as no match.
    if (!v.IsArray() || depth > 12) return {};
    const auto& a = v.GetArray();
    // For ["fn", {}, "text", "Ann"] and the name "fn" the result is "Ann". The string_view makes
    // this a comparison of the characters, not of two pointers.
    if (a.Size() >= 4 && a[0].IsString() && std::string_view(a[0].GetString()) == name && a[3].IsString()) {
        return a[3].GetString();
    }
    for (const auto& e : a) {
        // An empty string means not found, so a property with an empty value does not end the
        // search and a later one can still supply the text.
        if (auto s = propertyText(e, name, depth + 1); !s.empty()) return s;
    }
    return {};
}

// Finds the value of the first entry with this key in the record's "deets" list. The result points
// into the parsed document and must not be used after that document is gone. Null covers a missing
// list, a missing key and an entry without a value.
const JsonValue* deet(const JsonValue& record, std::string_view key) {
    const JsonValue* deets = Json::member(record, "deets");
    if (!deets || !deets->IsArray()) return nullptr;
    for (const auto& d : deets->GetArray()) {
        if (Json::text(d, "key") == key) return Json::member(d, "value");
    }
    return nullptr;
}

// The parts of a comma-separated list; empty parts are dropped.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The bound includes list.size() because a trailing comma leaves pos exactly there, where
    // substr still gives an empty part. "a,,b," yields "a" and "b".
    while (pos <= list.size()) {
        auto comma = list.find(',', pos);
        std::string part = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!part.empty()) parts.push_back(std::move(part));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return parts;
}

}  // namespace

Edits::Edits(Archive& archive, std::function<std::int64_t()> now) : archive_(archive), now_(std::move(now)) {}

// Stores one record from a JSON object or a list of objects. The first item is the record itself;
// later items can only supply its picture. Every item is checked before addRecord is reached, so a
// rejected upload stores nothing.
void Edits::upload(Call& c) {
    std::string_view body = c.exchange.body;
    std::optional<JsonDocument> doc;
    // JSON cannot begin with '%', so that first byte marks a percent-encoded body. If the decoding
    // fails, doc stays empty and the check below answers 400.
    if (!body.empty() && body.front() == '%') {
        if (auto text = base::percentDecodeBytes(body)) doc = Json::parse(*text);
    } else {
        doc = Json::parse(body);
    }
    if (!doc || !(doc->IsObject() || doc->IsArray())) return c.fail(400, "Bad record: not JSON");

    // json points into doc, which therefore has to stay alive and unchanged while items is in use;
    // content owns its decoded bytes.
    struct Item {
        const JsonValue* json;
        std::string content;
    };
    std::vector<Item> items;
    // Accepts an item only with a base64 string as content and a non-empty contentType. One
    // refused item rejects the whole list.
    auto take = [&](const JsonValue& v) {
        const JsonValue* content = Json::member(v, "content");
        if (!content || !content->IsString() || Json::text(v, "contentType").empty()) return false;
        auto bytes =
            ContentCipher::fromBase64(std::string_view(content->GetString(), content->GetStringLength()));
        if (!bytes) return false;
        items.push_back({&v, std::move(*bytes)});
        return true;
    };
    if (doc->IsObject()) {
        if (!take(*doc)) return c.fail(400, "Bad record");
    } else {
        for (const auto& e : doc->GetArray()) {
            if (!take(e)) return c.fail(400, "Bad record");
        }
        // items.front() is used from here on, so an empty list has to stop at this point.
        if (items.empty()) return c.fail(400, "Bad record: empty list");
    }

    const JsonValue& main = *items.front().json;
    std::string contentType(Json::text(main, "contentType"));
    std::string provider(Json::text(main, "provider"));
    std::string externalId;
    // The top-level id wins over the "id" deet. An id without scalar text counts as missing, and
    // when neither gives one the external id stays empty.
    if (const JsonValue* id = Json::member(main, "id")) externalId = Json::scalarText(*id).value_or("");
    if (externalId.empty()) {
        if (const JsonValue* id = deet(main, "id")) externalId = Json::scalarText(*id).value_or("");
    }
    // The time of the upload stands in unless the "date" deet is a number above zero, so a date of
    // 0 or an unreadable one is ignored rather than refused.
    double date = static_cast<double>(now_());
    if (const JsonValue* d = deet(main, "date")) {
        if (auto text = Json::scalarText(*d); text && parseDecimal(*text) && *parseDecimal(*text) > 0) {
            date = *parseDecimal(*text);
        }
    }

    Archive::NewRecord nr;
    // RapidJSON values belong to the allocator of their document, so everything put into
    // nr.dictionary is built with its own allocator and not with that of doc, which ends with this
    // call.
    auto& a = nr.dictionary.GetAllocator();
    nr.dictionary.SetObject();
    std::string category = categoryForUpload(contentType);
    nr.dictionary.AddMember("category", Json::string(category, a), a);
    nr.dictionary.AddMember("date", JsonValue(date), a);
    nr.dictionary.AddMember("lastUpdated", JsonValue(static_cast<double>(now_())), a);
    // A contact and an event carry their readable lines inline (the card itself is the stored content).
    std::optional<std::string> readableLines = category == "contact"
                                                   ? ContactCard::text(items.front().content)
                                               : category == "event" ? EventCard::text(items.front().content)
                                                                     : std::nullopt;
    // An event whose card gives readable lines is listed as "text/plain" with those lines as
    // content, while dentContentType keeps "application/calendar+json". Without such lines both
    // members hold the uploaded type and no inline content is added.
    nr.dictionary.AddMember("contentType", Json::string(readableLines ? "text/plain" : contentType, a), a);
    nr.dictionary.AddMember("dentContentType", Json::string(contentType, a), a);
    if (readableLines)
        nr.dictionary.AddMember("content", Json::string(ContentCipher::base64(*readableLines), a), a);
    nr.dictionary.AddMember("providerTypeUuid", Json::string(provider, a), a);

    std::string title;
    // The title is taken from the card's "fn" or "summary", then from the "name" deet, then from a
    // fixed word. Content of any category is searched if it parses as a JSON array.
    if (auto parsed = Json::parse(items.front().content); parsed && parsed->IsArray()) {
        title = propertyText(*parsed, category == "contact" ? "fn" : "summary");
    }
    if (title.empty()) {
        if (const JsonValue* n = deet(main, "name"); n && n->IsString()) title = n->GetString();
    }
    if (title.empty())
        title = category == "image" ? "Photo" : contentType == "application/gpx+xml" ? "Stay" : "Record";
    nr.dictionary.AddMember("title", Json::string(title, a), a);

    if (const JsonValue* loc = deet(main, "location"); loc && loc->IsObject()) {
        auto lat = Json::number(*loc, "latitude"), lon = Json::number(*loc, "longitude");
        // A place with a missing or out-of-range coordinate is left out and the record is stored
        // without it; the upload does not fail.
        if (lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180) {
            JsonValue l(rapidjson::kObjectType);
            l.AddMember("latitude", *lat, a);
            l.AddMember("longitude", *lon, a);
            nr.dictionary.AddMember("location", l, a);
        }
    }
    if (category == "image") nr.imageDigestFromContent = true;
    // A contact travels with its picture as a second record.
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::string_view type = Json::text(*items[i].json, "contentType");
        if (type.rfind("image/", 0) != 0) continue;
        nr.dictionary.AddMember("image", Json::string(ContentCipher::base64(items[i].content), a), a);
        nr.dictionary.AddMember("imageType", Json::string(type, a), a);
        // Only the first picture is taken. AddMember appends without looking for an existing name,
        // so going on would put a second "image" member into the dictionary.
        break;
    }
    nr.content = items.front().content;
    nr.contentType = contentType;
    nr.bodyText = readableLines ? *readableLines : title;
    nr.provider = provider;
    nr.externalId = externalId;
    nr.originator = std::string(Json::text(main, "originator"));
    nr.uploaded = now_();
    // dentsAvailable looks up external ids under the same choice of account or identity. The two
    // must stay alike, or uploads would not be recognised as held.
    nr.owner = c.reach.account.empty() ? c.reach.identity : c.reach.account;
    archive_.addRecord(std::move(nr));
    c.ok();
}

// Answers which of the offered ids are already held for this caller, provider and content type.
// Ids are compared as text but returned in the JSON type they came in, so a numeric 42 comes back
// as a number.
void Edits::dentsAvailable(Call& c) {
    auto doc = Json::parse(c.exchange.body);
    if (!doc || !doc->IsObject()) return c.fail(400, "Bad availability question");
    const JsonValue* ids = Json::member(*doc, "ids");
    if (!ids || !ids->IsArray()) return c.fail(400, "Bad availability question: no ids");
    // The type may arrive percent-encoded: "image%2Fjpeg" has to become "image/jpeg" before the
    // prefix test below can recognise a picture.
    auto contentType = base::percentDecodeBytes(Json::text(*doc, "contentType"));
    if (!contentType) return c.fail(400, "Bad availability question: content type");
    // Pictures are asked for as "image/jpeg" whatever their own type: every image of the provider counts.
    auto known = archive_.externalIds(c.reach.account.empty() ? c.reach.identity : c.reach.account,
                                      std::string(Json::text(*doc, "provider")), *contentType,
                                      contentType->rfind("image/", 0) == 0);
    JsonDocument answer;
    answer.SetObject();
    auto& a = answer.GetAllocator();
    JsonValue held(rapidjson::kArrayType);
    for (const auto& id : ids->GetArray()) {
        auto text = Json::scalarText(id);
        // An id without scalar text is skipped, not refused. The held ones are copied into the
        // answer's allocator because the originals belong to doc.
        if (text && known.count(*text)) held.PushBack(JsonValue(id, a), a);
    }
    answer.AddMember("type", 0, a);  // send everything except the listed ids
    answer.AddMember("ids", held, a);
    c.json(Json::write(answer));
}

// Adds or removes one tag inside updateRecord and passes on its result, which addTag and removeTag
// answer with 404 when false. "location" is a member of the record itself; other types are entries
// in "searchTokens". A location to be added must have passed validLocation, because both
// coordinates are read here without another check.
bool Edits::changeTag(std::int64_t dentId, const std::string& type, const std::string& value, bool add,
                      const std::string& displayValue) {
    return archive_.updateRecord(dentId, [&](JsonDocument& doc) {
        auto& a = doc.GetAllocator();
        if (type == "location") {
            if (!add) {
                // Only the current place goes; a "locationOrigin" token stays with the record.
                doc.RemoveMember("location");
                return;
            }
            auto loc = Json::parse(value);
            if (const JsonValue* old = Json::member(doc, "location")) {
                JsonValue* tokens = const_cast<JsonValue*>(Json::member(doc, "searchTokens"));
                bool hasOrigin = false;
                if (tokens && tokens->IsArray()) {
                    for (const auto& t : tokens->GetArray())
                        hasOrigin |= Json::text(t, "name") == "locationOrigin";
                }
                // Only the first replacement is noted: when a place goes from A to B and then to
                // C, the token still holds A. A record that had no place gets no such token.
                if (!hasOrigin) {
                    if (!tokens || !tokens->IsArray()) {
                        Json::set(doc, "searchTokens", JsonValue(rapidjson::kArrayType), a);
                        tokens = const_cast<JsonValue*>(Json::member(doc, "searchTokens"));
                    }
                    JsonValue t(rapidjson::kObjectType);
                    t.AddMember("name", "locationOrigin", a);
                    t.AddMember("value", Json::string(Json::write(*old), a), a);
                    tokens->PushBack(t, a);
                }
            }
            JsonValue l(rapidjson::kObjectType);
            l.AddMember("latitude", *Json::number(*loc, "latitude"), a);
            l.AddMember("longitude", *Json::number(*loc, "longitude"), a);
            Json::set(doc, "location", std::move(l), a);
            return;
        }
        JsonValue* tokens = const_cast<JsonValue*>(Json::member(doc, "searchTokens"));
        if (!tokens || !tokens->IsArray()) {
            Json::set(doc, "searchTokens", JsonValue(rapidjson::kArrayType), a);
            // The earlier lookup gave null or something other than a list, so the pointer has to
            // be fetched again before use.
            tokens = const_cast<JsonValue*>(Json::member(doc, "searchTokens"));
        }
        // The type must match exactly, the value without regard to case. With "Paris" present,
        // adding "paris" changes nothing, and removing "paris" takes "Paris" away.
        auto same = [&](const JsonValue& t) {
            const JsonValue* v = Json::member(t, "value");
            return Json::text(t, "name") == type && v &&
                   lowerCase(Json::scalarText(*v).value_or("")) == lowerCase(value);
        };
        auto& arr = *tokens;
        if (add) {
            for (const auto& t : arr.GetArray()) {
                if (same(t)) return;
            }
            JsonValue t(rapidjson::kObjectType);
            t.AddMember("name", Json::string(type, a), a);
            t.AddMember("value", Json::string(value, a), a);
            t.AddMember("displayValue", Json::string(displayValue.empty() ? value : displayValue, a), a);
            t.AddMember("category", 1, a);
            arr.PushBack(t, a);
        } else {
            // Erase returns the position after the removed entry, so the iterator steps on only
            // when nothing was removed. All matching entries go, not just the first.
            for (auto it = arr.Begin(); it != arr.End();) {
                it = same(*it) ? arr.Erase(it) : it + 1;
            }
        }
    });
}

namespace {
// Guards the location branch of changeTag, so a caller that adds a location must ask this first.
// Latitude 90 with longitude 180 passes, latitude 91 fails, and so does text that is not a JSON
// object.
bool validLocation(const std::string& text) {
    auto loc = Json::parse(text);
    if (!loc || !loc->IsObject()) return false;
    auto lat = Json::number(*loc, "latitude"), lon = Json::number(*loc, "longitude");
    return lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180;
}
}  // namespace

void Edits::addTag(Call& c) {
    auto id = parseInteger(c.arg(0));
    const std::string& type = c.arg(1);
    const std::string& value = c.arg(2);
    if (!id || type.empty() || value.empty()) return c.fail(400, "Bad tag");
    if (type == "location" && !validLocation(value)) return c.fail(400, "Bad location");
    // reaches has to come first: changeTag does not look at the caller, so the order keeps records
    // outside the user's reach unchanged.
    if (!reaches(c, *id) || !changeTag(*id, type, value, true)) return c.fail(404, "No such record");
    c.ok();
}

void Edits::removeTag(Call& c) {
    auto id = parseInteger(c.arg(0));
    const std::string& type = c.arg(1);
    // A record has a single place, so removing it needs no value; any other type needs one to tell
    // which entry is meant.
    if (!id || type.empty() || (type != "location" && c.arg(2).empty())) return c.fail(400, "Bad tag");
    if (!reaches(c, *id) || !changeTag(*id, type, c.arg(2), false)) return c.fail(404, "No such record");
    c.ok();
}

void Edits::addTagToMany(Call& c) {
    // selection filter / excluded ids ("-1" for none) / deet type / value
    auto filter = Queries::filterArg(c, c.arg(0));
    if (!filter) return;
    std::set<std::int64_t> excluded;
    // "-1" gets no branch of its own: it enters the set like any other id and relies on no record
    // having it.
    for (const auto& part : splitList(c.arg(1))) {
        auto id = parseInteger(part);
        if (!id) return c.fail(400, "Bad excluded ids");
        excluded.insert(*id);
    }
    const std::string& type = c.arg(2);
    const std::string& value = c.arg(3);
    if (type.empty() || value.empty()) return c.fail(400, "Bad tag");
    if (type == "location" && !validLocation(value)) return c.fail(400, "Bad location");
    int n = 0;
    // One batch covers the whole selection. The count answered is of the selected records not
    // excluded, including those that already carried the tag.
    archive_.batch([&] {
        for (const auto& r : archive_.select(*filter, c.reach)) {
            if (excluded.count(r->dentId)) continue;
            changeTag(r->dentId, type, value, true);
            ++n;
        }
    });
    c.ok(std::to_string(n));
}

// Builds the JSON that pinmarks and pinmarkInfo share. Stored arguments that do not parse go out
// as an empty object, and provider types that are not a list as an empty list, so both members are
// present either way. The picture members are added only when there is a picture.
std::string Edits::pinmarkJson(std::int64_t id, const std::string& name, const std::string& type,
                               const std::string& arguments, const std::string& providerTypes) {
    JsonDocument d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("id", JsonValue(static_cast<int64_t>(id)), a);
    d.AddMember("dentId", JsonValue(static_cast<int64_t>(id)), a);
    d.AddMember("category", "pinmark", a);
    d.AddMember("name", Json::string(name, a), a);
    d.AddMember("displayName", Json::string(name, a), a);
    d.AddMember("streamType", Json::string(type, a), a);
    auto args = Json::parse(arguments);
    d.AddMember("arguments", args ? JsonValue(*args, a) : JsonValue(rapidjson::kObjectType), a);
    auto types = Json::parse(providerTypes);
    d.AddMember("providerTypes",
                types && types->IsArray() ? JsonValue(*types, a) : JsonValue(rapidjson::kArrayType), a);
    if (auto picture = pinmarkImage(id)) {
        d.AddMember("imageType", Json::string(picture->first, a), a);
        d.AddMember("image", Json::string(picture->second, a), a);
    }
    return Json::write(d);
}

std::optional<std::pair<std::string, std::string>> Edits::pinmarkImage(std::int64_t id) {
    auto st = archive_.db().prepare("SELECT image_type, image FROM pinmark_images WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return std::make_pair(st.text(0), st.text(1));
}

void Edits::pinmarks(Call& c) {
    auto st = archive_.db().prepare(
        "SELECT id, name, stream_type, arguments, provider_types FROM pinmarks ORDER BY id");
    std::string out = "[";
    while (st.step()) {
        // Before the first entry out holds just "[", so a comma precedes the second and later
        // ones. Without rows the answer is "[]".
        if (out.size() > 1) out += ',';
        out += pinmarkJson(st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4));
    }
    c.json(out + "]");
}

void Edits::pinmarkInfo(Call& c) {
    auto id = parseInteger(c.arg(0));
    if (!id) return c.fail(400, "Bad pinmark id");
    auto st = archive_.db().prepare(
        "SELECT id, name, stream_type, arguments, provider_types FROM pinmarks WHERE id = ?1");
    st.bind(1, *id);
    if (!st.step()) return c.fail(404, "No such pinmark");
    c.json(pinmarkJson(st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4)));
}

// False both for a record that does not exist and for one outside the caller's reach, so addTag
// and removeTag answer the two alike.
bool Edits::reaches(const Call& c, std::int64_t dentId) const {
    RecordPtr r = archive_.record(dentId);
    return r && c.reach.covers(*r);
}

// Gathers the lower-cased words of the arguments and tags the records whose searchText contains at
// least one. This is a plain substring test, so "art" is also found in "party", and it counts on
// searchText being lower case too.
void Edits::applyPinmark(const std::string& name, const JsonValue& arguments,
                         const std::vector<RecordPtr>& records) {
    const JsonValue* phrases = Json::member(arguments, "phrases");
    std::vector<std::string> words;
    if (phrases && phrases->IsArray()) {
        for (const auto& p : phrases->GetArray()) {
            if (p.IsString() && p.GetStringLength() > 0) words.push_back(lowerCase(p.GetString()));
        }
    }
    // These two fields count as further phrases, each matched as a whole.
    for (const char* k : {"registrationNumber", "thoroughfare"}) {
        if (auto t = Json::text(arguments, k); !t.empty()) words.push_back(lowerCase(std::string(t)));
    }
    // Saves the pass over the records; with no words any_of would be false for each of them.
    if (words.empty()) return;
    for (const auto& r : records) {
        bool hit = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
            return r->searchText.find(w) != std::string::npos;
        });
        // changeTag would ignore a duplicate itself, but only after opening the record for an
        // update, so records already tagged are left out here.
        if (hit && !r->hasToken("tag", name)) changeTag(r->dentId, "tag", name, true);
    }
}

void Edits::createPinmark(Call& c) {
    const std::string& name = c.arg(0);
    const std::string& type = c.arg(1);
    auto args = Json::parse(c.arg(2));
    if (name.empty() || type.empty() || !args || !args->IsObject()) return c.fail(400, "Bad pinmark");
    std::int64_t id = 0;
    // The pinmark and the tags on existing records belong to one batch, so that they are written
    // together.
    archive_.batch([&] {
        auto st =
            archive_.db().prepare("INSERT INTO pinmarks(name, stream_type, arguments) VALUES(?1, ?2, ?3)");
        st.bind(1, name).bind(2, type).bind(3, Json::write(*args)).run();
        // Read before applyPinmark, because an insert made while records are updated could replace
        // the last id of the connection.
        id = archive_.db().lastInsertId();
        applyPinmark(name, *args, archive_.select(Filter(), c.reach));
    });
    c.ok(std::to_string(id));
}

// Loads the stored row, lays the supplied fields over it and writes the whole row back. A missing
// or empty name or streamType keeps the stored one, so neither can be cleared. The checks all come
// before the batch, so a 400 leaves the pinmark as it was.
void Edits::updatePinmark(Call& c) {
    auto id = parseInteger(c.arg(0));
    auto change = Json::parse(c.exchange.body);
    if (!id || !change || !change->IsObject()) return c.fail(400, "Bad pinmark change");
    auto st = archive_.db().prepare(
        "SELECT name, stream_type, arguments, provider_types FROM pinmarks WHERE id = ?1");
    st.bind(1, *id);
    if (!st.step()) return c.fail(404, "No such pinmark");
    std::string name = st.text(0), type = st.text(1), arguments = st.text(2), types = st.text(3);
    st.reset();  // the read ends before the write
    if (auto n = Json::text(*change, "name"); !n.empty()) name = n;
    if (auto t = Json::text(*change, "streamType"); !t.empty()) type = t;
    // The arguments may come as an object or as a string holding one. A string that holds anything
    // else is refused, while other JSON types are ignored.
    if (const JsonValue* a = Json::member(*change, "arguments")) {
        if (a->IsObject())
            arguments = Json::write(*a);
        else if (a->IsString()) {
            auto parsed = Json::parse(a->GetString());
            if (!parsed || !parsed->IsObject()) return c.fail(400, "Bad pinmark arguments");
            arguments = Json::write(*parsed);
        }
    }
    // The client sends the category's fields at the top level of the change; they replace those kept.
    if (auto kept = Json::parse(arguments); kept && kept->IsObject()) {
        bool changed = false;
        // This runs after "arguments" was taken over, so a top-level field wins: with ["a"] as
        // phrases in the arguments and ["b"] at the top level, ["b"] is stored.
        for (const char* key :
             {"phrases", "countryCode", "registrationNumber", "thoroughfare", "locality", "postalCode"}) {
            const JsonValue* v = Json::member(*change, key);
            if (!v) continue;
            // v belongs to change, so it is copied into kept's allocator first; RapidJSON's
            // assignment and AddMember then move that copy.
            JsonValue copy(*v, kept->GetAllocator());
            if (kept->HasMember(key))
                (*kept)[key] = copy;
            else
                kept->AddMember(JsonValue(key, kept->GetAllocator()), copy, kept->GetAllocator());
            changed = true;
        }
        if (changed) arguments = Json::write(*kept);
    }
    // A picture is taken only when imageType is given; an image without it is ignored. The limit
    // of 4 MiB applies to the text as sent, before any base64 decoding.
    std::string imageType = std::string(Json::text(*change, "imageType"));
    std::string image = std::string(Json::text(*change, "image"));
    if (!imageType.empty() &&
        (imageType.rfind("image/", 0) != 0 || image.empty() || image.size() > 4 * 1024 * 1024))
        return c.fail(400, "Bad pinmark picture");
    if (const JsonValue* p = Json::member(*change, "providerTypes"); p && p->IsArray())
        types = Json::write(*p);
    archive_.batch([&] {
        auto up = archive_.db().prepare(
            "UPDATE pinmarks SET name = ?1, stream_type = ?2, arguments = ?3, provider_types = ?4 WHERE id = "
            "?5");
        up.bind(1, name).bind(2, type).bind(3, arguments).bind(4, types).bind(5, *id).run();
        // Without an imageType the stored picture stays.
        if (!imageType.empty()) {
            archive_.db()
                .prepare("INSERT OR REPLACE INTO pinmark_images(id, image_type, image) VALUES(?1, ?2, ?3)")
                .bind(1, *id)
                .bind(2, imageType)
                .bind(3, image)
                .run();
        }
        // This step only adds tags, using the new name and arguments; tags given under earlier
        // ones stay on their records.
        if (auto args = Json::parse(arguments)) applyPinmark(name, *args, archive_.select(Filter(), c.reach));
    });
    c.ok();
}

void Edits::deletePinmark(Call& c) {
    auto id = parseInteger(c.arg(0));
    if (!id) return c.fail(400, "Bad pinmark id");
    auto st = archive_.db().prepare("SELECT name FROM pinmarks WHERE id = ?1");
    st.bind(1, *id);
    if (!st.step()) return c.fail(404, "No such pinmark");
    // The name is kept because the row is already deleted when the tags are looked for.
    std::string name = st.text(0);
    st.reset();  // the read ends before the write
    bool deleted = false;
    archive_.batch([&] {
        deleted = archive_.db().prepare("DELETE FROM pinmarks WHERE id = ?1").bind(1, *id).run() > 0;
        archive_.db().prepare("DELETE FROM pinmark_images WHERE id = ?1").bind(1, *id).run();
        // Tags come off only when the second argument is exactly "true", and only from records
        // within the caller's reach; otherwise they stay as ordinary tags.
        if (deleted && c.arg(1) == "true") {
            for (const auto& r : archive_.select(Filter(), c.reach)) {
                if (r->hasToken("tag", name)) changeTag(r->dentId, "tag", name, false);
            }
        }
    });
    if (!deleted) return c.fail(404, "No such pinmark");
    c.ok();
}

void Edits::createTopic(Call& c) {
    // filter / title / image digest ("-" for none) / category
    auto filter = Queries::filterArg(c, c.arg(0));
    if (!filter) return;
    std::string category = c.arg(3).empty() ? "Saved" : c.arg(3);
    // Sixteen random bytes become 32 hex digits without dashes; this text is what updateTopic and
    // removeTopic expect as the topic's id.
    std::string uuid = ContentCipher::hex(ContentCipher::randomBytes(16));
    std::string digest = c.arg(2) == "-" ? "" : c.arg(2);
    // The new topic goes after the last one: COALESCE makes the position 1 in an empty table, and
    // with a highest position of 4 it is 5. NULLIF stores a missing digest as NULL.
    auto st = archive_.db().prepare(
        "INSERT INTO topics(uuid, category, topic_type, display_name, filter, image_digest, state, position) "
        "VALUES(?1, ?2, 'user', ?3, ?4, NULLIF(?5, ''), 'new', (SELECT COALESCE(MAX(position), 0) + 1 FROM "
        "topics))");
    st.bind(1, uuid)
        .bind(2, category)
        .bind(3, c.arg(1).empty() ? "(no title)" : c.arg(1))
        .bind(4, filter->jsonText());
    st.bind(5, digest).run();
    c.ok(uuid);
}

// Replaces all the listed fields, so the caller has to send the ones it wants to keep too. Unlike
// createTopic, an empty title is stored as it is, and an empty category becomes "Discover" instead
// of "Saved".
void Edits::updateTopic(Call& c) {
    // uuid / type / filter / title / image digest / category
    if (c.arg(0).empty()) return c.fail(400, "Bad topic");
    auto filter = Queries::filterArg(c, c.arg(2));
    if (!filter) return;
    std::string digest = c.arg(4) == "-" ? "" : c.arg(4);
    std::string category = c.arg(5).empty() ? "Discover" : c.arg(5);
    auto st = archive_.db().prepare(
        "UPDATE topics SET topic_type = ?2, filter = ?3, display_name = ?4, image_digest = NULLIF(?5, ''), "
        "category = ?6, state = 'explored' WHERE uuid = ?1");
    st.bind(1, c.arg(0))
        .bind(2, c.arg(1))
        .bind(3, filter->jsonText())
        .bind(4, c.arg(3))
        .bind(5, digest)
        .bind(6, category);
    // run gives the number of rows changed, so 0 means that no topic has this uuid.
    if (st.run() == 0) return c.fail(404, "No such topic");
    c.ok();
}

void Edits::removeTopic(Call& c) {
    if (archive_.db().prepare("DELETE FROM topics WHERE uuid = ?1").bind(1, c.arg(0)).run() == 0) {
        return c.fail(404, "No such topic");
    }
    c.ok();
}

void Edits::mergeContacts(Call& c) {
    // contact ids joined with "," / id chosen for the name / id chosen for the picture
    std::vector<std::string> ids = splitList(c.arg(0));
    const std::string& keep = c.arg(1);
    const std::string& picture = c.arg(2);
    auto contains = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // One id is a merge of a person with itself (the people popup allows it): nothing changes.
    if (ids.empty() || !contains(keep) || !contains(picture)) return c.fail(400, "Bad merge");
    // Checked and changed in one transaction: a merge is done whole or not at all.
    bool found = true;
    archive_.batch([&] {
        for (const auto& id : ids) {
            // A person already merged into another no longer counts as a contact. All ids are
            // checked before mergeContactsInto makes its first write, so leaving early here
            // changes nothing.
            auto st = archive_.db().prepare("SELECT 1 FROM persons WHERE id = ?1 AND merged_into IS NULL");
            st.bind(1, id);
            if (!st.step()) {
                found = false;
                return;
            }
        }
        mergeContactsInto(ids, keep, picture, archive_.select(Filter(), c.reach));
    });
    if (!found) return c.fail(404, "No such contact");
    c.ok("ok");
}

// Gives keep the chosen picture, marks the other persons as merged into it and moves their
// "person" tokens over. The caller must have checked the ids and opened the batch. With ids 1, 2
// and 3 and keep 2, a record tagged with 1 and 3 ends with a single token for 2, because changeTag
// ignores the second add.
void Edits::mergeContactsInto(const std::vector<std::string>& ids, const std::string& keep,
                              const std::string& picture, const std::vector<RecordPtr>& records) {
    auto pic = archive_.db().prepare("SELECT image_digest FROM persons WHERE id = ?1");
    pic.bind(1, picture);
    pic.step();
    std::string digest = pic.text(0);
    // An empty digest is stored as NULL, so choosing a person without a picture takes away the one
    // keep had.
    archive_.db()
        .prepare("UPDATE persons SET image_digest = NULLIF(?1, '') WHERE id = ?2")
        .bind(1, digest)
        .bind(2, keep)
        .run();
    // The token's value is the person's id, so the name is fetched to be its displayValue.
    auto nameSt = archive_.db().prepare("SELECT display_name FROM persons WHERE id = ?1");
    nameSt.bind(1, keep);
    nameSt.step();
    std::string keepName = nameSt.text(0);
    for (const auto& id : ids) {
        // keep must be passed over, or it would be marked as merged into itself and its own tokens
        // would be rewritten.
        if (id == keep) continue;
        archive_.db()
            .prepare("UPDATE persons SET merged_into = ?1 WHERE id = ?2")
            .bind(1, keep)
            .bind(2, id)
            .run();
        for (const auto& r : records) {
            if (!r->hasToken("person", id)) continue;
            changeTag(r->dentId, "person", id, false);
            changeTag(r->dentId, "person", keep, true, keepName);
        }
    }
}

}  // namespace backend
