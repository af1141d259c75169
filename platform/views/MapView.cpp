#include "views/MapView.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/DispatchQueue.h"
#include "base/Shutdown.h"
#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/Animation.h"
#include "views/DisplayLink.h"
#include "views/PanGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"
#include "views/Transaction.h"
#include "views/Window.h"

namespace views {

namespace {

constexpr double kTileSize = 256;
// Layers of tiles kept, shown or not.
constexpr std::size_t kTileLimit = 96;
// The drawn tiles' pixels kept: 96 tiles at scale 2.
constexpr std::size_t kTileBytes = std::size_t(96) << 20;
// Tiles drawn at once on the workers.
constexpr std::size_t kTileWorkers = 2;
constexpr double kFlightDuration = 0.35;
// One frame of the display.
constexpr double kFlightStep = 1.0 / 60;

double wrapUnit(double x) {
    x = std::fmod(x, 1.0);
    return x < 0 ? x + 1 : x;
}

// Paints a tile's pixels into `rect`, its edge pixels padded outwards so that neighbours meet without a seam.
void paintTile(cairo_t* cr, const gfx::Image& image, const gfx::Rect& rect) {
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_translate(cr, rect.x(), rect.y());
    cairo_scale(cr, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // One tile pixel to one device pixel: a plain copy.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    bool exact = std::abs(m.xx - 1) < 1e-3 && std::abs(m.yy - 1) < 1e-3 && m.xy == 0 && m.yx == 0;
    cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Threads of their own, at a low priority, draw the tiles, so that on a busy processor the frames come first.
// With deterministic queues (tests) the drawing goes to the global queue, pumped as the rest.
class TileThreads {
public:
    static TileThreads& shared() {
        static auto* threads = new TileThreads;  // outlives every map; stopped at the process's end
        return *threads;
    }

    void post(std::function<void()> job) {
        if (base::DispatchQueue::isDeterministic()) {
            base::DispatchQueue::global()->async(std::move(job));
            return;
        }
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        jobs_.push_back(std::move(job));
        if (threads_.empty()) {
            for (std::size_t i = 0; i < kTileWorkers; ++i) threads_.emplace_back([this] { run(); });
            base::Shutdown::addStep([this] { stop(); });
        }
        ready_.notify_one();
    }

private:
    void run() {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        ::pthread_setname_np(::pthread_self(), "map tiles");
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
            if (stopped_) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    // The process ends: the tiles being drawn are finished, the others dropped.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            jobs_.clear();
        }
        ready_.notify_all();
        for (auto& thread : threads_)
            if (thread.joinable()) thread.join();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
};

// The point nearest `p` on the screen's pixels. Names and markers stand there, so that the bitmaps they are
// shown from match the pixels wherever the map moves them and are not drawn again for each new fraction.
gfx::Point onPixels(gfx::Point p) {
    double scale = Screen::main().scale();
    if (!(scale > 0)) return p;
    return {std::round(p.x * scale) / scale, std::round(p.y * scale) / scale};
}

double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

}  // namespace

// ---- the map's layers ----

// A tile of the map, shown from a picture as its contents with no bitmap of its own: the drawn tile (256
// points at the screen's scale) stretched to the layer, until a copy of it at the layer's own pixels has been
// made on the tile threads; then that copy, shown as it is. The server's picture, once it has come, lies over
// it in a sublayer.
class MapView::TileLayer : public Layer {
public:
    unsigned long use = 0;
    std::shared_ptr<gfx::Image> drawn, sized;
    std::pair<int, int> sizing;  // the pixels of the copy of `drawn` being made (none: 0 x 0)
    bool showsContentsUnstored() const override { return true; }
    void setRaster(std::shared_ptr<gfx::Image> image) {
        if (rasterLayer_ ? image == rasterLayer_->picture : !image) return;
        if (!rasterLayer_) {
            rasterLayer_ = std::make_shared<RasterLayer>();
            rasterLayer_->setAnchorPoint({0, 0});
            addSublayer(rasterLayer_);
        }
        rasterLayer_->picture = std::move(image);
        rasterLayer_->setNeedsDisplay();
        fitRaster();
    }
    void fitRaster() {
        if (rasterLayer_) rasterLayer_->setBounds({{0, 0}, bounds().size});
    }

private:
    class RasterLayer : public Layer {
    public:
        std::shared_ptr<gfx::Image> picture;
        bool drawsContent() const override { return picture != nullptr; }
        void drawInContext(gfx::Context& context) override {
            if (picture) paintTile(context.cairo(), *picture, {0, 0, bounds().width(), bounds().height()});
        }
    };
    std::shared_ptr<RasterLayer> rasterLayer_;
};

// A name on the map in a white rim, and for a city its dot, drawn once and moved with the map.
class MapView::LabelLayer : public Layer {
public:
    LabelText text;
    gfx::Point textOrigin;          // in the layer
    std::optional<gfx::Point> dot;  // the city's point, in the layer
    gfx::Point unit;                // where on the map it stands (unit plane)
    gfx::Point anchor;              // that point, in the layer
    unsigned long use = 0;
    bool drawsContent() const override { return true; }
    void drawInContext(gfx::Context& context) override {
        if (dot) {
            context.setFillColor(gfx::Color::white());
            context.fillEllipse({dot->x - 3.5, dot->y - 3.5, 7, 7});
            context.setFillColor(mapColor(MapData::palette.cityDot));
            context.fillEllipse({dot->x - 2.5, dot->y - 2.5, 5, 5});
        }
        // The rim: the name's shape, set once, laid down in white a point off in eight directions (cheaper
        // than a blur, and than setting the text eight times), then the name over it.
        cairo_t* cr = context.cairo();
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        text.text->draw(context, textOrigin);
        cairo_pattern_t* shape = cairo_pop_group(cr);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (double dx : {-1.0, 0.0, 1.0})
            for (double dy : {-1.0, 0.0, 1.0}) {
                if (dx == 0 && dy == 0) continue;
                cairo_translate(cr, dx, dy);
                cairo_mask(cr, shape);
                cairo_translate(cr, -dx, -dy);
            }
        cairo_restore(cr);
        cairo_pattern_destroy(shape);
        text.text->draw(context, textOrigin);
    }
};

// ---- annotation views ----

MapAnnotationView::MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : View(gfx::Rect{0, 0, 30, 30}),
      annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(std::nullopt);
}

void MapAnnotationView::setCenterOffset(gfx::Point offset) {
    centerOffset_ = offset;
    if (auto* map = mapView()) map->placeView(*this);
}

MapView* MapAnnotationView::mapView() const {
    for (auto v = superview(); v; v = v->superview())
        if (auto* map = dynamic_cast<MapView*>(v.get())) return map;
    return nullptr;
}

void MapAnnotationView::setDragState(MapDragState state) {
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
    grabOffset_ = {anchor.x - finger.x, anchor.y - finger.y};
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
    setDragState(MapDragState::Canceling);
    setDragState(MapDragState::None);
}

MapPinAnnotationView::MapPinAnnotationView(std::shared_ptr<MapAnnotation> annotation,
                                           std::string reuseIdentifier)
    : MapAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setBounds({0, 0, 28, 40});
    // The pin's tip stands on the point.
    setCenterOffset({0, -20});
}

void MapPinAnnotationView::drawRect(gfx::Context& context, const gfx::Rect&) {
    context.save();
    context.setShadow({0, 1.5}, 3, gfx::Color(0, 0, 0, 0.35));
    gfx::Path pin;
    pin.moveTo({14, 39});
    pin.curveTo({9, 30}, {2, 24}, {2, 14});
    pin.arc({14, 14}, 12, M_PI, 2 * M_PI, true);
    pin.curveTo({26, 24}, {19, 30}, {14, 39});
    pin.close();
    context.setFillColor(pinColor);
    context.fillPath(pin);
    context.clearShadow();
    context.setFillColor(gfx::Color::white());
    context.fillEllipse({9, 9, 10, 10});
    context.restore();
}

void MapPinAnnotationView::touchesBegan(const TouchSet& touches, const Event& event) {
    setSelected(true);
    MapAnnotationView::touchesBegan(touches, event);
}

MapUserLocationView::MapUserLocationView(std::shared_ptr<MapAnnotation> annotation)
    : MapAnnotationView(std::move(annotation), "UserLocation") {
    setBounds({0, 0, 24, 24});
    setUserInteractionEnabled(false);
}

void MapUserLocationView::drawRect(gfx::Context& context, const gfx::Rect&) {
    context.setFillColor(gfx::Color(0.0, 0.48, 1.0, 0.18));
    context.fillEllipse({0, 0, 24, 24});
    context.setFillColor(gfx::Color::white());
    context.fillEllipse({5, 5, 14, 14});
    context.setFillColor(gfx::Color(0.0, 0.48, 1.0, 1));
    context.fillEllipse({7.5, 7.5, 9, 9});
}

// ---- the map ----

namespace {
std::shared_ptr<MapTileSource>& defaultSource() {
    static std::shared_ptr<MapTileSource> source;
    return source;
}
}  // namespace

void MapView::setDefaultTileSource(std::shared_ptr<MapTileSource> source) {
    defaultSource() = std::move(source);
}
std::shared_ptr<MapTileSource> MapView::defaultTileSource() {
    return defaultSource();
}

void MapView::setTileSource(std::shared_ptr<MapTileSource> source) {
    tileSource_ = std::move(source);
    rasterWaiting_.clear();
    for (auto& [key, layer] : tileLayers_) layer->setRaster(nullptr);
    updateMapLayers();
}

MapView::MapView(const gfx::Rect& frame)
    : View(frame),
      userLocation_(std::make_shared<MapUserLocation>()),
      tiles_(std::make_unique<gfx::ImageCache>(kTileBytes, "map tiles")),
      tileSource_(defaultSource()) {
    setClipsToBounds(true);
    // Below every annotation view, whatever order the views are added in. The water shows where no tile
    // is (beyond the poles, before the first layout); the tiles hold their own.
    for (auto* plane : {&tilePlane_, &labelPlane_}) {
        *plane = Layer::create();
        (*plane)->setAnchorPoint({0, 0});
        (*plane)->setZPosition(-1e9);
        (*plane)->setBounds({{0, 0}, frame.size});
        layer()->insertSublayer(*plane, plane == &tilePlane_ ? 0 : 1);
    }
    tilePlane_->setBackgroundColor(mapColor(MapData::palette.water));
}

MapView::~MapView() {
    if (flightLink_) flightLink_->invalidate();
    if (labelLink_) labelLink_->invalidate();
}

std::shared_ptr<MapView> MapView::create(const gfx::Rect& frame) {
    auto map = std::make_shared<MapView>(frame);
    map->setup();
    return map;
}

void MapView::setup() {
    std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
    auto self = std::static_pointer_cast<GestureRecognizerDelegate>(
        std::static_pointer_cast<MapView>(shared_from_this()));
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
                map->pinchAnchorUnit_ = map->unitForPoint(anchor);
                map->willMove(false);
                [[fallthrough]];
            case GestureState::Changed: {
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
    worldWidth_ = std::clamp(worldWidth, minimumWorldWidth(), maximumWorldWidth);
    double halfHeight = bounds().height() / 2 / worldWidth_;
    centreUnit.x = wrapUnit(centreUnit.x);
    centreUnit.y = halfHeight >= 0.5 ? 0.5 : std::clamp(centreUnit.y, halfHeight, 1 - halfHeight);
    centre_ = centreUnit;
    placeAnnotationViews();
    updateMapLayers();
}

gfx::Point MapView::unitForPoint(gfx::Point point) const {
    return {centre_.x + (point.x - bounds().width() / 2) / worldWidth_,
            centre_.y + (point.y - bounds().height() / 2) / worldWidth_};
}

gfx::Point MapView::pointForUnit(gfx::Point unit) const {
    // The copy of the world nearest the centre.
    double dx = unit.x - centre_.x;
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
    if (c.longitude < -180) c.longitude += 360;
    if (c.longitude >= 180) c.longitude -= 360;
    return c;
}

MapRegion MapView::region() const {
    double width = bounds().width(), height = bounds().height();
    if (width <= 0 || height <= 0 || !placed_) return {mercator::unproject(centre_), {0, 0}};
    auto top = mercator::unproject({centre_.x, centre_.y - height / 2 / worldWidth_});
    auto bottom = mercator::unproject({centre_.x, centre_.y + height / 2 / worldWidth_});
    return {mercator::unproject(centre_), {top.latitude - bottom.latitude, width / worldWidth_ * 360}};
}

std::optional<MapView::Camera> MapView::camera() const {
    if (!placed_ || bounds().width() <= 0 || bounds().height() <= 0) return std::nullopt;
    return Camera{centre_, worldWidth_};
}

void MapView::setCamera(const Camera& camera) {
    if (!(camera.worldWidth > 0) || !std::isfinite(camera.centreUnit.x) ||
        !std::isfinite(camera.centreUnit.y))
        return;
    if (bounds().width() <= 0 || bounds().height() <= 0) {
        pendingRegion_.reset();
        pendingCamera_ = camera;
        return;
    }
    willMove(false);
    setCamera(camera.centreUnit, camera.worldWidth);
    placed_ = true;
    regionChanged(false);
}

MapCoordinate MapView::centerCoordinate() const {
    return mercator::unproject(centre_);
}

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
    flight_ = Flight{centre_, {centre_.x + dx, centreUnit.y}, worldWidth_, worldWidth, now - kFlightStep};
    if (flightLink_) flightLink_->invalidate();
    std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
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
    double width = std::exp(std::log(f.fromWidth) + (std::log(f.toWidth) - std::log(f.fromWidth)) * e);
    setCamera({f.fromCentre.x + (f.toCentre.x - f.fromCentre.x) * e,
               f.fromCentre.y + (f.toCentre.y - f.fromCentre.y) * e},
              width);
    if (t < 1) return;
    flight_.reset();
    if (flightLink_) flightLink_->invalidate();
    regionChanged(true);
}

void MapView::willMove(bool animated) {
    if (flight_ && !animated) {
        flight_.reset();
        if (flightLink_) flightLink_->invalidate();
    }
    moving_ = true;
    if (auto d = delegate.lock()) d->regionWillChange(*this, animated);
}

void MapView::regionChanged(bool animated) {
    moving_ = false;
    updateMapLayers();  // the tiles as they stand at rest
    if (auto d = delegate.lock()) d->regionDidChange(*this, animated);
}

void MapView::layoutSubviews() {
    View::layoutSubviews();
    if (bounds().width() <= 0 || bounds().height() <= 0) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    for (auto& plane : {tilePlane_, labelPlane_}) plane->setBounds({{0, 0}, bounds().size});
    Transaction::commit();
    if (pendingRegion_) {
        auto r = *pendingRegion_;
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
    setCamera(centre_, worldWidth_);
}

// ---- annotations ----

std::shared_ptr<MapAnnotationView> MapView::makeView(const std::shared_ptr<MapAnnotation>& annotation) {
    std::shared_ptr<MapAnnotationView> view;
    if (auto d = delegate.lock()) view = d->viewForAnnotation(*this, annotation);
    if (!view) {
        if (annotation->isUserLocation())
            view = std::make_shared<MapUserLocationView>(annotation);
        else
            view = std::make_shared<MapPinAnnotationView>(annotation, "Pin");
    }
    if (view->annotation() != annotation) view->setAnnotation(annotation);
    return view;
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    addAnnotations({annotation});
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& annotation : annotations) {
        if (!annotation || views_.count(annotation.get())) continue;
        annotations_.push_back(annotation);
        auto view = makeView(annotation);
        views_[annotation.get()] = view;
        addSubview(view);
        placeView(*view);
        if (auto* pin = dynamic_cast<MapPinAnnotationView*>(view.get()); pin && pin->animatesDrop) {
            gfx::Point end = pin->center();
            pin->setCenter({end.x, end.y - bounds().height()});
            View::animate(0.4, 0, AnimationOptions{}, [pin, end] { pin->setCenter(end); });
        }
    }
    if (!annotations.empty()) replaceLabels();
}

std::vector<gfx::Rect> MapView::shownLabelFrames() const {
    std::vector<gfx::Rect> frames;
    for (const auto* layer : shownLabels_) frames.push_back({layer->position(), layer->bounds().size});
    return frames;
}

void MapView::replaceLabels() {
    if (!tilePlane_ || bounds().isEmpty()) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    placeLabels(labelsPlaced_);
    Transaction::commit();
}

void MapView::labelFrame() {
    bool made = labelBudget_ < LabelsPerFrame;
    labelBudget_ = LabelsPerFrame;
    // While the map zooms its names move with it as they were; the names owed come with its placement at
    // rest.
    if (labelsOwed_ > 0 && (!moving_ || worldWidth_ == labelsWidth_)) {
        replaceLabels();
        return;
    }
    if (labelsOwed_ == 0 && !made && labelLink_) labelLink_->setPaused(true);
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    removeAnnotations({annotation});
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& annotation : annotations) {
        if (!annotation) continue;
        auto found = views_.find(annotation.get());
        if (found == views_.end()) continue;
        auto view = found->second;
        views_.erase(found);
        annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), annotation),
                           annotations_.end());
        view->removeFromSuperview();
        view->setTransform(gfx::AffineTransform());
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

