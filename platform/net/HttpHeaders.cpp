/*
 * Stores header fields in a plain vector, so order and repeated names survive, and searches it
 * linearly. Each look-up, replacement or removal compares names through sameName().
 */
#include "net/HttpHeaders.h"

#include <algorithm>

namespace net {

// Folds only ASCII letters, whatever the locale, so "ETag" equals "etag" and other bytes must
// match exactly. The size check comes first because std::equal reads as many bytes of b as a has.
bool HttpHeaders::sameName(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

void HttpHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
    auto it =
        std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); });
    if (it == fields_.end()) {
        add(std::move(name), std::move(value));
        return;
    }
    // The first match keeps its position and spelling. With fields A, B, a, setting "a" rewrites
    // index 0, then searches from index 1 and drops index 2.
    it->second = std::move(value);
    auto first = it - fields_.begin();
    fields_.erase(std::remove_if(fields_.begin() + first + 1, fields_.end(),
                                 [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

bool HttpHeaders::remove(std::string_view name) {
    auto before = fields_.size();
    std::erase_if(fields_, [&](const Field& f) { return sameName(f.first, name); });
    return fields_.size() != before;
}

// The pointer refers into the vector, so it holds only until the fields are next changed.
const std::string* HttpHeaders::find(std::string_view name) const {
    for (const auto& f : fields_)
        if (sameName(f.first, name)) return &f.second;
    return nullptr;
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    if (const auto* v = find(name)) return *v;
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& f : fields_)
        if (sameName(f.first, name)) out.push_back(f.second);
    return out;
}

}  // namespace net
