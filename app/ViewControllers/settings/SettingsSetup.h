// The settings, statistics and apps screens in the application: their scenes and the side menu's segues to
// them.
#pragma once

namespace murvel {

void registerSettingsScenes();
void installSettingsScreens();

}  // namespace murvel
