/*
 * Reads an account's "statistics" array and maps period names to positions in it.
 */
#include "model/UserProvider.h"

namespace murvel {

UserProvider::UserProvider(const base::Dictionary& dictionary)
    : Dent(dictionary), statistics_(dictionary.getArray("statistics")) {}

std::optional<base::Value> UserProvider::customerStatisticsForKey(std::string_view key) const {
    std::size_t index;
    if (key == "total")
        index = 0;
    else if (key == "week")
        index = 1;
    else if (key == "today")
        index = 2;
    else
        return std::nullopt;
    // With two counts, "today" (index 2) gives nothing rather than reading past the end.
    if (!statistics_ || index >= statistics_->size()) return std::nullopt;
    return (*statistics_)[index];
}

}  // namespace murvel
