/*
 * Writes a Date as fixed-form UTC text using chrono's calendar types, independent of locale and
 * time zone settings.
 */
#include "base/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace base {

std::string Date::description() const {
    using namespace std::chrono;
    // Rounding down rather than toward zero keeps moments before 1970 in the right second: -0.5
    // becomes -1, shown as 1969-12-31 23:59:59.
    const double floored = std::floor(seconds_);
    if (!std::isfinite(floored) || std::fabs(floored) > 1e15) return "(invalid date)";
    const auto total = static_cast<long long>(floored);
    const sys_days day{days{static_cast<int>(std::floor(static_cast<double>(total) / 86400.0))}};
    const long long secondOfDay = total - static_cast<long long>(day.time_since_epoch().count()) * 86400;
    const year_month_day ymd{day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld +0000",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), secondOfDay / 3600, secondOfDay / 60 % 60,
                  secondOfDay % 60);
    return text;
}

}  // namespace base
