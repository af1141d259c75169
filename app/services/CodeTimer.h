// Measures the time spent in a piece of code over several runs, on the monotonic clock, and writes the
// average and the last run to the console.
#pragma once

#include <cstdint>
#include <string>

namespace murvel {

class CodeTimer {
public:
    void startTimer();
    void stopTimer();
    std::int64_t elapsedNanoseconds() const;
    std::string averageTimeString() const;  // "(no runs)" before the first run
    std::string lastTimeString() const;
    // "<message>: [Avg on <n>: <average> / Last: <last>]", or "<message>: not timed yet".
    std::string logMessage(const std::string& message) const;

    // "%0.3f ms" above 1000000 ns, "%0.3f ns" up to 1000 ns, "%0.3f us" between.
    static std::string formatNanoseconds(std::int64_t nanoseconds);
    std::int64_t measurements() const { return measurements_; }

private:
    std::uint64_t startTime_ = 0;
    std::uint64_t endTime_ = 0;
    std::int64_t accumulatedNanoTime_ = 0;
    std::int64_t measurements_ = 0;
};

}  // namespace murvel
