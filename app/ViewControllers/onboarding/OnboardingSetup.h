// The onboarding screens in the application: the scenes of the storyboard "OnboardingV3" (the pager as its
// initial scene with its seven pages, the manifesto, the intro slides and their browse scene "IntroScreens"),
// and the root container's questions about onboarding (the stored stage, the onboarding type).
#pragma once

namespace murvel {

void registerOnboardingScenes();
void installOnboardingScreens();

}  // namespace murvel
