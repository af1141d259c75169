/*
 * Builds one formatter with its text attributes for each blank-separated part of a format, then
 * joins their results for a date.
 */
#include "ui/AttributedDateFormatter.h"

namespace murvel {

AttributedDateFormatter::AttributedDateFormatter(std::string_view dateFormat,
                                                 const std::map<std::string, gfx::TextAttributes>& attributes,
                                                 std::optional<gfx::TextAttributes> defaultAttributes) {
    std::size_t start = 0;
    while (true) {
        // Each blank ends a part, so "d  MMM" with two blanks has an empty part in the middle, and
        // a blank at the end adds an empty last one.
        std::size_t blank = dateFormat.find(' ', start);
        std::string part(dateFormat.substr(
            start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        gfx::TextAttributes partAttributes;
        // The whole part must match: an entry for "MMM" does not apply to "MMM,".
        if (auto it = attributes.find(part); it != attributes.end())
            partAttributes = it->second;
        else if (defaultAttributes)
            partAttributes = *defaultAttributes;
        formatComponents_.push_back(
            {base::DateFormatter(part, base::Locale::current(), base::TimeZone::current()),
             std::move(partAttributes)});
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
}

gfx::AttributedString AttributedDateFormatter::stringFromDate(base::Date date) const {
    gfx::AttributedString result;
    for (const auto& component : formatComponents_)
        result.append(component.formatter.string(date) + " ", component.attributes);
    return result;
}

}  // namespace murvel
