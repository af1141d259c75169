// The map's camera: the map made with its gestures (pan, pinch, double tap), the region and camera set at
// once or flown to, conversions between points and coordinates, and layout.
#include "views/MapView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/SharedSelf.h"
#include "views/Animation.h"
#include "views/DisplayLink.h"
#include "views/MapViewShared.h"
#include "views/PanGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"
#include "views/Transaction.h"

namespace views {

using mapview::kTileBytes;
using mapview::kTileSize;

namespace {

// In seconds. flyTo divides the time since the flight's start by this to get its progress, so a
// flight takes about 21 steps at 60 frames a second.
constexpr double kFlightDuration = 0.35;
// One frame of the display.
constexpr double kFlightStep = 1.0 / 60;

// Brings x into 0 up to but not including 1. fmod keeps the sign of its argument, hence the added
// 1: -0.25 stays -0.25 and becomes 0.75, while 1.0 becomes 0.
double wrapUnit(double x) {
    x = std::fmod(x, 1.0);
    return x < 0 ? x + 1 : x;
}

// Two parabolas that meet at t = 0.5, slow at both ends: 0.25 gives 0.125 and 0.75 gives 0.875.
// flyTo keeps t within 0 to 1.
double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

}  // namespace

namespace mapview {

// Rounds to the nearest device pixel: at scale 2, 10.3 points are 20.6 pixels, rounded to 21,
// which is 10.5 points. Without a usable scale (zero, negative or NaN) the point comes back
// unchanged.
gfx::Point onPixels(gfx::Point p) {
    double scale = Screen::main().scale();
    if (!(scale > 0)) return p;
    return {std::round(p.x * scale) / scale, std::round(p.y * scale) / scale};
}

}  // namespace mapview

MapView::MapView(const gfx::Rect& frame)
    : View(frame),
      userLocation_(std::make_shared<MapUserLocation>()),
      tiles_(std::make_unique<gfx::ImageCache>(kTileBytes, "map tiles")),
      tileSource_(defaultTileSource()) {
    setClipsToBounds(true);
    // Below every annotation view, whatever order the views are added in. The water shows where no tile
    // is (beyond the poles, before the first layout); the tiles hold their own.
    for (auto* plane : {&tilePlane_, &labelPlane_}) {
        *plane = Layer::create();
        (*plane)->setAnchorPoint({0, 0});
        (*plane)->setZPosition(-1e9);
        (*plane)->setBounds({{0, 0}, frame.size});
        // Both planes share one z position, so their order among the sublayers decides: the names
        // at 1 lie over the tiles at 0.
        layer()->insertSublayer(*plane, plane == &tilePlane_ ? 0 : 1);
    }
    tilePlane_->setBackgroundColor(mapColor(MapData::palette.water));
}

// The flight's callback holds the map only weakly, so a map can go away in mid-flight; its display
// links are stopped here.
MapView::~MapView() {
    if (flightLink_) flightLink_->invalidate();
    if (labelLink_) labelLink_->invalidate();
}

// The way to make a working map: setup needs shared and weak pointers to the map, which do not
// exist yet while the constructor runs. A map built by the constructor alone has no gestures.
std::shared_ptr<MapView> MapView::create(const gfx::Rect& frame) {
    auto map = std::make_shared<MapView>(frame);
    map->setup();
    return map;
}

void MapView::setup() {
    auto weak = base::weakSelf(this);
    auto self = base::strongSelf(this);
    // The map owns its recognizers, so their handlers capture it weakly; a strong capture would be
    // a cycle that keeps the map alive for good.
    pan_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        auto map = weak.lock();
        if (!map) return;
        auto& pan = static_cast<PanGestureRecognizer&>(g);
        switch (pan.state()) {
            case GestureState::Began:
                map->panStartCentre_ = map->centre_;
                map->willMove(false);
                break;
            case GestureState::Changed: {
                gfx::Point t = pan.translationInView(map.get());
                // Counted from the centre at the start of the drag and the whole translation, not
                // step by step, so rounding and clamping do not add up. In a world 512 points
                // wide, a drag of 128 to the right moves the centre 0.25 to the west.
                map->setCamera({map->panStartCentre_.x - t.x / map->worldWidth_,
                                map->panStartCentre_.y - t.y / map->worldWidth_},
                               map->worldWidth_);
                break;
            }
            case GestureState::Ended:
            case GestureState::Cancelled:
                map->regionChanged(false);
                break;
            default:
                break;
        }
    });
    pan_->maximumNumberOfTouches = 1;
    pan_->delegate = self;
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<PinchGestureRecognizer>([weak](GestureRecognizer& g) {
        auto map = weak.lock();
        if (!map) return;
        auto& pinch = static_cast<PinchGestureRecognizer&>(g);
        gfx::Point anchor = pinch.locationInView(map.get());
        switch (pinch.state()) {
            case GestureState::Began:
                map->pinchStartWidth_ = map->worldWidth_;
                // The place on the unit plane under the fingers. Each later step solves
                // unitForPoint for the centre that puts this place under the fingers again, so
                // moving both fingers also pans the map.
                map->pinchAnchorUnit_ = map->unitForPoint(anchor);
                map->willMove(false);
                [[fallthrough]];
            case GestureState::Changed: {
                // Clamped before the centre is worked out from it. If only setCamera clamped it,
                // the centre would belong to another width and the map would slide under the
                // fingers at the zoom limits.
                double width = std::clamp(map->pinchStartWidth_ * pinch.scale(), map->minimumWorldWidth(),
                                          maximumWorldWidth);
                gfx::Point mid{map->bounds().width() / 2, map->bounds().height() / 2};
                map->setCamera({map->pinchAnchorUnit_.x - (anchor.x - mid.x) / width,
                                map->pinchAnchorUnit_.y - (anchor.y - mid.y) / width},
                               width);
                break;
            }
            case GestureState::Ended:
            case GestureState::Cancelled:
                // A cancelled gesture ends like a finished one, so that the regionWillChange sent
                // at its start is followed by a regionDidChange.
                map->regionChanged(false);
                break;
            default:
                break;
        }
    });
    pinch_->delegate = self;
    addGestureRecognizer(pinch_);
    doubleTap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        auto map = weak.lock();
        if (map && g.state() == GestureState::Recognized) map->zoomBy(2, g.locationInView(map.get()), true);
    });
    doubleTap_->numberOfTapsRequired = 2;
    doubleTap_->setCancelsTouchesInView(false);
    doubleTap_->delegate = self;
    addGestureRecognizer(doubleTap_);
}

