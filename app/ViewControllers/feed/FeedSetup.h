// Installs the feed's scene: "FeedV2ViewController" in the storyboard "FeedV2View", the primary view the
// root container loads under the view id "feed".
#pragma once

namespace murvel {

void installFeed();

}  // namespace murvel
