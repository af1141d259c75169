// The settings, statistics and apps screens in the application: their scenes, the side menu's segues to them,
// and whether onboarding is done (as the root container asks it).
#pragma once

namespace murvel {

// Whether the stored onboarding stage is "onboardingDone" (the root container's answer).
bool isOnboardingDone();

void registerSettingsScenes();
void installSettingsScreens();

}  // namespace murvel
