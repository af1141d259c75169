// The service's own data of a session: short-lived content links, preferences, the inbox of messages and
// the storage used.
#include "Commands.h"

namespace backend {

// The digest's form is checked before the lookup, so a malformed one gets 400 and a well-formed
// one that links_ cannot serve gets 404.
void Commands::temporaryUrl(Call& c) {
    const std::string& digest = c.arg(0);
    if (!ContentCipher::isDigest(digest)) return c.fail(400, "Bad digest");
    auto url = links_.url(c.exchange.origin, digest);
    if (!url) return c.fail(404, "No such object");
    c.ok(*url);
}

void Commands::temporaryUrlForSubdent(Call& c) {
    // record number / "contentId" / content id
    auto id = parseInteger(c.arg(0));
    // `id` is tested first because everything below dereferences it. The middle argument is a
    // fixed word, so any other word there is a malformed request, not a missing part.
    if (!id || c.arg(1) != "contentId" || c.arg(2).empty()) return c.fail(400, "Bad content link");
    RecordPtr record = archive_.record(*id);
    // The part is looked up only once the record exists and lies within the caller's reach. A
    // missing record, one out of reach and an unknown content id all leave `sub` empty and get the
    // same 404, so the answer does not tell them apart.
    auto sub = record && c.reach.covers(*record) ? archive_.subContent(*id, c.arg(2)) : std::nullopt;
    if (!sub) return c.fail(404, "No such part");
    auto url = links_.url(c.exchange.origin, sub->digest);
    if (!url) return c.fail(404, "No such part");
    JsonDocument d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("url", Json::string(*url, a), a);
    d.AddMember("digest", Json::string(sub->digest, a), a);
    d.AddMember("contentType", Json::string(sub->contentType, a), a);
    c.json(Json::write(d));
}

// A POST changes values from an array of name and value items; any other method lists the
// preferences. The POST goes over its array twice, first checking and then writing, so a bad last
// item is refused before the first one is stored.
void Commands::preferences(Call& c) {
    auto& db = archive_.db();
    if (c.exchange.method == "POST") {
        auto body = Json::parse(c.exchange.body);
        if (!body || !body->IsArray()) return c.fail(400, "Bad preferences");
        for (const auto& item : body->GetArray()) {
            const JsonValue* value = Json::member(item, "value");
            std::string_view name = Json::text(item, "name");
            std::optional<std::string> text;
            // Booleans are turned into text here and other values go through Json::scalarText. A
            // missing value, or one with no scalar text, leaves `text` unset and refuses the whole
            // request.
            if (value && value->IsBool())
                text = value->GetBool() ? "true" : "false";
            else if (value)
                text = Json::scalarText(*value);
            if (name.empty() || !text) return c.fail(400, "Bad preference item");
        }
        // The updates run in one transaction. An empty array passes the checks, writes nothing and
        // is still answered with ok.
        db.transaction([&] {
            for (const auto& item : body->GetArray()) {
                const JsonValue* value = Json::member(item, "value");
                // The pointer and the optional are dereferenced untested: the loop above has
                // already returned 400 for an item where either would be empty. A change to the
                // conversion there has to be made here too.
                std::string text =
                    value->IsBool() ? (value->GetBool() ? "true" : "false") : *Json::scalarText(*value);
                // This only updates: a name without a row matches nothing and is passed over
                // silently, and no preference is created. If a name occurs twice in the array, the
                // later value stays.
                db.prepare("UPDATE preferences SET value = ?1 WHERE name = ?2")
                    .bind(1, text)
                    .bind(2, std::string(Json::text(item, "name")))
                    .run();
            }
        });
        return c.ok();
    }
    if (!c.args.empty()) return c.fail(400, "Bad preferences request");
    // The columns are read below by their place in this list, 0 for name to 6 for hidden, so the
    // two must change together. `position` only sorts and is not sent.
    auto st = db.prepare(
        "SELECT name, value, type, display_name, group_id, group_name, hidden FROM preferences ORDER BY "
        "position");
    JsonDocument d;
    d.SetArray();
    auto& a = d.GetAllocator();
    while (st.step()) {
        // A new object for each row, since PushBack moves the value into the array and leaves
        // `item` null.
        JsonValue item(rapidjson::kObjectType);
        item.AddMember("name", Json::string(st.text(0), a), a);
        item.AddMember("value", Json::string(st.text(1), a), a);
        item.AddMember("type", Json::string(st.text(2), a), a);
        item.AddMember("displayName", Json::string(st.text(3), a), a);
        item.AddMember("groupId", JsonValue(static_cast<int64_t>(st.integer(4))), a);
        item.AddMember("groupName", Json::string(st.text(5), a), a);
        item.AddMember("hidden", st.integer(6) != 0, a);
        d.PushBack(item, a);
    }
    c.json(Json::write(d));
}

// "markread" is recognised before the method is looked at, so it works with any method. Without
// arguments, a POST adds a message and anything else lists them, newest first.
void Commands::messages(Call& c) {
    auto& db = archive_.db();
    if (c.arg(0) == "markread") {
        auto id = parseInteger(c.arg(1));
        if (!id) return c.fail(400, "Bad message id");
        // COALESCE keeps the first reading time: a message read at 100 and marked again at 200
        // stays at 100. The repeated mark still matches its row and succeeds; zero rows means the
        // id is unknown.
        if (db.prepare("UPDATE messages SET read_at = COALESCE(read_at, ?1) WHERE message_id = ?2")
                .bind(1, now_())
                .bind(2, *id)
                .run() == 0) {
            return c.fail(404, "No such message");
        }
        return c.ok();
    }
    if (!c.args.empty()) return c.fail(400, "Bad messages request");
    if (c.exchange.method == "POST") {
        auto body = Json::parse(c.exchange.body);
        if (!body || !body->IsObject() || Json::text(*body, "message_type").empty())
            return c.fail(400, "Bad message");
        // Parameters are optional: when absent or not an object, "{}" is stored instead and the
        // message is still accepted.
        const JsonValue* params = Json::member(*body, "parameters");
        db.prepare("INSERT INTO messages(message_type, created, parameters) VALUES(?1, ?2, ?3)")
            .bind(1, std::string(Json::text(*body, "message_type")))
            .bind(2, now_())
            .bind(3, params && params->IsObject() ? Json::write(*params) : std::string("{}"))
            .run();
        // The new id is the answer's text. It must be read before another insert on the same
        // database replaces it.
        return c.ok(std::to_string(db.lastInsertId()));
    }
    auto st = db.prepare(
        "SELECT message_id, message_type, created, read_at, parameters, username FROM messages ORDER BY "
        "created DESC");
    JsonDocument d;
    d.SetArray();
    auto& a = d.GetAllocator();
    while (st.step()) {
        JsonValue m(rapidjson::kObjectType);
        m.AddMember("message_id", JsonValue(static_cast<int64_t>(st.integer(0))), a);
        m.AddMember("message_type", Json::string(st.text(1), a), a);
        m.AddMember("created_timestamp", JsonValue(static_cast<int64_t>(st.integer(2))), a);
        // An unread message has no read_timestamp member at all, rather than a null one; username
        // below is treated alike.
        if (!st.isNull(3)) m.AddMember("read_timestamp", JsonValue(static_cast<int64_t>(st.integer(3))), a);
        // The stored text is parsed again so that it nests as an object instead of a quoted
        // string; text that is not an object becomes {}. The value is copied with d's allocator
        // because `params` ends with this pass of the loop.
        auto params = Json::parse(st.text(4));
        m.AddMember("parameters",
                    params && params->IsObject() ? JsonValue(*params, a) : JsonValue(rapidjson::kObjectType),
                    a);
        if (!st.isNull(5)) m.AddMember("username", Json::string(st.text(5), a), a);
        d.PushBack(m, a);
    }
    c.json(Json::write(d));
}

// Both members are numbers, so the JSON is put together without escaping. The limit is a constant
// that is only reported: nothing here compares it with the used amount.
void Commands::storage(Call& c) {
    c.json(R"({"used":)" + std::to_string(archive_.storageUsed()) + R"(,"limit":5368709120})");
}

}  // namespace backend
