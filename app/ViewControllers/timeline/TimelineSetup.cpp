/*
 * Registers a factory for the timeline controller and makes its scene the storyboard's initial
 * one, so a controller is created only on demand.
 */
#include "ViewControllers/timeline/TimelineSetup.h"

#include "ViewControllers/timeline/TimelineV2ViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installTimeline() {
    views::Storyboard::registerScene("TimelineView", "TimelineV2ViewController",
                                     [] { return TimelineV2ViewController::create(); });
    views::Storyboard::setInitialScene("TimelineView", "TimelineV2ViewController");
}

}  // namespace murvel
