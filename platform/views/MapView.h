// A map on Web Mercator, drawn from the bundled world data (see MapData.h): a region (centre and spans in
// degrees) set directly or animated, panned by dragging, zoomed by pinching and by double taps, with
// annotations shown by annotation views that are kept in the annotations' order, reused by identifier,
// placed by their coordinate (plus a centre offset) and stacked by z position; the user's location as an
// annotation of its own; a draggable pin; callbacks when the region has changed; and conversions between
// points and coordinates.
//
// The world repeats sideways. Tiles of 256 points at whole zoom levels are drawn once, at the screen's scale,
// on worker threads and kept (a few dozen), each shown by a layer of its own at whole device pixels, and city
// and country names are set over them where they fit, each name a layer drawn once: moving the map moves
// layers and draws nothing. Until a tile is drawn, a tile of a nearby zoom that is at hand stands in for it,
// stretched, so that no frame waits for a drawing. With a tile source (a tile server's raster images), each
// image is drawn over the drawn tile of the same zoom, x and y once it has arrived; until then, and where it
// fails, the drawn map shows.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gfx/ImageCache.h"
#include "views/GestureRecognizer.h"
#include "views/MapData.h"
#include "views/View.h"

namespace gfx {
class TextLayout;
}

namespace views {

class DisplayLink;
class MapView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;

class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual MapCoordinate coordinate() const = 0;
    // Dragging a pin moves its annotation through this.
    virtual void setCoordinate(MapCoordinate /*coordinate*/) {}
    virtual bool isUserLocation() const { return false; }
};

class MapPointAnnotation : public MapAnnotation {
public:
    MapPointAnnotation() = default;
    explicit MapPointAnnotation(MapCoordinate coordinate) : coordinate_(coordinate) {}
    MapCoordinate coordinate() const override { return coordinate_; }
    void setCoordinate(MapCoordinate coordinate) override { coordinate_ = coordinate; }

private:
    MapCoordinate coordinate_;
};

// The person's present position; `location` is empty until one is known.
class MapUserLocation : public MapAnnotation {
public:
    MapCoordinate coordinate() const override { return location.value_or(MapCoordinate{}); }
    bool isUserLocation() const override { return true; }
    std::optional<MapCoordinate> location;
};

enum class MapDragState { None, Starting, Dragging, Canceling, Ending };

class MapAnnotationView : public View {
public:
    MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

    const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
    virtual void setAnnotation(std::shared_ptr<MapAnnotation> annotation) {
        annotation_ = std::move(annotation);
    }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

    // Moves the view's centre from the annotation's point (points, y down).
    gfx::Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(gfx::Point offset);
    // Views with a higher z position draw above the others.
    void setZPosition(double z) { layer()->setZPosition(z); }
    double zPosition() const { return layer()->zPosition(); }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isDraggable() const { return draggable_; }
    void setDraggable(bool draggable) { draggable_ = draggable; }
    MapDragState dragState() const { return dragState_; }

    // Dragging: a draggable view follows the finger and moves its annotation.
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    friend class MapView;
    MapView* mapView() const;
    void setDragState(MapDragState state);

    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    gfx::Point centerOffset_;
    bool selected_ = false;
    bool draggable_ = false;
    MapDragState dragState_ = MapDragState::None;
    gfx::Point grabOffset_;  // from the finger to the annotation's point, during a drag
};

// A pin standing on its point; optionally dropped from above when added to the map.
class MapPinAnnotationView : public MapAnnotationView {
public:
    MapPinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    gfx::Color pinColor = gfx::Color(0.89, 0.22, 0.21, 1);
    bool animatesDrop = false;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    // A touch selects the pin at once, so that a drag can start with the first touch.
    void touchesBegan(const TouchSet& touches, const Event& event) override;
};

// The blue dot of the person's position.
class MapUserLocationView : public MapAnnotationView {
public:
    explicit MapUserLocationView(std::shared_ptr<MapAnnotation> annotation);
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
};

