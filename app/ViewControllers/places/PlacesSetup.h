// Installs the places view's scene: "PlacesViewController" in the storyboard "PlacesView", the primary view
// the root container loads under the view id "places"; the feed's location screen
// ("LocationEditViewController" in "FeedV2View"); the draggable map panel that the tag editors' place row
// opens; and the map's raster tiles from the tile server of the settings, when there is one.
#pragma once

namespace murvel {

void installPlaces();
// Lets map areas be named by what lies inside them: the backend's clusters of the area's records (on a fine
// grid). Installed by the running application at launch, when there is a backend to ask.
void installAreaNamingByContent();

}  // namespace murvel
