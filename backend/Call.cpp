/*
 * Turns path components into numbers and spots filter JSON by its first brace; a number with other
 * text after it, such as "12x", yields nothing.
 */
#include "Call.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace backend {

std::optional<std::int64_t> parseInteger(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::int64_t v = 0;
    const char* begin = text.data();
    // from_chars takes no leading plus, so it is skipped here. Nineteen nines pass the length
    // check but overflow and yield nothing.
    if (*begin == '+') ++begin;
    auto r = std::from_chars(begin, text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> parseDecimal(const std::string& text) {
    if (text.empty() || text.size() > 40) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool looksLikeFilter(const std::string& text) {
    return !text.empty() && text.front() == '{';
}

}  // namespace backend
