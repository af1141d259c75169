// The onboarding screens in the application: the scenes of the storyboard "OnboardingV3" (the pager as its
// initial scene with its seven pages, the manifesto, the intro slides and their browse scene "IntroScreens").
#pragma once

namespace murvel {

void registerOnboardingScenes();

}  // namespace murvel
