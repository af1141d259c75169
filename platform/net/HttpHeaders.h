// HTTP header fields in the order they were given, with case-insensitive look-up by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

    // Adds a field at the end, keeping any earlier field of the same name.
    void add(std::string name, std::string value);
    // Replaces the first field of that name (dropping later ones) or adds it at the end.
    void set(std::string name, std::string value);
    bool remove(std::string_view name);  // every field of that name

    bool contains(std::string_view name) const { return find(name) != nullptr; }
    const std::string* find(std::string_view name) const;  // the first value, nullptr when absent
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }
    const std::vector<Field>& fields() const { return fields_; }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

    static bool sameName(std::string_view a, std::string_view b);
    friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

private:
    std::vector<Field> fields_;
};

}  // namespace net
