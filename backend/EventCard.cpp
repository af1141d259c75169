/*
 * Turns a jCal calendar into a few lines of readable text. text() checks the outer array, takes
 * the first "vevent" in it and fetches that event's values with property(). dateTime() turns the
 * start and end into seconds, which when() formats as the first line; place and notes follow below
 * it. Failures travel as empty optionals, so malformed input gives no card rather than an
 * exception from this code.
 */
#include "EventCard.h"

#include "Json.h"

#include <ctime>

namespace backend {

namespace {

// gmtime_r fills the caller's own struct, so when() can hold two results at once; gmtime would
// share one static buffer.
std::tm utcFields(std::int64_t at) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return parts;
}

std::string formatted(const std::tm& parts, const char* pattern) {
    char text[48];
    std::size_t n = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, n);
}

// "2019-05-14T09:30:00.000Z", "2019-05-14T09:30:00" or an all-day "2019-05-14": seconds since 1970, read as
// UTC.
std::optional<std::int64_t> dateTime(std::string_view text) {
    std::tm parts{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // sscanf needs a terminating zero, which a string_view does not promise.
    std::string copy(text.substr(0, 32));
    int read =
        std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second);
    // The count of fields tells the forms apart: 3 is a bare date, 5 lacks the seconds, 6 is
    // complete. 4 means an hour without minutes and is refused.
    if (read != 3 && read < 5) return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC; mktime would apply the time zone of the machine.
    return static_cast<std::int64_t>(timegm(&parts));
}

// The value of the first property of this name in the event's properties, when it is text.
std::optional<std::string_view> property(const JsonValue& properties, std::string_view name) {
    for (const auto& p : properties.GetArray()) {
        // A jCal property is an array of name, parameters, type and value, hence at least four
        // items with the value at index 3.
        if (p.IsArray() && p.Size() >= 4 && p[0].IsString() && p[0].GetString() == name && p[3].IsString())
            return std::string_view(p[3].GetString(), p[3].GetStringLength());
    }
    return std::nullopt;
}

}  // namespace

std::string EventCard::when(std::int64_t start, std::int64_t end) {
    std::tm from = utcFields(start), to = utcFields(end);
    auto day = [](const std::tm& parts) {
        std::string d = formatted(parts, "%d");
        if (!d.empty() && d[0] == '0') d.erase(0, 1);
        return formatted(parts, "%a ") + d + formatted(parts, " %b %Y");
    };
    std::string text = day(from) + formatted(from, ", %H:%M");
    if (end <= start) return text;
    // The day of the year alone would also match the same day of another year.
    bool sameDay = from.tm_year == to.tm_year && from.tm_yday == to.tm_yday;
    return text + "\u2013" + (sameDay ? "" : day(to) + ", ") + formatted(to, "%H:%M");
}

std::optional<std::string> EventCard::text(std::string_view jcal) {
    auto doc = Json::parse(jcal);
    if (!doc || !doc->IsArray() || doc->Size() < 3 || !(*doc)[0].IsString() ||
        std::string_view((*doc)[0].GetString()) != "vcalendar" || !(*doc)[2].IsArray()) {
        return std::nullopt;
    }
    for (const auto& component : (*doc)[2].GetArray()) {
        if (!component.IsArray() || component.Size() < 2 || !component[0].IsString() ||
            std::string_view(component[0].GetString()) != "vevent" || !component[1].IsArray()) {
            continue;
        }
        const JsonValue& properties = component[1];
        auto start = property(properties, "dtstart");
        auto from = start ? dateTime(*start) : std::nullopt;
        // The first event decides: without a readable start the answer is nothing, even if another
        // event follows.
        if (!from) return std::nullopt;
        auto finish = property(properties, "dtend");
        auto to = finish ? dateTime(*finish) : std::nullopt;
        // A missing or unreadable end becomes the start, for which when() writes a single time.
        std::string text = when(*from, to.value_or(*from));
        for (const char* name : {"location", "description"}) {
            if (auto value = property(properties, name); value && !value->empty()) {
                text += '\n';
                text += *value;
            }
        }
        return text;
    }
    return std::nullopt;
}

}  // namespace backend