bool MapView::shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) {
    auto view = other.view();
    return view && view->isDescendantOf(this);
}

// Only the pan is ever refused: pinches and double taps that start on a draggable pin still reach
// the map. The walk goes up from the touched view and stops at the map itself.
bool MapView::shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
    if (&recognizer != pan_.get()) return true;
    // A finger on a draggable pin moves the pin, not the map.
    for (auto v = touch.view.lock(); v && v.get() != this; v = v->superview())
        if (auto* pin = dynamic_cast<MapAnnotationView*>(v.get()); pin && pin->isDraggable()) return false;
    return true;
}

double MapView::minimumWorldWidth() const {
    // The whole world across, and at least most of the height, so that little of the view is beyond the
    // poles.
    return std::max({kTileSize, bounds().width(), bounds().height() * 0.8});
}

void MapView::setCamera(gfx::Point centreUnit, double worldWidth) {
    // Every change of the camera passes through here. The width is settled first because the
    // limits of the centre depend on it, and the annotations and layers come last because they are
    // placed from both. The delegate is not told here: callers that report a move put this between
    // willMove and regionChanged.
    worldWidth_ = std::clamp(worldWidth, minimumWorldWidth(), maximumWorldWidth);
    double halfHeight = bounds().height() / 2 / worldWidth_;
    centreUnit.x = wrapUnit(centreUnit.x);
    // Keeps the view's edges within the world: 600 points high in a world of 1000, the half height
    // is 0.3 and y stays in 0.3 to 0.7. A view as tall as the world or taller is centred, which
    // also keeps the lower limit given to std::clamp from exceeding the upper one.
    centreUnit.y = halfHeight >= 0.5 ? 0.5 : std::clamp(centreUnit.y, halfHeight, 1 - halfHeight);
    centre_ = centreUnit;
    placeAnnotationViews();
    updateMapLayers();
}

// The inverse of pointForUnit, but x is not wrapped: near the antimeridian it can be below 0 or
// above 1, and callers wrap it where that matters.
gfx::Point MapView::unitForPoint(gfx::Point point) const {
    return {centre_.x + (point.x - bounds().width() / 2) / worldWidth_,
            centre_.y + (point.y - bounds().height() / 2) / worldWidth_};
}

gfx::Point MapView::pointForUnit(gfx::Point unit) const {
    // The copy of the world nearest the centre.
    double dx = unit.x - centre_.x;
    // Leaves dx within half a world either way: with the centre at 0.95, a place at 0.05 has dx
    // -0.9, which becomes 0.1, just to the right of the centre.
    dx -= std::round(dx);
    return {bounds().width() / 2 + dx * worldWidth_,
            bounds().height() / 2 + (unit.y - centre_.y) * worldWidth_};
}

gfx::Point MapView::convertCoordinate(MapCoordinate coordinate, const View* toView) const {
    gfx::Point point = pointForUnit(mercator::project(coordinate));
    return toView ? convertPointTo(point, toView) : point;
}

