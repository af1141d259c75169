/*
 * Accumulates the time of start/stop pairs in nanoseconds and turns the sums into readable text.
 * startTimer() must come before stopTimer(), which closes the run: it adds the run's length to the
 * total and raises the run count that the average divides by.
 */
#include "services/CodeTimer.h"

#include <chrono>
#include <cstdio>

#include "base/Log.h"

namespace murvel {

namespace {

std::uint64_t now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

void CodeTimer::startTimer() {
    startTime_ = now();
}

void CodeTimer::stopTimer() {
    endTime_ = now();
    accumulatedNanoTime_ += elapsedNanoseconds();
    ++measurements_;
}

std::int64_t CodeTimer::elapsedNanoseconds() const {
    // The unsigned subtraction would wrap to a huge value if the end lay before the start, as it
    // does between startTimer() and stopTimer() from the second run on; such a state reads as 0.
    return endTime_ >= startTime_ ? static_cast<std::int64_t>(endTime_ - startTime_) : 0;
}

std::string CodeTimer::formatNanoseconds(std::int64_t n) {
    // 1500 gives "1.500 us", and exactly 1000000 still gives "1000.000 us".
    if (n >= 1000001) return printed("%0.3f ms", static_cast<double>(n) / 1000000.0);
    if (n <= 1000) return printed("%0.3f ns", static_cast<double>(n));
    return printed("%0.3f us", static_cast<double>(n) / 1000.0);
}

std::string CodeTimer::averageTimeString() const {
    // Integer division drops the fraction: 10 ns over 3 runs prints "3.000 ns".
    return measurements_ == 0 ? "(no runs)" : formatNanoseconds(accumulatedNanoTime_ / measurements_);
}

std::string CodeTimer::lastTimeString() const {
    return measurements_ == 0 ? "(no runs)" : formatNanoseconds(elapsedNanoseconds());
}

std::string CodeTimer::logMessage(const std::string& message) const {
    std::string line = measurements_ == 0 ? message + ": not timed yet"
                                          : message + ": [Avg on " + std::to_string(measurements_) + ": " +
                                                averageTimeString() + " / Last: " + lastTimeString() + "]";
    base::Log::info("%s", line.c_str());
    return line;
}

}  // namespace murvel
