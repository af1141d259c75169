// Installs the timeline's scene: "TimelineV2ViewController" in the storyboard "TimelineView", the primary
// view the root container loads under the view id "timeline".
#pragma once

namespace murvel {

void installTimeline();

}  // namespace murvel