// Raster tiles in the usual scheme (zoom z, x from the west and y from the north, 0 to 2^z - 1).
class MapTileSource {
public:
    virtual ~MapTileSource() = default;
    // The image when it is at hand. Otherwise none: while the tile loads, the source keeps `arrived` (when
    // given) and runs it once on the main queue when the load ends, whether or not it brought an image; a
    // tile known to fail is not loaded again and its `arrived` is dropped.
    virtual std::shared_ptr<gfx::Image> tile(int zoom, long x, long y, std::function<void()> arrived) = 0;
    // Zoom levels above this one show the drawn map only.
    virtual int maximumZoom() const { return 19; }
};

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The view for an annotation; none: the map's own (a pin, or the blue dot for the user's location).
    virtual std::shared_ptr<MapAnnotationView> viewForAnnotation(MapView&,
                                                                 const std::shared_ptr<MapAnnotation>&) {
        return nullptr;
    }
    virtual void regionWillChange(MapView&, bool /*animated*/) {}
    virtual void regionDidChange(MapView&, bool /*animated*/) {}
    virtual void dragStateChanged(MapView&, MapAnnotationView&, MapDragState /*newState*/,
                                  MapDragState /*oldState*/) {}
};

class MapView : public View, public GestureRecognizerDelegate {
public:
    explicit MapView(const gfx::Rect& frame = {});
    ~MapView() override;
    static std::shared_ptr<MapView> create(const gfx::Rect& frame = {});

    std::weak_ptr<MapViewDelegate> delegate;

    // ---- region ----
    // The region shown: the centre and the spans of the view's bounds (zero before the view has a size).
    MapRegion region() const;
    // Shows at least `region` (the spans fit the bounds, the wider one decides), optionally over 0.35 s.
    // A region set before the view has a size is kept and shown at the first layout.
    void setRegion(const MapRegion& region, bool animated);
    MapCoordinate centerCoordinate() const;
    // Where the map stands exactly: its centre on the unit plane and the world's width in points. A camera
    // taken and shown again brings back the same map (a region would not: its spans in degrees are fitted to
    // the view again, and on Mercator the latitudes around the centre are not even).
    struct Camera {
        gfx::Point centreUnit{0.5, 0.5};
        double worldWidth = 0;
    };
    // None before the map is placed.
    std::optional<Camera> camera() const;
    // Moves the map to `camera` at once, without animation (the places view puts its map back this way when
    // the person returns to it). A view that has no size yet keeps the camera and moves to it at its first
    // layout, as it does with a region given to setRegion.
    void setCamera(const Camera& camera);
    // Moves the map to `centre` at the zoom it has.
    void setCenterCoordinate(MapCoordinate centre, bool animated);
    // The width of the whole world in points (the zoom).
    double worldWidth() const { return worldWidth_; }
    // Zooms by `factor` keeping the point `anchor` (in this view) where it is.
    void zoomBy(double factor, gfx::Point anchor, bool animated);
    static constexpr double maximumWorldWidth = 256.0 * (1 << 21);

    // ---- conversions (`view`: the view the point is in; null for this one) ----
    gfx::Point convertCoordinate(MapCoordinate coordinate, const View* toView = nullptr) const;
    MapCoordinate convertPoint(gfx::Point point, const View* fromView = nullptr) const;

    // ---- annotations ----
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    // The view shown for an annotation on the map (none when it is not on the map).
    std::shared_ptr<MapAnnotationView> viewForAnnotation(
        const std::shared_ptr<MapAnnotation>& annotation) const;
    // A view of a removed annotation kept for reuse under `identifier`, or none.
    std::shared_ptr<MapAnnotationView> dequeueReusableAnnotationView(const std::string& identifier);

    // The user's location: an annotation of the map while shown.
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<MapUserLocation>& userLocation() const { return userLocation_; }
    void setUserLocation(std::optional<MapCoordinate> location);

