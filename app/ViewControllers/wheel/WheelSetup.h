// Registers the scenes of the wheel's dialogs (storyboard "WheelsActionView"): the add menu, the playlist
// dialog and the hide confirmation. Installed with the application's hooks.
#pragma once

namespace murvel {

void installWheelScenes();

}  // namespace murvel
