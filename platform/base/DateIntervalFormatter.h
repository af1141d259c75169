// Text for a span between two dates in the locale's interval forms ("May 1 – 3, 2024"), backed by ICU.
//
// Set either a template (a skeleton such as "yyyyMMM") or date and time styles. A new formatter uses the
// current locale and time zone and no styles, so it writes the empty text until one is set.
// Formatting is safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "base/Date.h"
#include "base/DateFormatter.h"
#include "base/Locale.h"
#include "base/TimeZone.h"

namespace base {

class DateIntervalFormatter {
public:
    DateIntervalFormatter();
    DateIntervalFormatter(const DateIntervalFormatter&) = delete;
    DateIntervalFormatter& operator=(const DateIntervalFormatter&) = delete;
    ~DateIntervalFormatter();

    void setDateStyle(DateStyle style);
    void setTimeStyle(DateStyle style);
    void setDateTemplate(std::string skeleton);  // replaces the styles
    void setLocale(Locale locale);
    void setTimeZone(TimeZone zone);

    // The text for the interval; `to` before `from` is written as given.
    std::string string(Date from, Date to) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace base
