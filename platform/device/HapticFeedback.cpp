/*
 * Keeps one process-wide list of event names, appended by the two trigger methods and read or
 * emptied through the record methods, with a single mutex around each access so that calls may
 * come from different threads.
 */
#include "device/HapticFeedback.h"

#include <mutex>

namespace device {

namespace {

std::mutex hapticLock;
std::vector<std::string>& hapticEvents() {
    static std::vector<std::string> events;
    return events;
}
void recordHaptic(const char* event) {
    std::lock_guard guard(hapticLock);
    hapticEvents().emplace_back(event);
}

}  // namespace

void HapticFeedback::selectionChanged() {
    recordHaptic("selection");
}

void HapticFeedback::notificationOccurred(Notification type) {
    switch (type) {
        case Notification::Success:
            recordHaptic("success");
            break;
        case Notification::Warning:
            recordHaptic("warning");
            break;
        case Notification::Error:
            recordHaptic("error");
            break;
    }
}

std::vector<std::string> HapticFeedback::recordedEvents() {
    // The copy is made while the guard is held, so later events leave the caller's list unchanged.
    std::lock_guard guard(hapticLock);
    return hapticEvents();
}

void HapticFeedback::clearRecordedEvents() {
    std::lock_guard guard(hapticLock);
    hapticEvents().clear();
}

}  // namespace device