MapCoordinate MapView::convertPoint(gfx::Point point, const View* fromView) const {
    if (fromView) point = convertPointFrom(point, fromView);
    gfx::Point unit = unitForPoint(point);
    unit.x = wrapUnit(unit.x + 0.5) - 0.5;  // keep longitudes in -180...180
    unit.y = std::clamp(unit.y, 0.0, 1.0);
    auto c = mercator::unproject({unit.x, unit.y});
    // The wrapping above leaves x in -0.5 to 0.5, so the eastern half comes out a turn too low: x
    // 0.75 became -0.25, which is -270 degrees and is brought back to 90. A longitude of exactly
    // 180 is given as -180.
    if (c.longitude < -180) c.longitude += 360;
    if (c.longitude >= 180) c.longitude -= 360;
    return c;
}

MapRegion MapView::region() const {
    double width = bounds().width(), height = bounds().height();
    if (width <= 0 || height <= 0 || !placed_) return {mercator::unproject(centre_), {0, 0}};
    // The latitudes of the upper and lower edges are unprojected one by one, since Mercator
    // stretches them unevenly; longitude is linear, so 400 points of a world 1600 wide are 90
    // degrees.
    auto top = mercator::unproject({centre_.x, centre_.y - height / 2 / worldWidth_});
    auto bottom = mercator::unproject({centre_.x, centre_.y + height / 2 / worldWidth_});
    return {mercator::unproject(centre_), {top.latitude - bottom.latitude, width / worldWidth_ * 360}};
}

std::optional<MapView::Camera> MapView::camera() const {
    if (!placed_ || bounds().width() <= 0 || bounds().height() <= 0) return std::nullopt;
    return Camera{centre_, worldWidth_};
}

void MapView::setCamera(const Camera& camera) {
    // Written as a negation so that a NaN width is refused too. An infinite width passes and is
    // clamped to the maximum.
    if (!(camera.worldWidth > 0) || !std::isfinite(camera.centreUnit.x) ||
        !std::isfinite(camera.centreUnit.y))
        return;
    if (bounds().width() <= 0 || bounds().height() <= 0) {
        // The last request wins: setting one of the pending region and pending camera clears the
        // other, so layoutSubviews finds at most one.
        pendingRegion_.reset();
        pendingCamera_ = camera;
        return;
    }
    willMove(false);
    setCamera(camera.centreUnit, camera.worldWidth);
    // Set before regionChanged, so that a delegate asking for camera() or region() in its callback
    // gets the real values.
    placed_ = true;
    regionChanged(false);
}

MapCoordinate MapView::centerCoordinate() const {
    return mercator::unproject(centre_);
}

// Finds the world width at which each span just fills the view and takes the smaller, which shows
// both in full: 90 degrees across 360 points ask for 1440. A zero span sets no limit and gives the
// maximum width. The result is not yet clamped; setCamera does that.
std::pair<gfx::Point, double> MapView::cameraForRegion(const MapRegion& r) const {
    gfx::Point centre = mercator::project(r.center);
    double width = bounds().width(), height = bounds().height();
    double byLongitude = r.span.longitudeDelta > 0 ? width * 360 / r.span.longitudeDelta : maximumWorldWidth;
    double north = mercator::project({r.center.latitude + r.span.latitudeDelta / 2, r.center.longitude}).y;
    double south = mercator::project({r.center.latitude - r.span.latitudeDelta / 2, r.center.longitude}).y;
    double byLatitude = south - north > 0 ? height / (south - north) : maximumWorldWidth;
    return {centre, std::min(byLongitude, byLatitude)};
}

void MapView::setRegion(const MapRegion& r, bool animated) {
    if (!r.center.isValid() || !(r.span.latitudeDelta >= 0) || !(r.span.longitudeDelta >= 0)) return;
    if (bounds().width() <= 0 || bounds().height() <= 0) {
        pendingCamera_.reset();
        pendingRegion_ = r;
        return;
    }
    auto [centre, width] = cameraForRegion(r);
    // A map not yet placed has no position to fly from, so its first region is shown at once even
    // when animation is asked for.
    if (animated && placed_) {
        animateCamera(centre, width);
        return;
    }
    willMove(false);
    setCamera(centre, width);
    placed_ = true;
    regionChanged(false);
}

void MapView::setCenterCoordinate(MapCoordinate centre, bool animated) {
    if (!placed_ || bounds().width() <= 0 || bounds().height() <= 0) {
        // Before placement only a region can be kept, so the spans of a region already waiting are
        // carried over and just its centre changes. setRegion checks the coordinate.
        setRegion({centre, pendingRegion_ ? pendingRegion_->span : MapSpan{}}, animated);
        return;
    }
    if (!centre.isValid()) return;
    // The zoom stays: the spans in degrees change with the latitude.
    if (animated) {
        animateCamera(mercator::project(centre), worldWidth_);
        return;
    }
    willMove(false);
    setCamera(mercator::project(centre), worldWidth_);
    regionChanged(false);
}

