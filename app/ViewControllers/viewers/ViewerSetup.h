// Installs what the viewers give the rest of the application at start: their scenes in the "Main" storyboard
// and the vCard converter that contact sharing uses.
#pragma once

namespace murvel {

void installViewers();

}  // namespace murvel
