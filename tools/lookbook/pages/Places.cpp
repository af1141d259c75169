// The places view in the shell against the sample archive, answered by the stand-in backend in-process: the
// drawn world map with the archive's clusters at world, country and city zoom.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/places/LocationEditViewController.h"
#include "ViewControllers/places/PlacesSetup.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"

namespace page_Places {

// Without a region the map stays as it opens. With one, the stage runs 1.5 + 1.5 + 1 = 4 seconds
// in total, without one 2.5, the extra time being for the animated move.
void placesPage(lookbook::Stage& stage, std::optional<views::MapRegion> region) {
    lookbook::BackendShell shell(stage, [] { murvel::installPlaces(); });
    if (auto root = shell.root()) {
        root->showPlacesView();
        stage.advance(1.5);
        // The cast gives null if another controller is active; then the region is ignored and the
        // page shows what is there.
        auto places = std::dynamic_pointer_cast<murvel::PlacesViewController>(root->activeViewController());
        if (places && region) {
            places->placesView()->setRegion(*region, true);
            stage.advance(1.5);
        }
        stage.advance(1);
    }
}

// A tap on a cluster drills down to its feed; the back button returns to the map as it was left.
lookbook::Page back("places-back",
                    "The places view after a cluster's feed and the back button: the area left",
                    [](lookbook::Stage& stage) {
                        lookbook::BackendShell shell(stage, [] { murvel::installPlaces(); });
                        auto root = shell.root();
                        if (!root) return;
                        root->showPlacesView();
                        // The annotations read below must have arrived by then, hence the longer
                        // wait than in placesPage.
                        stage.advance(3);
                        auto places = std::dynamic_pointer_cast<murvel::PlacesViewController>(
                            root->activeViewController());
                        if (!places) return;
                        // Annotations that are no clusters fail the cast and are passed over. The
                        // loop stops after the first cluster, so one feed is pushed, matching the
                        // single pop below, and the annotations are not walked further once the
                        // map has been left.
                        for (const auto& annotation : places->placesView()->annotations())
                            if (auto cluster = std::dynamic_pointer_cast<murvel::PlacesCluster>(annotation)) {
                                root->pushNewPrimaryView("feed", cluster->clusterFilter());
                                break;
                            }
                        stage.advance(3);
                        // Runs whether or not a cluster was found. The waits on either side let
                        // the feed open fully and the map come back before the page ends.
                        root->popPrimaryView();
                        stage.advance(3);
                    });

lookbook::Page world("places", "The places view on the world map with the sample archive's clusters",
                     [](lookbook::Stage& stage) { placesPage(stage, std::nullopt); });
// The region is a centre and a span, so 60.5 and 15.5 with a span of 11 cover latitudes 55 to 66
// and longitudes 10 to 21.
lookbook::Page country("places-country",
                       "The places view zoomed to Sweden: stacked discs on the country's cities",
                       [](lookbook::Stage& stage) {
                           placesPage(stage, views::MapRegion{{60.5, 15.5}, {11, 11}});
                       });
// A span of 0.12 around the centre covers latitudes 59.27 to 59.39 and longitudes 18.01 to 18.13,
// about a hundredth of the country page's span in each direction.
lookbook::Page city("places-city", "The places view zoomed to Stockholm", [](lookbook::Stage& stage) {
    placesPage(stage, views::MapRegion{{59.33, 18.07}, {0.12, 0.12}});
});

}  // namespace page_Places

namespace page_Places {

// A photo of the sample archive taken in Stockholm, moved to New York since: the panel opens on it with its
// edit strip out (remove, reset to origin).
murvel::DentPtr movedPhoto() {
    // The record carries two positions in different forms: the current one as a nested dictionary,
    // the origin as JSON text inside a search token. They differ by 0.0033 degrees of latitude and
    // 0.0037 of longitude, so keep them unequal if the record is to count as moved.
    base::Dictionary values{
        {"dentId", 7},
        {"category", "image"},
        {"title", "Photo"},
        {"location", base::Dictionary{{"latitude", 59.3326}, {"longitude", 18.0649}}},
        {"searchTokens",
         base::Array{base::Value(base::Dictionary{
             {"name", "locationOrigin"}, {"value", R"({"latitude":59.3293,"longitude":18.0686})"}})}}};
    return murvel::Dent::withDictionary(values);
}

lookbook::Page panel("places-map-panel", "The map panel of a record over a screen, its edit strip out",
                     [](lookbook::Stage& stage) {
                         auto screen = stage.root->view();
                         screen->setBackgroundColor(gfx::Color::fromWhite(0.35, 1));
                         // A local pointer would let go of the controller when the lambda returns.
                         // The static one holds it past the end of the page, until the next run of
                         // this page assigns a new controller.
                         static std::shared_ptr<murvel::DentMapController> keep;
                         keep = murvel::DentMapController::present(movedPhoto(), *screen);
                         // The panel has to be presented first; the toggle then acts on the
                         // controller that present returned.
                         keep->toggleEdit();
                         stage.advance(1);
                     });

lookbook::Page editor("places-location-editor",
                      "Location editing: the draggable pin dropped by a long press, place search",
                      [](lookbook::Stage& stage) {
                          auto screen = stage.root->view();
                          screen->setBackgroundColor(gfx::Color::fromWhite(0.35, 1));
                          // Held beyond the lambda for the same reason as the panel's controller,
                          // in a variable of its own, so the two pages do not replace each
                          // other's.
                          static std::shared_ptr<murvel::DraggableDentMapController> keep;
                          keep = murvel::DraggableDentMapController::present(movedPhoto(), *screen, {});
                          // Set without animation, so the map is in place at once. The span of 0.3
                          // shows latitudes 59.18 to 59.48 and longitudes 17.92 to 18.22, which
                          // takes in both positions of the record.
                          keep->mapView()->setRegion({{59.33, 18.07}, {0.3, 0.3}}, false);
                          stage.advance(1);
                      });

lookbook::Page screen("places-location-screen",
                      "The feed's location screen: a record's place with a draggable red pin",
                      [](lookbook::Stage& stage) {
                          auto location = murvel::LocationEditViewController::create();
                          // The record is handed over before the screen is presented, so the
                          // screen has its place when it appears.
                          location->setDent(movedPhoto());
                          stage.root->present(location, false);
                          stage.advance(1);
                      });

}  // namespace page_Places
