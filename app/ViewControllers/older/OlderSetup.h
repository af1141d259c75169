// Registers the older record list's storyboard scene.
#pragma once

namespace murvel {

void installOlderList();

}  // namespace murvel