    // Whether city and country names are drawn (on by default).
    bool showsLabels() const { return showsLabels_; }
    void setShowsLabels(bool shows);
    // Where the region callbacks stand: true while a gesture or an animation moves the map.
    bool isMoving() const { return moving_; }

    const std::shared_ptr<PanGestureRecognizer>& panRecognizer() const { return pan_; }
    const std::shared_ptr<PinchGestureRecognizer>& pinchRecognizer() const { return pinch_; }
    const std::shared_ptr<TapGestureRecognizer>& doubleTapRecognizer() const { return doubleTap_; }

    void layoutSubviews() override;
    bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override;
    // The map's own gestures (its pan, pinch and double tap, and those of the views it holds) work together.
    // A gesture of a view around the map, such as a container's sideways drag, competes with them: the first
    // to begin takes the touches, so a drag that starts on the map moves the map.
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) override;

    // Raster tiles over the drawn map; new maps take the default source (none unless the application sets
    // one).
    const std::shared_ptr<MapTileSource>& tileSource() const { return tileSource_; }
    void setTileSource(std::shared_ptr<MapTileSource> source);
    static void setDefaultTileSource(std::shared_ptr<MapTileSource> source);
    static std::shared_ptr<MapTileSource> defaultTileSource();

    // Lets go of the pictures the tile layers show, for a map that is not shown for a while (the drawn tiles
    // stay in the cache while the picture budget allows), until restoreTilePictures shows them again or has
    // them drawn; meanwhile the tile layers are left as they are.
    void releaseTilePictures();
    void restoreTilePictures();

    // Drawn tiles kept, those still to draw, and the layers showing tiles and names now (for tests and
    // benchmarks).
    std::size_t cachedTileCount() const { return tiles_->size(); }
    std::size_t tilesToDraw() const { return tilesWanted_.size() + tilesDrawing_.size(); }
    std::size_t shownTileCount() const { return shownTiles_.size(); }
    std::size_t shownLabelCount() const { return shownLabels_.size(); }
    // Names whose place is kept for them but whose layer is still to be made (a few come each frame).
    std::size_t owedLabelCount() const { return labelsOwed_; }
    // Name layers made in one frame at most: each is drawn in the frame it first shows in, and a zoom that
    // comes to rest brings dozens of new ones at once.
    static constexpr int LabelsPerFrame = 8;
    // Where the names shown stand (a city's with its point), in the map's coordinates.
    std::vector<gfx::Rect> shownLabelFrames() const;

