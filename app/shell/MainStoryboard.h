// The scenes of the main storyboard, built in code and registered with the scene registry:
//   "PrimaryRevealViewController" (initial): the window's root container; "kp_front" leads to
//   "MurvelRevealViewController": the side menu's container with its ConcealedViewDisabler; "kp_rear" leads
//   to "MenuViewController" (the side menu) and "kp_front" to "WindowController" (the top bar's search and
//   the concealing view over the root container of the primary views).
#pragma once

namespace murvel {

class MainStoryboard {
public:
    static constexpr const char* Name = "Main";
    static constexpr const char* PrimaryReveal = "PrimaryRevealViewController";
    static constexpr const char* MurvelReveal = "MurvelRevealViewController";
    static constexpr const char* Menu = "MenuViewController";
    static constexpr const char* Window = "WindowController";

    // Registers the scenes once per process (again after the registry was cleared).
    static void registerScenes();
};

}  // namespace murvel
