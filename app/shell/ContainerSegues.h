// The segues that move screens in and out of the two nested reveal containers:
//   - AuxillaryViewControllerSeguePushController: from the side menu, a secondary screen becomes the outer
//     container's rear child and slides open to cover the whole screen;
//   - AuxillaryViewControllerSegueReplaceController: from a secondary screen, another one takes its place;
//   - PrimaryViewControllerSeguePushController: from a secondary screen back to new main content, which
//     becomes the inner container's front child while the secondary screen closes.
// Every move and replacement waits its turn in the containers' queues.
#pragma once

#include "views/StoryboardSegue.h"

namespace murvel {

class AuxillaryViewControllerSeguePushController {
public:
    static void perform(views::StoryboardSegue& segue);
};

class AuxillaryViewControllerSegueReplaceController {
public:
    static void perform(views::StoryboardSegue& segue);
};

class PrimaryViewControllerSeguePushController {
public:
    static void perform(views::StoryboardSegue& segue);
};

}  // namespace murvel
