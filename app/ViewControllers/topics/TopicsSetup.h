// Installs the topics view: "TopicsViewController", the initial scene of the storyboard "TopicsView" that the
// root container loads under the view id "topics", its segues (the topic chooser, the save and delete boxes),
// the wheel and share hooks of its topics, and the root container's question whether unseen topics exist.
#pragma once

namespace murvel {

void installTopics();

}  // namespace murvel
