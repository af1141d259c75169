// The views that show the map's annotations: the base view, placed by its annotation and dragged with it when
// draggable, the pin and the blue dot of the user's location.
#include "views/MapView.h"

#include <cmath>

#include "gfx/Context.h"

namespace views {

MapAnnotationView::MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : View(gfx::Rect{0, 0, 30, 30}),
      annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(std::nullopt);
}

void MapAnnotationView::setCenterOffset(gfx::Point offset) {
    centerOffset_ = offset;
    // Before the view is inside a map, as in the pin's constructor, the offset is just stored.
    if (auto* map = mapView()) map->placeView(*this);
}

MapView* MapAnnotationView::mapView() const {
    // Walks up through the ancestors, since the map need not be the direct superview; the result
    // is null outside a map.
    for (auto v = superview(); v; v = v->superview())
        if (auto* map = dynamic_cast<MapView*>(v.get())) return map;
    return nullptr;
}

void MapAnnotationView::setDragState(MapDragState state) {
    // The old state is kept before it is overwritten, because the map is told both ends of the
    // transition.
    MapDragState old = dragState_;
    dragState_ = state;
    if (auto* map = mapView()) map->annotationDragged(*this, state, old);
}

void MapAnnotationView::touchesBegan(const TouchSet& touches, const Event& event) {
    auto* map = mapView();
    if (!draggable_ || !selected_ || !map || touches.empty() || !annotation_) {
        View::touchesBegan(touches, event);
        return;
    }
    gfx::Point finger = touches.front()->locationInView(map);
    gfx::Point anchor = map->convertCoordinate(annotation_->coordinate());
    // Remembers how far the annotation's point lies from the finger, so that it does not jump on
    // the first move. With the point at (100, 200) and the finger at (104, 180) this is (-4, 20);
    // a finger at (114, 180) then gives (110, 200).
    grabOffset_ = {anchor.x - finger.x, anchor.y - finger.y};
    // Both steps happen within one touch, so the map hears of Starting before Dragging, the state
    // that the later handlers look for.
    setDragState(MapDragState::Starting);
    setDragState(MapDragState::Dragging);
}

void MapAnnotationView::touchesMoved(const TouchSet& touches, const Event& event) {
    auto* map = mapView();
    if (dragState_ != MapDragState::Dragging || !map || touches.empty()) {
        View::touchesMoved(touches, event);
        return;
    }
    gfx::Point finger = touches.front()->locationInView(map);
    // The coordinate changes first, since the view is then placed from it.
    annotation_->setCoordinate(map->convertPoint({finger.x + grabOffset_.x, finger.y + grabOffset_.y}));
    map->placeView(*this);
}

void MapAnnotationView::touchesEnded(const TouchSet& touches, const Event& event) {
    if (dragState_ != MapDragState::Dragging) {
        View::touchesEnded(touches, event);
        return;
    }
    setDragState(MapDragState::Ending);
    setDragState(MapDragState::None);
}

void MapAnnotationView::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (dragState_ != MapDragState::Dragging) {
        View::touchesCancelled(touches, event);
        return;
    }
    // Differs from a normal end by the Canceling step, which lets the map tell the two apart.
    setDragState(MapDragState::Canceling);
    setDragState(MapDragState::None);
}

MapPinAnnotationView::MapPinAnnotationView(std::shared_ptr<MapAnnotation> annotation,
                                           std::string reuseIdentifier)
    : MapAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    // Half the height of 40 is the 20 of the offset below, which puts the bottom edge on the
    // point; the tip is drawn just above that edge, at y 39.
    setBounds({0, 0, 28, 40});
    // The pin's tip stands on the point.
    setCenterOffset({0, -20});
}

void MapPinAnnotationView::drawRect(gfx::Context& context, const gfx::Rect&) {
    context.save();
    context.setShadow({0, 1.5}, 3, gfx::Color(0, 0, 0, 0.35));
    gfx::Path pin;
    pin.moveTo({14, 39});
    // From the tip up the left side to (2, 14), over the top in a half circle of radius 12 to (26,
    // 14), and down the mirrored curve.
    pin.curveTo({9, 30}, {2, 24}, {2, 14});
    pin.arc({14, 14}, 12, M_PI, 2 * M_PI, true);
    pin.curveTo({26, 24}, {19, 30}, {14, 39});
    pin.close();
    context.setFillColor(pinColor);
    context.fillPath(pin);
    // The shadow belongs to the body alone; the white dot is drawn without one.
    context.clearShadow();
    context.setFillColor(gfx::Color::white());
    context.fillEllipse({9, 9, 10, 10});
    context.restore();
}

void MapPinAnnotationView::touchesBegan(const TouchSet& touches, const Event& event) {
    // Selecting comes first because the base class starts a drag only on a selected view; a
    // draggable pin can thus be picked up with its first touch.
    setSelected(true);
    MapAnnotationView::touchesBegan(touches, event);
}

MapUserLocationView::MapUserLocationView(std::shared_ptr<MapAnnotation> annotation)
    : MapAnnotationView(std::move(annotation), "UserLocation") {
    setBounds({0, 0, 24, 24});
    setUserInteractionEnabled(false);
}

void MapUserLocationView::drawRect(gfx::Context& context, const gfx::Rect&) {
    // Three discs around (12, 12) with radii 12, 7 and 4.5, painted from the largest down so that
    // a ring of each earlier one stays visible.
    context.setFillColor(gfx::Color(0.0, 0.48, 1.0, 0.18));
    context.fillEllipse({0, 0, 24, 24});
    context.setFillColor(gfx::Color::white());
    context.fillEllipse({5, 5, 14, 14});
    context.setFillColor(gfx::Color(0.0, 0.48, 1.0, 1));
    context.fillEllipse({7.5, 7.5, 9, 9});
}

}  // namespace views
