// Dates to text and back, with ICU patterns ("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "'vellolog-'yyyyMMdd'.log'")
// or with the locale's date and time styles.
//
// A new formatter uses the locale "en_US_POSIX" and the current time zone, with no format (it writes
// the empty text) until a pattern, a template or a style is set. Formatting and parsing are safe from any
// thread; changing the settings is not meant to race with them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "base/Locale.h"
#include "base/TimeZone.h"

namespace base {

enum class DateStyle { None, Short, Medium, Long, Full };

class DateFormatter {
public:
    DateFormatter();
    explicit DateFormatter(std::string pattern, Locale locale = Locale::posix(),
                           TimeZone zone = TimeZone::current());
    DateFormatter(DateStyle dateStyle, DateStyle timeStyle, Locale locale = Locale::current(),
                  TimeZone zone = TimeZone::current());
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    // An ICU date pattern; replaces any styles.
    void setDateFormat(std::string pattern);
    // The locale's best pattern for a skeleton such as "yyyyMMM" or "eeeedMMMyyyy".
    void setLocalizedDateFormatFromTemplate(std::string_view skeleton);
    // The locale's styles; replace any pattern. Both None gives the empty text.
    void setDateStyle(DateStyle style);
    void setTimeStyle(DateStyle style);
    void setLocale(Locale locale);
    void setTimeZone(TimeZone zone);

    // The pattern in use (also for styles and templates, once resolved for the locale).
    std::string dateFormat() const;
    const Locale& locale() const;
    const TimeZone& timeZone() const;

    std::string string(Date date) const;
    // Strict parsing: the whole text must match the pattern; nothing otherwise.
    std::optional<Date> date(std::string_view text) const;

    // The best pattern of `locale` for a skeleton (letters as in patterns, in any order).
    static std::string dateFormatFromTemplate(std::string_view skeleton, const Locale& locale);

    // Names in the locale: 12 months (January first), 7 weekdays (Sunday first).
    static std::vector<std::string> monthSymbols(const Locale& locale);
    static std::vector<std::string> shortMonthSymbols(const Locale& locale);
    static std::vector<std::string> weekdaySymbols(const Locale& locale);
    static std::vector<std::string> shortWeekdaySymbols(const Locale& locale);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace base
