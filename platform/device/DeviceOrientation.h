// The physical orientation of the device, and its changes announced as
// "UIDeviceOrientationDidChangeNotification" (no object). A desktop is held upright: the orientation stays
// portrait until a test or a host turns it. Main thread only.
#pragma once

namespace device {

enum class DeviceOrientation {
    Unknown = 0,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

class DeviceOrientationSource {
public:
    static constexpr const char* DidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    static DeviceOrientation current();
    // Turns the device (tests, hosts): posts the notification when the orientation changes.
    static void turn(DeviceOrientation orientation);
    // Back to portrait without a notification (tests).
    static void reset();
};

}  // namespace device
