#include "ViewControllers/places/PlacesSetup.h"

#include "views/Storyboard.h"
#include "ViewControllers/places/PlacesViewController.h"

namespace murvel {

void installPlaces() {
    views::Storyboard::registerScene("PlacesView", "PlacesViewController", [] { return PlacesViewController::create(); });
    views::Storyboard::setInitialScene("PlacesView", "PlacesViewController");
}

}  // namespace murvel
