// The account screens in the application: the scenes of the storyboard "Account" (account screen, PIN
// screens, deletion steps, password reset), the log-in host and account page of "OnboardingV3", the side
// menu's way to the account screen. Registered by the start-up (murvel::startUp).
#pragma once

namespace murvel {

void registerAccountScenes();

}  // namespace murvel
