// Registers the pinmark screens (storyboard "Pinmarks") with their segues, the side menu's way to the list,
// and the photo library the image picker shows.
#pragma once

namespace murvel {

void installPinmarkScreens();

}  // namespace murvel
