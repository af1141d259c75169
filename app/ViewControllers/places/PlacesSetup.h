// Installs the places view's scene: "PlacesViewController" in the storyboard "PlacesView", the primary view
// the root container loads under the view id "places".
#pragma once

namespace murvel {

void installPlaces();

}  // namespace murvel
