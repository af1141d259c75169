#include "ViewControllers/places/PlacesSetup.h"

#include <map>

#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/places/LocationEditViewController.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "ViewControllers/tags/TagEditorPlace.h"
#include "device/MapTiles.h"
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
