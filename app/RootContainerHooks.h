// What the root container gets from the screens and services around it at start: the launch screen, the
// first-use hints, the stored credentials of an early onboarding stage, the visit report and demo mode with
// its indicator. Installed by the start-up (murvel::startUp).
#pragma once

namespace murvel {

void installRootContainerHooks();

}  // namespace murvel
