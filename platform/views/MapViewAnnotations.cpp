// The map's annotations: added and removed in order, each shown by a view the delegate gives (or the map's
// own pin or blue dot), kept for reuse by identifier once removed, and placed on its coordinate; the user's
// location as one of them.
#include "views/MapView.h"

#include <algorithm>

#include "views/MapViewShared.h"

namespace views {

using mapview::onPixels;

// Runs before the caller has put the view in views_, so a delegate that asks viewForAnnotation for
// this annotation from inside the call gets null.
std::shared_ptr<MapAnnotationView> MapView::makeView(const std::shared_ptr<MapAnnotation>& annotation) {
    std::shared_ptr<MapAnnotationView> view;
    if (auto d = delegate.lock()) view = d->viewForAnnotation(*this, annotation);
    if (!view) {
        if (annotation->isUserLocation())
            view = std::make_shared<MapUserLocationView>(annotation);
        else
            view = std::make_shared<MapPinAnnotationView>(annotation, "Pin");
    }
    // A view from the reuse queue may still hold the annotation it last showed. placeView reads
    // the coordinate through the view, so the new one has to be set before placing.
    if (view->annotation() != annotation) view->setAnnotation(annotation);
    return view;
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    addAnnotations({annotation});
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& annotation : annotations) {
        // views_ is keyed by the object's address: the same object listed twice is added once,
        // while two objects at one coordinate each get a view. The shared pointer in annotations_
        // keeps that address valid as a key.
        if (!annotation || views_.count(annotation.get())) continue;
        annotations_.push_back(annotation);
        auto view = makeView(annotation);
        views_[annotation.get()] = view;
        addSubview(view);
        placeView(*view);
        if (auto* pin = dynamic_cast<MapPinAnnotationView*>(view.get()); pin && pin->animatesDrop) {
            // placeView has just set the resting centre, so the drop starts one map height above
            // it: an end of (100, 300) in a map 480 high starts at (100, -180).
            gfx::Point end = pin->center();
            pin->setCenter({end.x, end.y - bounds().height()});
            View::animate(0.4, 0, AnimationOptions{}, [pin, end] { pin->setCenter(end); });
        }
    }
    // Once for the whole batch, as each pass goes through all annotations again to find where
    // names fit.
    if (!annotations.empty()) replaceLabels();
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    removeAnnotations({annotation});
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& annotation : annotations) {
        if (!annotation) continue;
        auto found = views_.find(annotation.get());
        if (found == views_.end()) continue;
        // Holds the view past the erase, which drops the map's own reference to it.
        auto view = found->second;
        views_.erase(found);
        annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), annotation),
                           annotations_.end());
        view->removeFromSuperview();
        view->setTransform(gfx::AffineTransform());
        // At most 64 views wait per identifier. Views with an empty identifier, or past that
        // count, are not kept.
        auto& queue = reusable_[view->reuseIdentifier()];
        if (queue.size() < 64 && !view->reuseIdentifier().empty()) queue.push_back(view);
    }
    if (!annotations.empty()) replaceLabels();
}

std::shared_ptr<MapAnnotationView> MapView::viewForAnnotation(
    const std::shared_ptr<MapAnnotation>& annotation) const {
    auto found = annotation ? views_.find(annotation.get()) : views_.end();
    return found == views_.end() ? nullptr : found->second;
}

std::shared_ptr<MapAnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto found = reusable_.find(identifier);
    if (found == reusable_.end() || found->second.empty()) return nullptr;
    auto view = found->second.back();
    found->second.pop_back();
    view->prepareForReuse();
    return view;
}

void MapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    // With no location known yet only the flag is set; setUserLocation adds the annotation when
    // one arrives.
    if (shows && userLocation_->location)
        addAnnotation(userLocation_);
    else if (!shows)
        removeAnnotation(userLocation_);
}

void MapView::setUserLocation(std::optional<MapCoordinate> location) {
    userLocation_->location = location;
    if (!location)
        removeAnnotation(userLocation_);
    else if (showsUserLocation_ && !views_.count(userLocation_.get()))
        addAnnotation(userLocation_);
    else if (auto view = viewForAnnotation(userLocation_))
        placeView(*view);
}

// Snaps the view's top left corner, not its centre, to pixels, then adds the half size back. A
// view 25 wide centred on x = 100 has its left edge at 87.5, so a whole-numbered centre alone
// would not put its edges on whole points.
void MapView::placeView(MapAnnotationView& view) {
    if (!view.annotation()) return;
    gfx::Point p = convertCoordinate(view.annotation()->coordinate());
    gfx::Size half{view.bounds().width() / 2, view.bounds().height() / 2};
    gfx::Point origin =
        onPixels({p.x + view.centerOffset().x - half.width, p.y + view.centerOffset().y - half.height});
    view.setCenter({origin.x + half.width, origin.y + half.height});
}

void MapView::placeAnnotationViews() {
    // An annotation is listed in annotations_ before its view is made, so one without a view is
    // passed over.
    for (const auto& annotation : annotations_)
        if (auto found = views_.find(annotation.get()); found != views_.end()) placeView(*found->second);
}

void MapView::annotationDragged(MapAnnotationView& view, MapDragState newState, MapDragState oldState) {
    if (auto d = delegate.lock()) d->dragStateChanged(*this, view, newState, oldState);
}

}  // namespace views