void MapView::placeView(MapAnnotationView& view) {
    if (!view.annotation()) return;
    gfx::Point p = convertCoordinate(view.annotation()->coordinate());
    gfx::Size half{view.bounds().width() / 2, view.bounds().height() / 2};
    gfx::Point origin =
        onPixels({p.x + view.centerOffset().x - half.width, p.y + view.centerOffset().y - half.height});
    view.setCenter({origin.x + half.width, origin.y + half.height});
}

void MapView::placeAnnotationViews() {
    for (const auto& annotation : annotations_)
        if (auto found = views_.find(annotation.get()); found != views_.end()) placeView(*found->second);
}

void MapView::annotationDragged(MapAnnotationView& view, MapDragState newState, MapDragState oldState) {
    if (auto d = delegate.lock()) d->dragStateChanged(*this, view, newState, oldState);
}

// ---- drawing ----

void MapView::setShowsLabels(bool shows) {
    if (shows == showsLabels_) return;
    showsLabels_ = shows;
    updateMapLayers();
}

namespace {
// The drawn picture of a tile (zoom, x from the west, y from the north), `scale` pixels a point. Reads
// nothing but the map data, so that it runs on any thread.
std::shared_ptr<gfx::Image> drawnTile(int zoom, long x, long y, double scale) {
    double count = std::ldexp(1.0, zoom);
    gfx::BitmapContext bitmap({kTileSize, kTileSize}, scale, true);
    if (!bitmap.isValid()) return nullptr;
    MapData::shared().drawTile(bitmap, {x / count, y / count, 1 / count, 1 / count}, {kTileSize, kTileSize},
                               kTileSize * count);
    return bitmap.makeImage();
}

std::string tileName(int zoom, long x, long y) {
    return std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y);
}
}  // namespace

