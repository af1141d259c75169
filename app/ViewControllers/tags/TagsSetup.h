// Registers the tag editors' scenes ("EditTag" and "MultiEditTag" of the storyboard "FeedV2View").
#pragma once

namespace murvel {

void installTagEditors();

}  // namespace murvel
