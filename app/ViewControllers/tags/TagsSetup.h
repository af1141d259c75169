// Installs the tags view's storyboard "TagsView": "TagViewController", the primary view the root container loads
// under the view id "tags", and "TagPopupViewController", the popup the feed's tag strip opens.
#pragma once

namespace murvel {

void installTags();

}  // namespace murvel
