#include "ViewControllers/places/PlacesSetup.h"

#include <map>

#include "Vello/JSONVelloRetrieverCache.h"
#include "Vello/Session.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/places/LocationEditViewController.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "ViewControllers/tags/TagEditorPlace.h"
#include "base/DispatchQueue.h"
#include "device/MapTiles.h"
#include "model/BackendCommands.h"
#include "model/ReverseGeolocationLookup.h"
#include "views/MapView.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {

// The tag editors' place row opens the draggable map panel over the editor; the chosen position goes back
// to the editor, and the panel closes when the editor leaves.
void installTagEditorMapPanel() {
    struct Chooser : DraggableDentDelegate {
        TagEditorPlace::Confirmed confirmed;
        void setDentCoordinate(Coordinate coordinate) override {
            if (confirmed) confirmed(coordinate);
        }
    };
    struct Open {
        std::shared_ptr<DraggableDentMapController> panel;
        std::shared_ptr<Chooser> chooser;
    };
    static std::map<const views::ViewController*, Open> open;
    TagEditorPlace::hidePlaceEditor() = [](views::ViewController& editor) {
        auto it = open.find(&editor);
        if (it == open.end()) return;
        auto panel = it->second.panel;
        open.erase(it);
        panel->hideMap();
    };
    TagEditorPlace::showPlaceEditor() = [](views::ViewController& editor, const DentPtr& dent,
                                           TagEditorPlace::Confirmed confirmed) {
        TagEditorPlace::hidePlaceEditor()(editor);
        auto chooser = std::make_shared<Chooser>();
        chooser->confirmed = std::move(confirmed);
        auto panel = DraggableDentMapController::present(dent, *editor.view(), chooser);
        if (panel) open[&editor] = Open{panel, chooser};
    };
}

}  // namespace

// What lies inside an area: the backend's clusters of its records on a fine grid (16 × 16 cells at most),
// each a mean place of records and their count.
void installAreaNamingByContent() {
    using Lookup = ReverseGeolocationLookup;
    Lookup::setContentSource([](Coordinate southWest, Coordinate northEast, Lookup::InsideCompletion done) {
        base::DispatchQueue::main()->async([southWest, northEast, done = std::move(done)] {
            const double latitudeSpan = northEast.latitude - southWest.latitude,
                         longitudeSpan = northEast.longitude - southWest.longitude;
            // Without a session the request would wait for the next sign-in: the area is named without it.
            auto session = Session::current().sessionId();
            if (!session || session->empty() || !(latitudeSpan > 0) || !(longitudeSpan > 0) ||
                latitudeSpan > 180 || longitudeSpan > 360)
                return done({});
            const std::vector<std::string> parameters{BackendCommands::number(southWest.latitude),
                                                      BackendCommands::number(southWest.longitude),
                                                      BackendCommands::number(latitudeSpan),
                                                      BackendCommands::number(longitudeSpan),
                                                      "1024",
                                                      "1024",
                                                      "22"};
            // The block holds its owner, so that the answer reaches it however long it takes.
            auto owner = std::make_shared<int>();
            JSONVelloRetrieverCache::getSingletonInstance().doCommand(
                "querygeoclusters", parameters, owner, [owner, done](const JSONVelloRetriever::Ptr& request) {
                    std::vector<Lookup::Inside> inside;
                    auto answer = request ? request->response() : std::nullopt;
                    const base::Dictionary* body = answer ? answer->getDictionary() : nullptr;
                    auto clusters = body ? body->getArray("dentClusters") : std::nullopt;
                    for (const auto& element : clusters.value_or(base::Array{})) {
                        const base::Dictionary* cluster = element.getDictionary();
                        auto location = cluster ? cluster->getDictionary("location") : std::nullopt;
                        if (!location) continue;
                        const base::Value &latitude = (*location)["latitude"],
                                          &longitude = (*location)["longitude"], &count = (*cluster)["count"];
                        if (latitude.isNumber() && longitude.isNumber() && count.isNumber())
                            inside.push_back(
                                {{latitude.doubleValue(), longitude.doubleValue()}, count.doubleValue()});
                    }
                    // Naming many places runs through the whole gazetteer for each: not on the main queue.
                    base::DispatchQueue::global()->async(
                        [done, inside = std::move(inside)]() mutable { done(std::move(inside)); });
                });
        });
    });
}

void installPlaces() {
    views::Storyboard::registerScene("PlacesView", "PlacesViewController",
                                     [] { return PlacesViewController::create(); });
    views::Storyboard::setInitialScene("PlacesView", "PlacesViewController");
    views::Storyboard::registerScene(LocationEditViewController::kStoryboard,
                                     LocationEditViewController::kSceneIdentifier,
                                     [] { return LocationEditViewController::create(); });
    installTagEditorMapPanel();
    // Raster tiles over the drawn map, when the settings name a tile server.
    views::MapView::setDefaultTileSource(device::MapTiles::fromSettings());
}

}  // namespace murvel