std::shared_ptr<gfx::Image> MapView::cachedTile(int zoom, long x, long y) {
    return tiles_->find(tileName(zoom, x, y));
}

void MapView::keepTile(const TileKey& key, std::shared_ptr<gfx::Image> image) {
    // The least recently shown go first; layers showing one keep their picture.
    tiles_->put(tileName(std::get<0>(key), std::get<1>(key), std::get<2>(key)), std::move(image));
}

void MapView::drawWantedTiles() {
    std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
    while (tilesDrawing_.size() < kTileWorkers && !tilesWanted_.empty()) {
        TileKey key = tilesWanted_.front();
        tilesWanted_.pop_front();
        if (cachedTile(std::get<0>(key), std::get<1>(key), std::get<2>(key)) ||
            !tilesDrawing_.insert(key).second)
            continue;
        double scale = tileScale_;
        TileThreads::shared().post([weak, key, scale] {
            auto image = drawnTile(std::get<0>(key), std::get<1>(key), std::get<2>(key), scale);
            base::DispatchQueue::main()->async([weak, key, scale, image = std::move(image)]() mutable {
                if (auto map = weak.lock()) map->tileDrawn(key, scale, std::move(image));
            });
        });
    }
}

void MapView::fitTile(TileLayer& layer, const std::shared_ptr<gfx::Image>& drawn, int pixelWidth,
                      int pixelHeight, bool sized) {
    if (drawn != layer.drawn) {
        layer.drawn = drawn;
        layer.sized.reset();
        layer.sizing = {};
    }
    auto fits = [&](const std::shared_ptr<gfx::Image>& image) {
        return image && image->pixelWidth() == pixelWidth && image->pixelHeight() == pixelHeight;
    };
    if (!fits(layer.sized)) layer.sized = fits(drawn) ? drawn : nullptr;
    const auto& shown = layer.sized ? layer.sized : drawn;
    if (shown != layer.contents()) layer.setContents(shown);
    // The copy is made once the map rests: while it moves, the layers keep their sizes and are scaled.
    if (layer.sized || !drawn || !sized || moving_ || layer.sizing == std::pair{pixelWidth, pixelHeight})
        return;
    layer.sizing = {pixelWidth, pixelHeight};
    std::weak_ptr<TileLayer> weakLayer = std::static_pointer_cast<TileLayer>(layer.shared_from_this());
    TileThreads::shared().post([weakLayer, drawn, pixelWidth, pixelHeight] {
        gfx::BitmapContext bitmap({double(pixelWidth), double(pixelHeight)}, 1, true);
        if (!bitmap.isValid()) return;
        paintTile(bitmap.cairo(), *drawn, {0, 0, double(pixelWidth), double(pixelHeight)});
        base::DispatchQueue::main()->async([weakLayer, drawn, copy = bitmap.makeImage()] {
            auto layer = weakLayer.lock();
            // Shown when the layer still shows that picture at the size the copy was made for.
            if (!layer || !copy || layer->drawn != drawn ||
                layer->sizing != std::pair{copy->pixelWidth(), copy->pixelHeight()})
                return;
            layer->sizing = {};
            Transaction::begin();
            Transaction::setDisableActions(true);
            layer->sized = copy;
            layer->setContents(copy);
            Transaction::commit();
        });
    });
}

