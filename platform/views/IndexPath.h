// The place of a row (table view) or an item (collection view): a section and a position within it.
// Ordered by section, then row; hashable, so it can key maps and sets.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace views {

struct IndexPath {
    int section = 0;
    int row = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int section, int row) : section(section), row(row) {}
    static constexpr IndexPath forRow(int row, int section) { return {section, row}; }
    static constexpr IndexPath forItem(int item, int section) { return {section, item}; }

    // A collection view's name for the row.
    constexpr int item() const { return row; }

    constexpr auto operator<=>(const IndexPath&) const = default;
    std::string description() const;
};

}  // namespace views

template <>
struct std::hash<views::IndexPath> {
    size_t operator()(const views::IndexPath& p) const noexcept {
        return std::hash<long long>{}((static_cast<long long>(p.section) << 32) ^
                                      static_cast<unsigned>(p.row));
    }
};
