// The map panel of one record: a small map that fades in over a screen and shows the record's place with a
// pin, with an edit strip that removes the place or resets it to the place where the record was made. A tap
// outside the panel closes it. `DraggableDentMapController` adds a draggable pin, a long press that drops the
// pin, and a place search; `chooseLocation` hands the chosen coordinate to its `DraggableDentDelegate`.
//
// Hosts (record detail, tag editors) open it with `present`:
//
//   auto panel = DentMapController::present(record, hostView);              // show, remove, reset
//   auto chooser = DraggableDentMapController::present(record, hostView, delegate);  // move the pin, choose
//
// The panel lives while the host keeps the returned object; `hideMap()` closes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "base/Subscription.h"
#include "device/UserLocation.h"
#include "model/Coordinate.h"
#include "model/Dent.h"
#include "ui/AutocompleteView.h"
#include "views/GestureRecognizer.h"
#include "views/MapView.h"

namespace views {
class Button;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}  // namespace views

namespace murvel {

class CurrentLocationToken;

class DentMapController : public views::MapViewDelegate,
                          public std::enable_shared_from_this<DentMapController> {
public:
    DentMapController();
    ~DentMapController() override;
    // Builds the panel (hidden) in `host`, over its content.
    static std::shared_ptr<DentMapController> create(views::View& host);
    // Builds the panel in `host` and shows the record.
    static std::shared_ptr<DentMapController> present(const DentPtr& dent, views::View& host);

    virtual void showDent(const DentPtr& dent);
    void hideMap();
    void toggleEdit();
    void removeLocation();
    void resetLocation();
    // The views in which a tap keeps the panel open.
    virtual std::vector<std::shared_ptr<views::View>> interactiveViews() const;
    // A tap at a point of the window: closes the panel unless the point lies in one of the interactive views.
    void handleTapBehind(gfx::Point windowPoint, bool landscape = false);

    const std::shared_ptr<views::MapView>& mapView() const { return mapView_; }
    const std::shared_ptr<views::View>& container() const { return container_; }
    const std::shared_ptr<views::View>& editView() const { return editView_; }
    const std::shared_ptr<views::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<views::Button>& resetButton() const { return resetButton_; }
    const DentPtr& dent() const { return dent_; }
    bool isShown() const;

protected:
    virtual void build(views::View& host);
    std::shared_ptr<views::View> container_;
    std::shared_ptr<views::MapView> mapView_;

private:
    void layoutEditStrip();
    // Sends "removetagfromdent" for `coordinate`; `then` runs on the main queue with whether it was accepted.
    void sendRemove(Coordinate coordinate, std::function<void(bool accepted)> then);
    void sendAdd(Coordinate coordinate);

    DentPtr dent_;
    std::shared_ptr<views::View> editView_;
    std::shared_ptr<views::Button> editButton_, resetButton_, removeButton_;
    bool editStripOut_ = false;
    std::shared_ptr<views::TapGestureRecognizer> hideGestureRecognizer_;
    // Lets the tap behind the panel be recognized together with the taps of the views it lands on.
    struct TapBehindDelegate : views::GestureRecognizerDelegate {
        bool shouldRecognizeSimultaneously(views::GestureRecognizer&, views::GestureRecognizer&) override {
            return true;
        }
    };
    std::shared_ptr<TapBehindDelegate> tapBehindDelegate_ = std::make_shared<TapBehindDelegate>();
    RequestSlot<StringVelloRetriever> addLocationRetriever_, removeLocationRetriever_;
};

// The host of the draggable panel: receives the chosen coordinate.
class DraggableDentDelegate {
public:
    virtual ~DraggableDentDelegate() = default;
    virtual void setDentCoordinate(Coordinate coordinate) = 0;
};

class DraggableDentMapController : public DentMapController, public AutocompleteViewDelegate {
public:
    static std::shared_ptr<DraggableDentMapController> create(views::View& host);
    static std::shared_ptr<DraggableDentMapController> present(const DentPtr& dent, views::View& host,
                                                               std::weak_ptr<DraggableDentDelegate> delegate);

    std::weak_ptr<DraggableDentDelegate> delegate;

    // Works on a copy of the record; the present-location token comes from the map's user location.
    void showDent(const DentPtr& dent) override;
    std::vector<std::shared_ptr<views::View>> interactiveViews() const override;
    // Sends the copy's coordinate to the delegate when it is valid.
    void chooseLocation();
    // Moves the pin to a pressed point of the map (the recognizer must be on the panel's map).
    void pinLocation(views::GestureRecognizer& recognizer);

    std::shared_ptr<views::MapAnnotationView> viewForAnnotation(
        views::MapView& map, const std::shared_ptr<views::MapAnnotation>& annotation) override;

    // AutocompleteViewDelegate.
    void autocompletionsForString(AutocompleteView& view, const std::string& text,
                                  CompletionHandler handler) override;
    void didAddToken(AutocompleteView& view, const SearchTokenPtr& token) override;
    void didRemoveToken(AutocompleteView&, const SearchTokenPtr&) override {}
    void executeSearchWithString(AutocompleteView&, const std::optional<std::string>&) override {}
    bool doExtendedSearch(AutocompleteView&) override { return false; }

    const DentPtr& draggableDent() const { return draggableDent_; }
    const std::shared_ptr<AutocompleteView>& searchField() const { return searchField_; }
    const std::shared_ptr<CurrentLocationToken>& currentLocation() const { return currentLocation_; }
    bool dropPin() const { return dropPin_; }

protected:
    void build(views::View& host) override;

private:
    DentPtr draggableDent_;
    std::shared_ptr<AutocompleteView> searchField_;
    std::shared_ptr<views::Button> chooseButton_;
    std::shared_ptr<views::LongPressGestureRecognizer> pinRecognizer_;
    std::shared_ptr<CurrentLocationToken> currentLocation_;
    std::shared_ptr<device::UserLocation> userLocation_;
    bool dropPin_ = false;
};

}  // namespace murvel