private:
    friend class MapAnnotationView;
    class TileLayer;
    class LabelLayer;
    void setup();
    void placeAnnotationViews();
    void placeView(MapAnnotationView& view);
    gfx::Point unitForPoint(gfx::Point point) const;
    // Where a point of the unit plane is in this view (its copy of the world nearest the centre).
    gfx::Point pointForUnit(gfx::Point unit) const;
    void setCamera(gfx::Point centreUnit, double worldWidth);
    double minimumWorldWidth() const;
    std::pair<gfx::Point, double> cameraForRegion(const MapRegion& region) const;
    void animateCamera(gfx::Point centreUnit, double worldWidth);
    // The camera where the flight stands at `time`; the flight ends there when its time is up.
    void flyTo(double time);
    void regionChanged(bool animated);
    void willMove(bool animated);
    std::shared_ptr<MapAnnotationView> makeView(const std::shared_ptr<MapAnnotation>& annotation);
    // Brings the tile and name layers to the camera: the layers in view placed and shown, the others hidden.
    void updateMapLayers();
    // Hides a tile's layer and lets go of what it shows.
    void unshowTile(TileLayer& layer);
    void placeLabels(bool shown);
    // Places the names again where they stand now (annotations came or went).
    void replaceLabels();
    // The frame after new name layers were made: the next few of those owed.
    void labelFrame();
    using TileKey = std::tuple<int, long, long>;  // zoom, x (wrapped or not), y
    // The drawn picture of a tile (x wrapped) when it is kept.
    std::shared_ptr<gfx::Image> cachedTile(int zoom, long x, long y);
    void keepTile(const TileKey& key, std::shared_ptr<gfx::Image> image);
    // Hands the tiles wanted to the workers, a few at a time; each comes back through tileDrawn.
    void drawWantedTiles();
    void tileDrawn(const TileKey& key, double scale, std::shared_ptr<gfx::Image> image);
    // Shows `drawn` on a tile's layer of that many device pixels: a copy made at exactly that size when there
    // is one, else the picture stretched, and (`sized`, at rest) asks the tile threads for the copy.
    void fitTile(TileLayer& layer, const std::shared_ptr<gfx::Image>& drawn, int pixelWidth, int pixelHeight,
                 bool sized);
    void annotationDragged(MapAnnotationView& view, MapDragState newState, MapDragState oldState);

    gfx::Point centre_{0.5, 0.5};  // unit plane
    double worldWidth_ = 512;
    std::optional<MapRegion> pendingRegion_;
    std::optional<Camera> pendingCamera_;
    bool placed_ = false;
    bool moving_ = false;

    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::map<const MapAnnotation*, std::shared_ptr<MapAnnotationView>> views_;
    std::map<std::string, std::vector<std::shared_ptr<MapAnnotationView>>> reusable_;
    bool showsUserLocation_ = false;
    std::shared_ptr<MapUserLocation> userLocation_;

    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::shared_ptr<TapGestureRecognizer> doubleTap_;
    gfx::Point panStartCentre_;
    double pinchStartWidth_ = 0;
    gfx::Point pinchAnchorUnit_;

    struct Flight {
        gfx::Point fromCentre, toCentre;
        double fromWidth = 0, toWidth = 0;
        double start = 0;
    };
    std::optional<Flight> flight_;
    std::shared_ptr<DisplayLink> flightLink_;

    // Drawn tiles by wrapped x, within a budget of bytes and the process's budget of pictures.
    std::unique_ptr<gfx::ImageCache> tiles_;
    double tileScale_ = 0;             // pixels a point of the tiles drawn
    std::deque<TileKey> tilesWanted_;  // not drawn yet, the most wanted first
    std::set<TileKey> tilesDrawing_;   // on the workers now
    std::shared_ptr<MapTileSource> tileSource_;
    std::set<TileKey> rasterWaiting_;  // raster tiles asked for whose `arrived` has not run yet

    // The layers under the annotation views: tiles (by zoom, x unwrapped, so that a world shown twice has
    // a layer for each copy, and y), then the names over them (by what they show).
    std::shared_ptr<Layer> tilePlane_, labelPlane_;
    std::map<TileKey, std::shared_ptr<TileLayer>> tileLayers_;
    std::vector<TileLayer*> shownTiles_;
    struct LabelText {
        std::shared_ptr<gfx::TextLayout> text;
    };
    std::unordered_map<std::uint64_t, LabelText> labelTexts_;
    std::unordered_map<std::uint64_t, std::shared_ptr<LabelLayer>> labelLayers_;
    std::vector<LabelLayer*> shownLabels_;
    std::vector<gfx::Rect> takenLabelRects_;
    bool labelsPlaced_ = false;         // whether the last placement showed names
    int labelBudget_ = LabelsPerFrame;  // name layers this frame may still make
    std::size_t labelsOwed_ = 0;        // placed by the last placement but not made for want of budget
    std::shared_ptr<DisplayLink> labelLink_;
    double labelsWidth_ = 0;  // the world width they were placed at
    unsigned long layerUse_ = 0;
    double layoutWidth_ = 0;  // the world width the tiles are laid out for
    bool showsLabels_ = true;
    bool tilePicturesReleased_ = false;
    bool awaitingMapData_ = false;  // names wait for the world data, being read on a worker
};

}  // namespace views
