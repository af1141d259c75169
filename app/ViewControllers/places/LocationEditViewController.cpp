/*
 * Shows a record's place on a full-screen map with a pin that can be dragged at once. The
 * controller is both the map's delegate and its annotation, so the pin stands wherever
 * `coordinate_` says. The record has to be set before the view loads, because its place is copied
 * into `coordinate_` at that point. Each later appearance puts the pin back if it is gone and
 * centres the map again.
 */
#include "ViewControllers/places/LocationEditViewController.h"

#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

void ImmediateDragPinAnnotationView::touchesBegan(const views::TouchSet& touches, const views::Event& event) {
    // Selection comes before the base class call, so the base handles this very touch with the pin
    // already selected.
    setSelected(true);
    views::MapPinAnnotationView::touchesBegan(touches, event);
}

std::shared_ptr<LocationEditViewController> LocationEditViewController::create() {
    return std::make_shared<LocationEditViewController>();
}

void LocationEditViewController::loadView() {
    // This size is only a starting value: viewDidLayoutSubviews() sets the frames of map, bar,
    // title and button from the actual bounds.
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    mapView_ = views::MapView::create(root->bounds());
    root->addSubview(mapView_);
    bar_ = views::View::create();
    bar_->setBackgroundColor(gfx::Color::white().withAlpha(0.94));
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setText("Location");
    titleLabel_->setFont(Theme::title());
    titleLabel_->setTextAlignment(gfx::TextAlignment::center);
    bar_->addSubview(titleLabel_);
    doneButton_ = views::Button::create(views::ButtonType::System);
    doneButton_->setTitle("Done", views::ControlState::Normal);
    doneButton_->setTitleColor(Theme::color(ColorRole::placeAction), views::ControlState::Normal);
    doneButton_->titleLabel()->setFont(Theme::barDoneButton());
    // The controller owns the button and the button keeps its handler, so a strong capture here
    // would keep both alive for good.
    auto weak = base::weakSelf(this);
    doneButton_->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->doneButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    bar_->addSubview(doneButton_);
    root->addSubview(bar_);
    setView(root);
}

void LocationEditViewController::viewDidLoad() {
    auto self = base::strongSelf(this);
    // The delegate is set before the annotation is added, so the map can already ask
    // viewForAnnotation() for the draggable pin.
    mapView_->delegate = std::static_pointer_cast<views::MapViewDelegate>(self);
    // A record without a place shows the map without a pin.
    if (!dent_ || !dent_->hasLocation()) return;
    auto c = dent_->coordinate();
    coordinate_ = {c.latitude, c.longitude};
    mapView_->addAnnotation(std::static_pointer_cast<views::MapAnnotation>(self));
}

void LocationEditViewController::viewWillAppear(bool animated) {
    views::ViewController::viewWillAppear(animated);
    if (!dent_ || !dent_->hasLocation()) return;
    // Back on the map after a disappearance (see viewDidDisappear).
    if (mapView_->annotations().empty()) mapView_->addAnnotation(base::strongSelf(this));
    // Centres on `coordinate_`, not on the record's place, so a pin dragged earlier is in the
    // middle when the screen appears again.
    mapView_->setRegion({coordinate_, {kSpan, kSpan}}, false);
}

void LocationEditViewController::viewDidDisappear(bool animated) {
    views::ViewController::viewDidDisappear(animated);
    // The map holds its annotation, this screen, which holds the map: the screen leaves the map when it goes.
    mapView_->removeAnnotations(mapView_->annotations());
    // Its pin, kept for reuse, lets go of it too.
    while (auto pin = mapView_->dequeueReusableAnnotationView("1")) pin->setAnnotation(nullptr);
}

void LocationEditViewController::viewDidLayoutSubviews() {
    auto bounds = view()->bounds();
    double top = view()->safeAreaInsets().top;
    mapView_->setFrame(bounds);
    bar_->setFrame({0, 0, bounds.width(), top + 44});
    // Equal insets of 80 keep the title centred and clear of the button: at a width of 390 it ends
    // at 310, and "Done" runs from 314 to 382.
    titleLabel_->setFrame({80, top, bounds.width() - 160, 44});
    doneButton_->setFrame({bounds.width() - 76, top, 68, 44});
}

std::shared_ptr<views::MapAnnotationView> LocationEditViewController::viewForAnnotation(
    views::MapView&, const std::shared_ptr<views::MapAnnotation>& annotation) {
    if (!annotation || annotation->isUserLocation()) return nullptr;
    // The identifier has to match the one viewDidDisappear() dequeues, or pins kept for reuse
    // would go on holding this screen.
    auto pin = std::make_shared<views::MapPinAnnotationView>(annotation, "1");
    pin->pinColor = Theme::color(ColorRole::placePin);
    pin->setDraggable(true);
    pin->setSelected(true);
    return pin;
}

void LocationEditViewController::doneButtonPressed() {
    dismiss(true);
}

}  // namespace murvel
