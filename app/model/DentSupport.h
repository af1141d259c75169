// What the files of Dent share.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace murvel {

// A number, or a text read as a number (seconds of a date, degrees of a coordinate); nothing otherwise.
inline std::optional<double> secondsOf(const base::Value& v) {
    if (v.isNull() || !(v.isNumber() || v.isString())) return std::nullopt;
    return v.doubleValue();
}

// The pieces of `text` between the separators (an empty piece for each separator at an end or next to
// another).
inline std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace murvel
