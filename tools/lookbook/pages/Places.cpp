// The places view in the shell against the sample archive, answered by the stand-in backend in-process: the
// drawn world map with the archive's clusters at world, country and city zoom.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "shell/WheelsMenuViewController.h"
#include "ViewControllers/places/PlacesSetup.h"
#include "ViewControllers/places/PlacesViewController.h"

namespace {

void placesPage(lookbook::Stage& stage, std::optional<views::MapRegion> region) {
    lookbook::InProcessShell shell(stage, [] { murvel::installPlaces(); });
    auto root = murvel::WheelsMenuViewController::getSingletonInstance();
    if (!root) return;
    root->showPlacesView();
    stage.advance(1.5);
    auto places = std::dynamic_pointer_cast<murvel::PlacesViewController>(root->activeViewController());
    if (places && region) {
        places->placesView()->setRegion(*region, true);
        stage.advance(1.5);
    }
    stage.advance(1);
}

lookbook::Page world("places", "The places view on the world map with the sample archive's clusters",
                     [](lookbook::Stage& stage) { placesPage(stage, std::nullopt); });
lookbook::Page country("places-country", "The places view zoomed to Sweden: stacked discs on the country's cities",
                       [](lookbook::Stage& stage) { placesPage(stage, views::MapRegion{{60.5, 15.5}, {11, 11}}); });
lookbook::Page city("places-city", "The places view zoomed to Stockholm",
                    [](lookbook::Stage& stage) { placesPage(stage, views::MapRegion{{59.33, 18.07}, {0.12, 0.12}}); });

}  // namespace