void MapView::tileDrawn(const TileKey& key, double scale, std::shared_ptr<gfx::Image> image) {
    tilesDrawing_.erase(key);
    if (image && scale == tileScale_) {
        keepTile(key, std::move(image));
        updateMapLayers();  // shows it, and asks for the next
        return;
    }
    drawWantedTiles();
}

void MapView::unshowTile(TileLayer& layer) {
    layer.setHidden(true);
    layer.setContents(nullptr);
    layer.drawn.reset();
    layer.sized.reset();
    layer.sizing = {};
    layer.setRaster(nullptr);
}

void MapView::releaseTilePictures() {
    Transaction::begin();
    Transaction::setDisableActions(true);
    for (auto* layer : shownTiles_) unshowTile(*layer);
    shownTiles_.clear();
    tilesWanted_.clear();
    Transaction::commit();
    tilePicturesReleased_ = true;
}

void MapView::restoreTilePictures() {
    if (!tilePicturesReleased_) return;
    tilePicturesReleased_ = false;
    updateMapLayers();
}

void MapView::updateMapLayers() {
    double width = bounds().width(), height = bounds().height();
    if (width <= 0 || height <= 0 || !tilePlane_ || tilePicturesReleased_) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    ++layerUse_;
    // The whole zoom level whose tiles are shown at 0.71 to 1.41 of their size.
    auto levelFor = [](double worldWidth) {
        return std::clamp(int(std::lround(std::log2(worldWidth / kTileSize))), 0, 21);
    };
    int zoom = levelFor(worldWidth_);
    // While the map zooms, the tiles keep the size they were laid out at and their plane scales them about
    // the view's centre, so that their bitmaps are shown stretched rather than made again every frame; at
    // rest (or past a third of a level) they are laid out afresh.
    double stretch = layoutWidth_ > 0 ? worldWidth_ / layoutWidth_ : 0;
    if (!moving_ || levelFor(layoutWidth_) != zoom || stretch < 0.75 || stretch > 1.34) {
        layoutWidth_ = worldWidth_;
        stretch = 1;
    }
    double count = std::ldexp(1.0, zoom);
    double device = Screen::main().scale();
    // Tiles are drawn at the screen's pixels (up to 3 a point), so that each is shown as it was drawn.
    if (double scale = std::min(3.0, device); scale != tileScale_) {
        tiles_->clear();
        tileScale_ = scale;
    }
    gfx::Point origin = unitForPoint({0, 0});
    long firstX = long(std::floor(origin.x * count)),
         firstY = std::max(0L, long(std::floor(origin.y * count)));
    long lastX = long(std::floor((origin.x + width / worldWidth_) * count));
    long lastY = std::min(long(count) - 1, long(std::floor((origin.y + height / worldWidth_) * count)));
    // Tile edges on whole device pixels of the world, less the whole pixels the plane is moved by: each tile
    // keeps its size while the map moves, and neighbours meet without a seam.
    // The plane lies where the map does in the window, which may be between two device pixels (a point
    // that is not a whole number of pixels, at a scale of 1.25 or 1.5, or a frame off the grid): the tiles
    // are moved by that part of a pixel, so that their edges lie on whole pixels of the window. An edge
    // between two pixels leaves each of the two tiles covering the pixel in part, and the background shows
    // through as a light seam.
    gfx::Point offGrid;
    if (const View* top = window()) {
        gfx::Point at = convertPointTo({0, 0}, top);
        offGrid = {at.x * device - std::round(at.x * device), at.y * device - std::round(at.y * device)};
    }
    gfx::Point planeOrigin{centre_.x - width / 2 / layoutWidth_, centre_.y - height / 2 / layoutWidth_};
    double originX = std::round(planeOrigin.x * layoutWidth_ * device) + offGrid.x;
    double originY = std::round(planeOrigin.y * layoutWidth_ * device) + offGrid.y;
    auto edge = [&](long index, int level) {
        return std::round(double(index) * (layoutWidth_ / std::ldexp(1.0, level)) * device);
    };
    tilePlane_->setSublayerTransform(gfx::Transform3D::makeScale(stretch, stretch, 1));
    auto source = tileSource_ && zoom <= tileSource_->maximumZoom() ? tileSource_ : nullptr;
    bool allRaster = source != nullptr;
    std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
    auto wrap = [](long x, int level) {
        long n = long(std::ldexp(1.0, level));
        return ((x % n) + n) % n;
    };
    // The drawn picture of a tile (x unwrapped) when it is at hand: kept, or on the layer that shows it.
    auto picture = [&](int level, long tx, long ty) -> std::shared_ptr<gfx::Image> {
        if (auto image = cachedTile(level, wrap(tx, level), ty)) return image;
        auto layer = tileLayers_.find({level, tx, ty});
        return layer != tileLayers_.end() ? layer->second->drawn : nullptr;
    };
    std::vector<TileLayer*> shown;
    // Shows a tile's layer (made when new) with `image`; tiles of other zooms lie below those of this one.
    auto show = [&](int level, long tx, long ty, const std::shared_ptr<gfx::Image>& image) -> TileLayer& {
        auto& layer = tileLayers_[{level, tx, ty}];
        if (!layer) {
            layer = std::make_shared<TileLayer>();
            layer->setAnchorPoint({0, 0});
            tilePlane_->addSublayer(layer);
        }
        if (layer->use == layerUse_) return *layer;
        layer->use = layerUse_;
        layer->setHidden(false);
        layer->setZPosition(level == zoom ? 0 : level > zoom ? -0.5 : -double(zoom - level));
        double x0 = edge(tx, level), y0 = edge(ty, level);
        int pixelWidth = int(edge(tx + 1, level) - x0), pixelHeight = int(edge(ty + 1, level) - y0);
        layer->setBounds({0, 0, pixelWidth / device, pixelHeight / device});
        layer->setPosition({(x0 - originX) / device, (y0 - originY) / device});
        layer->fitRaster();
        // Stand-ins for tiles still to draw are shown stretched for the little while they are there.
        fitTile(*layer, image, pixelWidth, pixelHeight, level == zoom);
        shown.push_back(layer.get());
        return *layer;
    };
    bool covered = true;
    std::vector<std::pair<double, TileKey>> wanted;
    for (long ty = firstY; ty <= lastY; ++ty) {
        for (long tx = firstX; tx <= lastX; ++tx) {
            long wrapped = wrap(tx, zoom);
            auto image = picture(zoom, tx, ty);
            // The server's picture over the drawn one, once it has come; the drawn map stays where it has
            // not.
            std::shared_ptr<gfx::Image> raster;
            if (source) {
                TileKey key{zoom, wrapped, ty};
                std::function<void()> arrived;
                if (!rasterWaiting_.count(key))
                    arrived = [weak, key] {
                        if (auto map = weak.lock()) {
                            map->rasterWaiting_.erase(key);
                            map->updateMapLayers();
                        }
                    };
                raster = source->tile(zoom, wrapped, ty, arrived);
                if (!raster) {
                    allRaster = false;
                    if (arrived) rasterWaiting_.insert(key);
                }
            }
            if (image || raster) show(zoom, tx, ty, image).setRaster(raster);
            if (image) continue;
            // Not drawn yet: asked of the workers, those nearest the middle first. Meanwhile the nearest zoom
            // out whose picture is at hand stands in for it, stretched, else those of the zoom in.
            double dx = (double(tx) + 0.5) / count - centre_.x, dy = (double(ty) + 0.5) / count - centre_.y;
            wanted.emplace_back(dx * dx + dy * dy, TileKey{zoom, wrapped, ty});
            bool standIn = false;
            for (int up = 1; up <= zoom && !standIn; ++up)
                if (auto larger = picture(zoom - up, tx >> up, ty >> up)) {
                    show(zoom - up, tx >> up, ty >> up, larger);
                    standIn = true;
                }
            if (standIn || raster) continue;
            covered = false;
            if (zoom < 21)
                for (long part = 0; part < 4; ++part) {
                    long cx = 2 * tx + (part & 1), cy = 2 * ty + (part >> 1);
                    if (auto smaller = picture(zoom + 1, cx, cy)) show(zoom + 1, cx, cy, smaller);
                }
        }
    }
    std::sort(wanted.begin(), wanted.end());
    tilesWanted_.clear();
    for (const auto& [distance, key] : wanted) tilesWanted_.push_back(key);
    auto inView = [&](double planeEdge) {
        return ((planeEdge - originY) / device - height / 2) * stretch + height / 2;
    };
    covered = covered && firstY <= lastY && inView(edge(firstY, zoom)) <= 0 &&
              inView(edge(lastY + 1, zoom)) >= height;
    tilePlane_->setBackgroundColor(covered ? gfx::Color::clear() : mapColor(MapData::palette.water));
    // Layers no longer shown let go of their pictures (the kept ones stay in the cache).
    for (auto* layer : shownTiles_)
        if (layer->use != layerUse_) unshowTile(*layer);
    shownTiles_ = std::move(shown);
    // Layers of tiles not shown for a while go.
    if (tileLayers_.size() > kTileLimit) {
        std::vector<std::pair<unsigned long, TileKey>> idle;
        for (auto& [key, layer] : tileLayers_)
            if (layer->use != layerUse_) idle.emplace_back(layer->use, key);
        std::sort(idle.begin(), idle.end());
        for (std::size_t i = 0; i < idle.size() && tileLayers_.size() > kTileLimit; ++i) {
            auto found = tileLayers_.find(idle[i].second);
            found->second->removeFromSuperlayer();
            tileLayers_.erase(found);
        }
    }
    drawWantedTiles();
    // A server's tiles carry their own names. While the map zooms, the names placed before it began move with
    // it; they are placed afresh once it rests (names drawn for every zoom on the way would cost frames).
    bool names = showsLabels_ && !allRaster;
    if (moving_ && names == labelsPlaced_ && worldWidth_ != labelsWidth_) {
        for (auto* label : shownLabels_) {
            gfx::Point p = pointForUnit(label->unit);
            label->setPosition(onPixels({p.x - label->anchor.x, p.y - label->anchor.y}));
        }
    } else {
        placeLabels(names);
        labelsWidth_ = worldWidth_;
    }
    Transaction::commit();
}

