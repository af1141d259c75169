// JSON helpers over RapidJSON, private to the backend.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;
using JsonAllocator = rapidjson::Document::AllocatorType;

class Json {
public:
    // Parses a whole text (iteratively, so deep nesting cannot exhaust the stack). Nothing on any error,
    // including trailing garbage, nesting deeper than maxDepth, text (keys included) whose escapes decode to
    // what is not UTF-8, and a number beyond a double.
    static std::optional<JsonDocument> parse(std::string_view text, int maxDepth = 64);
    // Throws std::invalid_argument for text that is not UTF-8.
    static std::string write(const JsonValue& value);

    static JsonValue string(std::string_view text, JsonAllocator& a) {
        return JsonValue(text.data(), static_cast<rapidjson::SizeType>(text.size()), a);
    }
    static std::string_view text(const JsonValue& v, std::string_view key);  // "" when absent or not text
    static const JsonValue* member(const JsonValue& v, std::string_view key);
    static std::optional<double> number(const JsonValue& v, std::string_view key);
    // Text of a scalar: text as it is, integers in decimal; nothing for other kinds.
    static std::optional<std::string> scalarText(const JsonValue& v);
    static void set(JsonValue& object, std::string_view key, JsonValue value, JsonAllocator& a);
    static int depth(const JsonValue& v);
    // Whether every text (keys included) is UTF-8 and every number finite, so that write() can spell it.
    static bool writable(const JsonValue& v);
};

}  // namespace backend
