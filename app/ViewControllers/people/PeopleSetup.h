// Installs the scenes of the storyboard "PeopleView": the people view (its initial scene, the primary view
// the root container loads under the view id "people"), the merge screen and the people popup.
#pragma once

namespace murvel {

void installPeople();

}  // namespace murvel
