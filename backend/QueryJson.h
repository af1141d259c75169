// The JSON writer the query files write their answers with, and its short forms (a key, a text, a raw JSON
// value, a number in its shortest exact form).
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace backend::queryjson {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

inline void key(Writer& w, const char* k) {
    w.Key(k);
}
inline void str(Writer& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
inline void raw(Writer& w, const std::string& json) {
    w.RawValue(json.data(), json.size(), rapidjson::kObjectType);
}
inline std::string done(rapidjson::StringBuffer& b) {
    return std::string(b.GetString(), b.GetSize());
}
// Whole numbers without a fraction, others in their shortest exact form.
inline void writeNumber(Writer& w, double v) {
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        w.Int64(static_cast<std::int64_t>(v));
    else
        w.Double(v);
}

}  // namespace backend::queryjson
