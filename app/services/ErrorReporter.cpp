/*
 * Builds one report from the caller's site and payload, prints a line of it to stderr, then hands
 * the whole report to the installed observer on the calling thread. The observer slot is shared
 * between threads and is read and replaced under its mutex.
 */
#include "services/ErrorReporter.h"

#include <cstdio>
#include <mutex>

namespace murvel {

namespace {
std::mutex observerLock;
std::function<void(const ErrorReporter::Report&)>& observerSlot() {
    static std::function<void(const ErrorReporter::Report&)> slot;
    return slot;
}
}  // namespace

void ErrorReporter::reportErrorInFunction(const char* function, const char* file, int line,
                                          const std::exception* exception, std::optional<base::Array> datas,
                                          std::string message) {
    Report report;
    report.function = function ? function : "";
    report.file = file ? file : "";
    report.line = line;
    if (exception) report.exception = exception->what();
    report.datas = std::move(datas);
    report.message = std::move(message);
    std::fprintf(stderr, "[ErrorReporter]: %s (%s:%d): %s\n", report.function.c_str(), report.file.c_str(), line,
                 report.message.c_str());
    // The callback is copied under the lock but runs after it is released: std::mutex is not
    // recursive, so an observer that reports again or calls setObserver would otherwise deadlock.
    std::function<void(const Report&)> observer;
    {
        std::lock_guard lock(observerLock);
        observer = observerSlot();
    }
    if (observer) observer(report);
}

void ErrorReporter::setObserver(std::function<void(const Report&)> observer) {
    std::lock_guard lock(observerLock);
    observerSlot() = std::move(observer);
}

}  // namespace murvel
