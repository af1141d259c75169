// Haptic feedback: the selection tick and the success, warning and error notifications of the phone's
// feedback generators. A desktop has no actuator: every event is recorded (tests read and clear the record).
#pragma once

#include <string>
#include <vector>

namespace device {

class HapticFeedback {
public:
    enum class Notification { Success, Warning, Error };

    static void selectionChanged();
    static void notificationOccurred(Notification type);

    // "selection", "success", "warning" or "error", oldest first.
    static std::vector<std::string> recordedEvents();
    static void clearRecordedEvents();
};

}  // namespace device
