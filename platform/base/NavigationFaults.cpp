/*
 * Formats a fault, logs it as an error and then passes it to the installed reporter, if there is
 * one. report() only builds the text; reportText() does the rest, so both entry points behave
 * alike. The reporter slot is shared by the process under reporterLock, and Capture takes it over
 * for its lifetime.
 */
#include "base/NavigationFaults.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "base/Log.h"

namespace base {

namespace {

std::mutex reporterLock;
NavigationFaults::Reporter& reporterSlot() {
    static NavigationFaults::Reporter reporter;
    return reporter;
}

}  // namespace

void NavigationFaults::report(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length < 0) {
        // When formatting fails, the bare format string is still reported, so the fault is not
        // lost.
        text = format;
    } else {
        text.assign(static_cast<std::size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    reportText(text);
}

void NavigationFaults::reportText(std::string_view fault) {
    Log::write(Log::Error, fault);
    // Calling a copy outside the lock lets a reporter report another fault or replace itself
    // without deadlock.
    Reporter reporter;
    {
        std::lock_guard guard(reporterLock);
        reporter = reporterSlot();
    }
    if (reporter) reporter(std::string(fault));
}

NavigationFaults::Reporter NavigationFaults::setReporter(Reporter reporter) {
    std::lock_guard guard(reporterLock);
    return std::exchange(reporterSlot(), std::move(reporter));
}

// Shared with the reporter lambda, which another thread may still be running from its copy when
// the Capture is destroyed.
struct NavigationFaults::Capture::Shared {
    mutable std::mutex lock;
    std::vector<std::string> faults;
};

NavigationFaults::Capture::Capture() : shared_(std::make_shared<Shared>()) {
    previous_ = setReporter([shared = shared_](const std::string& fault) {
        std::lock_guard guard(shared->lock);
        shared->faults.push_back(fault);
    });
}

// Captures that overlap must end in reverse order, or an ended one's reporter would be put back.
NavigationFaults::Capture::~Capture() {
    setReporter(std::move(previous_));
}

std::vector<std::string> NavigationFaults::Capture::faults() const {
    std::lock_guard guard(shared_->lock);
    return shared_->faults;
}

bool NavigationFaults::Capture::contains(std::string_view part) const {
    std::lock_guard guard(shared_->lock);
    // Faults are searched one at a time, so `part` cannot match across two of them.
    for (const auto& fault : shared_->faults)
        if (fault.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace base
