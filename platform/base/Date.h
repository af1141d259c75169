// A moment in time: seconds since 1970-01-01 00:00:00 UTC as a double (fractions are sub-second precision).
#pragma once

#include <compare>
#include <string>

#include "base/Clock.h"

namespace base {

class Date {
public:
    constexpr Date() = default;  // the reference moment, 1970-01-01 00:00:00 UTC
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}
    static constexpr Date fromTimeIntervalSince1970(double seconds) { return Date(seconds); }
    // Now, on the process clock (a test's manual clock when one is installed).
    static Date now() { return Date(Clock::current().now()); }
    static constexpr Date distantPast() { return Date(-62135769600.0); }   // 0001-01-01
    static constexpr Date distantFuture() { return Date(64092211200.0); }  // 4001-01-01

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    double timeIntervalSinceNow() const { return seconds_ - Clock::current().now(); }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    constexpr Date operator+(double seconds) const { return addingTimeInterval(seconds); }
    constexpr Date operator-(double seconds) const { return addingTimeInterval(-seconds); }
    constexpr double operator-(Date other) const { return timeIntervalSince(other); }

    constexpr auto operator<=>(const Date&) const = default;

    // "2024-05-01 08:30:15 +0000" (UTC, whole seconds), the text "%@" shows for a date.
    std::string description() const;

private:
    double seconds_ = 0;
};

}  // namespace base
