/*
 * Reads JSON text into a RapidJSON document, looks up members and writes values back as text.
 * Parsed text is handed out only after its depth and its writability have been checked, so bad
 * input fails on reading and not later on writing. Both checks walk the tree with a stack of their
 * own instead of recursion. The lookups by key share one member search and answer a missing key, a
 * wrong kind or a parent that is no object with an empty result, not an exception.
 */
#include "Json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace backend {

std::optional<JsonDocument> Json::parse(std::string_view text, int maxDepth) {
    JsonDocument doc;
    // Without the stop-when-done flag the parser refuses anything but white space after the value.
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(),
                                                                                      text.size());
    if (doc.HasParseError()) return std::nullopt;
    // With maxDepth 2, [[1]] passes and [[[1]]] is refused.
    if (depth(doc) > maxDepth || !writable(doc)) return std::nullopt;
    return doc;
}

bool Json::writable(const JsonValue& root) {
    // Escapes can spell what the bytes could not ("\udc80" is a lone surrogate, which is no UTF-8), and a
    // number can overflow a double: both are refused here, so that every text stored can be written back.
    auto utf8 = [](const JsonValue& v) {
        return base::isValidUTF8(std::string_view(v.GetString(), v.GetStringLength()));
    };
    std::vector<const JsonValue*> stack{&root};
    while (!stack.empty()) {
        const JsonValue* v = stack.back();
        stack.pop_back();
        if (v->IsString() && !utf8(*v)) return false;
        if (v->IsDouble() && !std::isfinite(v->GetDouble())) return false;
        if (v->IsArray())
            for (const auto& e : v->GetArray()) stack.push_back(&e);
        if (v->IsObject())
            for (const auto& m : v->GetObject()) {
                // Names are tested here because only the member values go on the stack.
                if (!utf8(m.name)) return false;
                stack.push_back(&m.value);
            }
    }
    return true;
}

// The root container counts as 1 and a scalar adds nothing: 7 gives 0, [] gives 1 and {"a":[1]}
// gives 2.
int Json::depth(const JsonValue& root) {
    // Iterative walk: the depth of the deepest container.
    struct Item {
        const JsonValue* v;
        int d;
    };
    std::vector<Item> stack{{&root, 1}};
    int best = 0;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.v->IsArray()) {
            best = std::max(best, it.d);
            for (const auto& e : it.v->GetArray()) stack.push_back({&e, it.d + 1});
        } else if (it.v->IsObject()) {
            best = std::max(best, it.d);
            for (const auto& m : it.v->GetObject()) stack.push_back({&m.value, it.d + 1});
        }
    }
    return best;
}

std::string Json::write(const JsonValue& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteValidateEncodingFlag>
        writer(buffer);
    // Text that is not UTF-8 (or a number JSON cannot spell) would make the answer invalid JSON for every
    // reader: refused instead.
    if (!value.Accept(writer))
        throw std::invalid_argument(writable(value)
                                        ? "JSON that cannot be written"
                                        : "JSON text that is not UTF-8 or a number that is not finite");
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The key is wrapped without copying, as it is needed only during the search. Of duplicate names
// the first is found. The pointer leads into v, so it must not be used after v changes or goes
// away.
const JsonValue* Json::member(const JsonValue& v, std::string_view key) {
    if (!v.IsObject()) return nullptr;
    auto it = v.FindMember(
        JsonValue(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
    return it == v.MemberEnd() ? nullptr : &it->value;
}

// The view points into the document's own storage and must not outlive it.
std::string_view Json::text(const JsonValue& v, std::string_view key) {
    const JsonValue* m = member(v, key);
    if (!m || !m->IsString()) return {};
    return std::string_view(m->GetString(), m->GetStringLength());
}

std::optional<double> Json::number(const JsonValue& v, std::string_view key) {
    const JsonValue* m = member(v, key);
    if (!m || !m->IsNumber()) return std::nullopt;
    // Integers are converted too, so one beyond 2^53 may come back rounded.
    double d = m->GetDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::string> Json::scalarText(const JsonValue& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsDouble()) {
        double d = v.GetDouble();
        // Whole doubles read like integers: 1e3 gives "1000". Below 9e15 a double still holds each
        // integer exactly and the cast cannot overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return std::to_string(static_cast<std::int64_t>(d));
        // 2.5 and whole values from 9e15 up take the writer's spelling; a value that is not finite
        // makes it throw.
        return Json::write(v);
    }
    return std::nullopt;
}

// The target must already be an object. An existing member keeps its place and gets the new value;
// for a new one the key is copied with the allocator, which has to be the one of the object's
// document.
void Json::set(JsonValue& object, std::string_view key, JsonValue value, JsonAllocator& a) {
    if (JsonValue* m = const_cast<JsonValue*>(member(object, key))) {
        *m = std::move(value);
        return;
    }
    object.AddMember(string(key, a), std::move(value), a);
}

}  // namespace backend
