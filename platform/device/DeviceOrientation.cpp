/*
 * Holds one orientation for the whole process and posts a notification when turn changes it.
 */
#include "device/DeviceOrientation.h"

#include "base/NotificationCenter.h"

namespace device {

namespace {
DeviceOrientation& heldOrientation() {
    static DeviceOrientation orientation = DeviceOrientation::Portrait;
    return orientation;
}
}  // namespace

DeviceOrientation DeviceOrientationSource::current() {
    return heldOrientation();
}

void DeviceOrientationSource::turn(DeviceOrientation orientation) {
    if (heldOrientation() == orientation) return;
    // Stored before posting, so that an observer calling current() sees the new orientation.
    heldOrientation() = orientation;
    base::NotificationCenter::defaultCenter().post(DidChangeNotification);
}

void DeviceOrientationSource::reset() {
    heldOrientation() = DeviceOrientation::Portrait;
}

}  // namespace device