void MapView::placeLabels(bool showsLabels) {
    ++layerUse_;
    // The names come from the world data. A map shown before it has been read shows none meanwhile rather
    // than wait for it (the first map of the process shows at once and answers its first drag), and places
    // them once the data is there.
    const MapData* world = showsLabels ? MapData::sharedIfRead() : nullptr;
    if (showsLabels && !world && !awaitingMapData_) {
        awaitingMapData_ = true;
        std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
        MapData::readInBackground([weak] {
            if (auto map = weak.lock()) {
                map->awaitingMapData_ = false;
                map->updateMapLayers();
            }
        });
    }
    showsLabels = showsLabels && world;
    labelsPlaced_ = showsLabels;
    labelsOwed_ = 0;
    std::vector<LabelLayer*> shown;
    if (showsLabels) {
        const auto& data = *world;
        gfx::Rect bounds = this->bounds();
        auto& taken = takenLabelRects_;
        taken.clear();
        // Names go where no annotation is drawn, so that a marker never hides one: a city's name moves to the
        // other side of its point, or is left out. An annotation's picture may reach past its bounds.
        for (const auto& annotation : annotations_) {
            auto found = views_.find(annotation.get());
            if (found == views_.end() || found->second->isHidden() || found->second->alpha() < 0.01) continue;
            const View& marker = *found->second;
            gfx::Point origin{marker.center().x - marker.bounds().width() / 2,
                              marker.center().y - marker.bounds().height() / 2};
            gfx::Rect drawn{origin, marker.bounds().size};
            for (const auto& part : marker.subviews())
                if (!part->isHidden()) drawn = drawn.unionWith(part->frame().offsetBy(origin.x, origin.y));
            taken.push_back(drawn);
        }
        auto fits = [&](const gfx::Rect& r) {
            if (r.minX() < 2 || r.minY() < 2 || r.maxX() > bounds.width() - 2 ||
                r.maxY() > bounds.height() - 2)
                return false;
            for (const auto& other : taken)
                if (r.insetBy(-4, -2).intersects(other)) return false;
            return true;
        };
        if (labelTexts_.size() > 2000) labelTexts_.clear();
        // Keys: what is shown (city or country), its index, the font, and for a city the side of its name.
        auto textFor = [&](std::uint64_t key, const std::string& name, const gfx::Font& font,
                           gfx::Color colour) -> const LabelText& {
            auto& slot = labelTexts_[key];
            if (!slot.text) {
                slot.text = std::make_shared<gfx::TextLayout>(name, font, colour);
            }
            return slot;
        };
        // Shows the label `key`: its layer made when new, moved to `at` (the layer's top left). Past this
        // frame's budget a new one is owed: its place stays taken, and a coming frame makes it.
        auto show = [&](std::uint64_t key, const LabelText& text, gfx::Point unit, gfx::Point at,
                        gfx::Rect frame, gfx::Point textOrigin, std::optional<gfx::Point> dot) {
            auto found = labelLayers_.find(key);
            if (found == labelLayers_.end() && labelBudget_ <= 0) {
                ++labelsOwed_;
                return;
            }
            auto& layer = labelLayers_[key];
            if (!layer) {
                --labelBudget_;
                layer = std::make_shared<LabelLayer>();
                layer->setAnchorPoint({0, 0});
                layer->text = text;
                layer->textOrigin = textOrigin;
                layer->dot = dot;
                layer->unit = unit;
                layer->anchor = {at.x - frame.x(), at.y - frame.y()};
                layer->setBounds({{0, 0}, frame.size});
                labelPlane_->addSublayer(layer);
            }
            layer->use = layerUse_;
            layer->setHidden(false);
            layer->setPosition(onPixels(frame.origin));
            shown.push_back(layer.get());
        };
        auto onScreen = [&](gfx::Point unit) { return pointForUnit(unit); };
        double zoom = std::log2(worldWidth_ / kTileSize);
        // Cities: the larger ones first; smaller ones as the map zooms in.
        double minimumPopulation = zoom < 1.5   ? 5e6
                                   : zoom < 2.5 ? 2e6
                                   : zoom < 3.5 ? 8e5
                                   : zoom < 4.5 ? 3e5
                                   : zoom < 6   ? 1e5
                                                : 0;
        int drawn = 0;
        const int limit = zoom < 3 ? 14 : 40;
        bool smallCities = zoom < 6;
        gfx::Font cityFont = gfx::Font::systemFont(smallCities ? 11 : 13);
        gfx::Color labelColour = mapColor(MapData::palette.label);
        const auto& cities = data.cities();
        for (std::size_t i = 0; i < cities.size(); ++i) {
            const auto& city = cities[i];
            if (city.population < minimumPopulation || drawn >= limit) break;
            gfx::Point p = onScreen(city.unit);
            if (p.x < 0 || p.y < 0 || p.x > bounds.width() || p.y > bounds.height()) continue;
            std::uint64_t key = (std::uint64_t(i) << 4) | (smallCities ? 2 : 0);
            const auto& text = textFor(key, city.name, cityFont, labelColour);
            gfx::Size size = text.text->size();
            bool right = true;
            gfx::Rect label{p.x + 5, p.y - size.height / 2, size.width, size.height};
            if (!fits(label)) {
                right = false;
                label = {p.x - 5 - size.width, p.y - size.height / 2, size.width, size.height};
                if (!fits(label)) continue;
            }
            taken.push_back(label);
            taken.push_back({p.x - 3, p.y - 3, 6, 6});
            // The layer holds the dot (7 points) and the name with its rim (a point round), laid out from the
            // city's point so that its size stays the same wherever the map stands.
            double above = std::max(3.5, size.height / 2 + 1);
            double left = right ? 3.5 : 5 + size.width + 1,
                   across = right ? 3.5 + 5 + size.width + 1 : left + 3.5;
            gfx::Rect frame{p.x - left, p.y - above, across, 2 * above};
            show(key | (right ? 1 : 0), text, city.unit, p, frame,
                 {right ? left + 5 : 1, above - size.height / 2}, gfx::Point{left, above});
            ++drawn;
        }
        // Countries, while the map is not too close: names at their label points, larger countries first.
        if (zoom < 6.5) {
            bool small = zoom < 2;
            gfx::Font countryFont = gfx::Font::boldSystemFont(small ? 9 : 11);
            gfx::Color countryColour = mapColor(MapData::palette.countryLabel);
            double minimumArea = zoom < 1 ? 400 : zoom < 2 ? 120 : zoom < 3 ? 25 : zoom < 4 ? 4 : 0;
            const auto& countries = data.countries();
            for (std::size_t i = 0; i < countries.size(); ++i) {
                const auto& country = countries[i];
                if (country.area < minimumArea) break;
                gfx::Point p = onScreen(country.labelUnit);
                // A name centred on a point off the view does not fit it: no text is set for it.
                if (p.x < 0 || p.y < 0 || p.x > bounds.width() || p.y > bounds.height()) continue;
                std::uint64_t key = (std::uint64_t(i) << 4) | 8 | (small ? 2 : 0);
                const auto& text = textFor(key, country.name, countryFont, countryColour);
                gfx::Size size = text.text->size();
                gfx::Rect label{p.x - size.width / 2, p.y - size.height / 2, size.width, size.height};
                if (!fits(label)) continue;
                taken.push_back(label);
                show(key, text, country.labelUnit, p,
                     {label.x() - 1, label.y() - 1, size.width + 2, size.height + 2}, {1, 1}, std::nullopt);
            }
        }
    }
    for (auto* layer : shownLabels_)
        if (layer->use != layerUse_) layer->setHidden(true);
    shownLabels_ = std::move(shown);
    // The next frame gives a new budget and makes the names owed.
    if (labelsOwed_ > 0 || labelBudget_ < LabelsPerFrame) {
        if (!labelLink_) {
            std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
            labelLink_ = DisplayLink::create([weak](DisplayLink&) {
                if (auto map = weak.lock()) map->labelFrame();
            });
            labelLink_->start();
        }
        labelLink_->setPaused(false);
    }
    // Names not shown for a while go.
    constexpr std::size_t kLabelLimit = 400;
    if (labelLayers_.size() > kLabelLimit) {
        std::vector<std::pair<unsigned long, std::uint64_t>> idle;
        for (auto& [key, layer] : labelLayers_)
            if (layer->use != layerUse_) idle.emplace_back(layer->use, key);
        std::sort(idle.begin(), idle.end());
        for (std::size_t i = 0; i < idle.size() && labelLayers_.size() > kLabelLimit / 2; ++i) {
            auto found = labelLayers_.find(idle[i].second);
            found->second->removeFromSuperlayer();
            labelLayers_.erase(found);
        }
    }
}

}  // namespace views