void MapView::zoomBy(double factor, gfx::Point anchor, bool animated) {
    double width = std::clamp(worldWidth_ * factor, minimumWorldWidth(), maximumWorldWidth);
    gfx::Point unit = unitForPoint(anchor);
    gfx::Point mid{bounds().width() / 2, bounds().height() / 2};
    // The centre that leaves the anchor's place under the anchor. In a view 400 wide centred on
    // 0.5, zooming from 1000 to 2000 at x 300: the place is 0.6, and the new centre is 0.6 - 100 /
    // 2000 = 0.55.
    gfx::Point centre{unit.x - (anchor.x - mid.x) / width, unit.y - (anchor.y - mid.y) / width};
    if (animated) {
        animateCamera(centre, width);
    } else {
        willMove(false);
        setCamera(centre, width);
        regionChanged(false);
    }
}

void MapView::animateCamera(gfx::Point centreUnit, double worldWidth) {
    willMove(true);
    // Fly the short way round. The flight counts from a frame ago and takes its first step now, so that the
    // frame of the gesture or call that asks for it already shows it moving.
    double dx = centreUnit.x - centre_.x;
    dx -= std::round(dx);
    double now = currentMediaTime();
    // Starts from where the map stands now, so a flight asked for during another takes over
    // without a jump. The target's x may lie outside 0 to 1; setCamera wraps it at each step.
    flight_ = Flight{centre_, {centre_.x + dx, centreUnit.y}, worldWidth_, worldWidth, now - kFlightStep};
    if (flightLink_) flightLink_->invalidate();
    auto weak = base::weakSelf(this);
    flightLink_ = DisplayLink::create([weak](DisplayLink& link) {
        auto map = weak.lock();
        if (!map || !map->flight_) {
            link.invalidate();
            return;
        }
        map->flyTo(link.timestamp());
    });
    flightLink_->start();
    flyTo(now);
}

void MapView::flyTo(double time) {
    if (!flight_) return;
    const Flight f = *flight_;
    double t = std::clamp((time - f.start) / kFlightDuration, 0.0, 1.0);
    double e = easeInOut(t);
    // The width is interpolated by its logarithm, so that equal steps zoom by equal factors:
    // halfway from 512 to 2048 is 1024, not 1280.
    double width = std::exp(std::log(f.fromWidth) + (std::log(f.toWidth) - std::log(f.fromWidth)) * e);
    setCamera({f.fromCentre.x + (f.toCentre.x - f.fromCentre.x) * e,
               f.fromCentre.y + (f.toCentre.y - f.fromCentre.y) * e},
              width);
    if (t < 1) return;
    // The flight is cleared before the delegate hears of its end, so a new flight started from
    // that callback is not wiped out here.
    flight_.reset();
    if (flightLink_) flightLink_->invalidate();
    regionChanged(true);
}

void MapView::willMove(bool animated) {
    // A gesture or an immediate change takes the camera from a running flight, whose next step
    // would otherwise move the map back. An animated move leaves it alone, because animateCamera
    // replaces the flight itself.
    if (flight_ && !animated) {
        flight_.reset();
        if (flightLink_) flightLink_->invalidate();
    }
    moving_ = true;
    if (auto d = delegate.lock()) d->regionWillChange(*this, animated);
}

void MapView::regionChanged(bool animated) {
    // Cleared first, so that the layers are updated for a map at rest and isMoving() is already
    // false in the delegate's callback.
    moving_ = false;
    updateMapLayers();  // the tiles as they stand at rest
    if (auto d = delegate.lock()) d->regionDidChange(*this, animated);
}

void MapView::layoutSubviews() {
    View::layoutSubviews();
    if (bounds().width() <= 0 || bounds().height() <= 0) return;
    Transaction::begin();
    // The planes take their new size at once, without an implicit animation lagging behind the
    // view.
    Transaction::setDisableActions(true);
    for (auto& plane : {tilePlane_, labelPlane_}) plane->setBounds({{0, 0}, bounds().size});
    Transaction::commit();
    if (pendingRegion_) {
        auto r = *pendingRegion_;
        // Cleared before it is applied. The view has a size by now, so setRegion shows the region
        // rather than keeping it again.
        pendingRegion_.reset();
        setRegion(r, false);
        return;
    }
    if (pendingCamera_) {
        auto camera = *pendingCamera_;
        pendingCamera_.reset();
        setCamera(camera);
        return;
    }
    if (!placed_) {
        // The initial placement: the whole world.
        placed_ = true;
        setCamera({0.5, 0.5}, minimumWorldWidth());
        regionChanged(false);
        return;
    }
    // A later layout keeps centre and zoom but fits them to the new bounds' limits, without
    // telling the delegate.
    setCamera(centre_, worldWidth_);
}

}  // namespace views
