// Installs the tags view's storyboard "TagsView": "TagViewController", the primary view the root container
// loads under the view id "tags", and "TagPopupViewController", the popup the feed's tag strip opens; and the
// tag editors' scenes ("EditTag" and "MultiEditTag" of the storyboard "FeedV2View").
#pragma once

namespace murvel {

void installTags();
void installTagEditors();

}  // namespace murvel
