// Location editing on a map, two ways:
// - `ImmediateDragPinAnnotationView`: the pin of the draggable map panel (DentMapController.h); a touch
//   selects it at once, so a drag starts with the first touch, without a tap to select it first.
// - `LocationEditViewController`: a full screen that shows a record's place with a draggable red pin. It is
//   itself the map's annotation: dragging the pin moves only its own `coordinate`, which is neither stored
//   nor sent; "Done" closes the screen. The feed opens it from the scene "LocationEditViewController" of the
//   storyboard "FeedV2View", given the record with `setDent`.
#pragma once

#include <memory>

#include "model/Dent.h"
#include "views/MapView.h"
#include "views/ViewController.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class ImmediateDragPinAnnotationView : public views::MapPinAnnotationView {
public:
    using views::MapPinAnnotationView::MapPinAnnotationView;
    void touchesBegan(const views::TouchSet& touches, const views::Event& event) override;
};

class LocationEditViewController : public views::ViewController,
                                   public views::MapAnnotation,
                                   public views::MapViewDelegate {
public:
    static constexpr const char* kStoryboard = "FeedV2View";
    static constexpr const char* kSceneIdentifier = "LocationEditViewController";
    static constexpr double kSpan = 0.1;

    static std::shared_ptr<LocationEditViewController> create();

    void setDent(DentPtr dent) { dent_ = std::move(dent); }
    const DentPtr& dent() const { return dent_; }
    const std::shared_ptr<views::MapView>& mapView() const { return mapView_; }
    const std::shared_ptr<views::Button>& doneButton() const { return doneButton_; }

    // MapAnnotation: the screen's own position, moved by the pin.
    views::MapCoordinate coordinate() const override { return coordinate_; }
    void setCoordinate(views::MapCoordinate coordinate) override { coordinate_ = coordinate; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<views::MapAnnotationView> viewForAnnotation(
        views::MapView& map, const std::shared_ptr<views::MapAnnotation>& annotation) override;
    void doneButtonPressed();

private:
    DentPtr dent_;
    std::shared_ptr<views::MapView> mapView_;
    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::Button> doneButton_;
    views::MapCoordinate coordinate_{};
};

}  // namespace murvel
