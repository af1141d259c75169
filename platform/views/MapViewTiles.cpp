// The map's tiles: drawn from the world data on threads of their own and kept, each shown by a layer at whole
// device pixels (a copy at the layer's own pixels made once the map rests), stand-ins of nearby zooms until
// a tile is drawn, and a tile source's raster images over them.
#include "views/MapView.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/Shutdown.h"
#include "gfx/Context.h"
#include "views/MapViewShared.h"
#include "views/Screen.h"
#include "views/Transaction.h"
#include "views/Window.h"

namespace views {

using mapview::kTileSize;
using mapview::onPixels;

namespace {

// Layers of tiles kept, shown or not.
constexpr std::size_t kTileLimit = 96;
// Tiles drawn at once on the workers.
constexpr std::size_t kTileWorkers = 2;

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

}  // namespace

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
    auto weak = base::weakSelf(this);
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
    auto weak = base::weakSelf(this);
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

}  // namespace views
