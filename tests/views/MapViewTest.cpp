// The map: Mercator round trips, regions and their spans, conversions, annotation views (order, reuse,
// placement with offsets), gestures (pan, double tap), the draggable pin, region callbacks, the world data
// and the drawn picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ViewsFixture.h"
#include "base/DispatchQueue.h"
#include "gfx/BitmapMemory.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageBudget.h"
#include "views/Compositor.h"
#include "views/ImageView.h"
#include "views/MapView.h"
#include "views/Screen.h"
#include "views/Window.h"

namespace views {
namespace {

class RecordingMapDelegate : public MapViewDelegate {
public:
    int changes = 0;
    int animatedChanges = 0;
    std::vector<MapDragState> dragStates;
    std::function<std::shared_ptr<MapAnnotationView>(MapView&, const std::shared_ptr<MapAnnotation>&)> make;
    std::shared_ptr<MapAnnotationView> viewForAnnotation(MapView& map,
                                                         const std::shared_ptr<MapAnnotation>& a) override {
        return make ? make(map, a) : nullptr;
    }
    void regionDidChange(MapView&, bool animated) override {
        ++changes;
        animatedChanges += animated ? 1 : 0;
    }
    void dragStateChanged(MapView&, MapAnnotationView&, MapDragState state, MapDragState) override {
        dragStates.push_back(state);
    }
};

class MapViewTest : public test::ViewsTest {
protected:
    // The map draws its tiles whenever its region changes, at up to twice the screen's scale: on a screen of
    // scale 1 the tiles are a quarter of the pixels, and the geometry, the placing and the drawing checked
    // here are the same at any scale. The test of whole device pixels uses the phone's scale.
    void SetUp() override {
        test::ViewsTest::SetUp();
        Screen::main().setScale(1);
        window->makeKeyAndVisible();
        window->addSubview(map);
        map->delegate = delegate;
        map->layoutIfNeeded();
    }
    void TearDown() override {
        Screen::main().setScale(kPhoneScale);
        test::ViewsTest::TearDown();
    }
    // Runs the frames that make the name layers owed (a few come each frame), and the one after, which gives
    // the next frame its whole budget of new names.
    void letNamesCome() {
        runUntilIdle();
        for (int frame = 0; frame < 60 && map->owedLabelCount() > 0; ++frame) stepFrames(1);
        stepFrames(1);
        runUntilIdle();
    }
    static constexpr double kPhoneScale = 3;
    std::shared_ptr<Window> window = Window::create({0, 0, 390, 844});
    std::shared_ptr<MapView> map = MapView::create({0, 0, 390, 844});
    std::shared_ptr<RecordingMapDelegate> delegate = std::make_shared<RecordingMapDelegate>();
};

TEST(Mercator, RoundTripsAndKnownPoints) {
    for (double latitude : {-85.0, -60.5, -1.0, 0.0, 33.3, 59.3293, 85.0})
        for (double longitude : {-179.9, -74.006, 0.0, 18.0686, 139.65}) {
            auto back = mercator::unproject(mercator::project({latitude, longitude}));
            EXPECT_NEAR(back.latitude, latitude, 1e-9);
            EXPECT_NEAR(back.longitude, longitude, 1e-9);
        }
    EXPECT_NEAR(mercator::project({0, 0}).x, 0.5, 1e-12);
    EXPECT_NEAR(mercator::project({0, 0}).y, 0.5, 1e-12);
    EXPECT_NEAR(mercator::project({mercator::maximumLatitude, -180}).y, 0, 1e-9);
    // Poles are clamped to the square.
    EXPECT_NEAR(mercator::project({90, 0}).y, 0, 1e-9);
    EXPECT_FALSE((MapCoordinate{91, 0}.isValid()));
    EXPECT_FALSE((MapCoordinate{0, NAN}.isValid()));
}

TEST_F(MapViewTest, FirstLayoutPlacesTheWorldAndReportsOneChange) {
    EXPECT_EQ(delegate->changes, 1);
    auto r = map->region();
    // At least most of the view's height shows the world: a tall view sees part of its width.
    EXPECT_NEAR(r.span.longitudeDelta, 390 / (844 * 0.8) * 360, 1e-6);
    EXPECT_GT(r.span.latitudeDelta, 100);
}

TEST_F(MapViewTest, SetRegionFitsTheSpansAndConvertsBothWays) {
    struct Case {
        MapRegion region;
    };
    for (auto c : {Case{{{59.33, 18.07}, {0.2, 0.2}}}, Case{{{40.71, -74.0}, {5, 2}}},
                   Case{{{-33.9, 151.2}, {0.01, 0.05}}}, Case{{{0, 0}, {60, 120}}}}) {
        map->setRegion(c.region, false);
        auto r = map->region();
        EXPECT_NEAR(r.center.latitude, c.region.center.latitude, 1e-6);
        EXPECT_NEAR(r.center.longitude, c.region.center.longitude, 1e-6);
        // Both spans are shown; the tighter one fits exactly.
        EXPECT_GE(r.span.latitudeDelta, c.region.span.latitudeDelta * 0.999);
        EXPECT_GE(r.span.longitudeDelta, c.region.span.longitudeDelta * 0.999);
        EXPECT_TRUE(std::abs(r.span.latitudeDelta / c.region.span.latitudeDelta - 1) < 1e-3 ||
                    std::abs(r.span.longitudeDelta / c.region.span.longitudeDelta - 1) < 1e-3);
        // The centre is in the middle of the view, and points convert back to their coordinates.
        auto mid = map->convertCoordinate(c.region.center);
        EXPECT_NEAR(mid.x, 195, 1e-6);
        EXPECT_NEAR(mid.y, 422, 1e-6);
        for (gfx::Point p : {gfx::Point{10, 10}, gfx::Point{380, 800}, gfx::Point{195, 100}}) {
            auto back = map->convertCoordinate(map->convertPoint(p));
            EXPECT_NEAR(back.x, p.x, 1e-6);
            EXPECT_NEAR(back.y, p.y, 1e-6);
        }
    }
    EXPECT_EQ(delegate->changes, 5);
}

TEST_F(MapViewTest, ARegionBeforeLayoutIsShownAtTheFirstLayout) {
    auto later = MapView::create();
    later->setRegion({{59.86, 17.64}, {1, 1}}, false);
    EXPECT_EQ(later->region().span.latitudeDelta, 0);
    later->setFrame({0, 0, 200, 300});
    later->layoutIfNeeded();
    EXPECT_NEAR(later->region().center.latitude, 59.86, 1e-6);
    EXPECT_NEAR(later->region().span.latitudeDelta, 1, 1e-3);  // the taller view fits the latitudes
}

TEST_F(MapViewTest, AnimatedRegionFliesAndReportsOnceAtTheEnd) {
    int before = delegate->changes;
    map->setRegion({{35.68, 139.65}, {1, 1}}, true);
    EXPECT_EQ(delegate->changes, before);
    EXPECT_TRUE(map->isMoving());
    stepFrames(40);
    EXPECT_EQ(delegate->changes, before + 1);
    EXPECT_EQ(delegate->animatedChanges, 1);
    EXPECT_NEAR(map->centerCoordinate().latitude, 35.68, 1e-6);
    EXPECT_NEAR(map->region().span.longitudeDelta, 1, 1e-6);
}

TEST_F(MapViewTest, PanMovesTheMapWithTheFingerAndDoubleTapZoomsIn) {
    map->setRegion({{59.33, 18.07}, {1, 1}}, false);
    auto start = map->convertPoint({195, 422});
    int before = delegate->changes;
    TestDriver driver(window);
    driver.drag({195, 422}, {95, 322}, 0.3);
    stepFrames(2);
    EXPECT_EQ(delegate->changes, before + 1);
    // The coordinate that was under the finger is under it again.
    auto p = map->convertCoordinate(start);
    EXPECT_NEAR(p.x, 95, 1.5);
    EXPECT_NEAR(p.y, 322, 1.5);

    double width = map->worldWidth();
    auto tapped = map->convertPoint({100, 200});
    driver.tap({100, 200});
    stepFrames(2);
    driver.tap({100, 200});
    stepFrames(40);
    EXPECT_NEAR(map->worldWidth(), width * 2, 1e-6);
    auto q = map->convertCoordinate(tapped);
    EXPECT_NEAR(q.x, 100, 1e-6);
    EXPECT_NEAR(q.y, 200, 1e-6);
}

// Two fingers spread or close: the map follows at once, keeping the point between them in place, and
// reports the new region once they lift. A small step (a wheel notch with Ctrl: 60 points apart, 66 after) is
// enough.
TEST_F(MapViewTest, APinchZoomsAboutThePointBetweenTheFingers) {
    map->setRegion({{48.85, 2.35}, {20, 20}}, false);
    TestDriver driver(window);
    for (double to : {66.0, 54.5}) {
        SCOPED_TRACE(to);
        double width = map->worldWidth();
        auto between = map->convertPoint({195, 450});
        int before = delegate->changes;
        TouchSet fingers{std::make_shared<Touch>(), std::make_shared<Touch>()};
        fingers[0]->locationInWindow = {165, 450};
        fingers[1]->locationInWindow = {225, 450};
        driver.touchesDown(fingers);
        driver.touchesMove(fingers, {{195 - to / 2, 450}, {195 + to / 2, 450}});
        EXPECT_NEAR(map->worldWidth(), width * to / 60, width * 1e-9);
        auto p = map->convertCoordinate(between);
        EXPECT_NEAR(p.x, 195, 1e-6);
        EXPECT_NEAR(p.y, 450, 1e-6);
        EXPECT_EQ(delegate->changes, before);
        driver.touchesUp(fingers);
        EXPECT_EQ(delegate->changes, before + 1);
    }
}

TEST_F(MapViewTest, AnnotationViewsKeepOrderArePlacedAndReused) {
    map->setRegion({{59.33, 18.07}, {1, 1}}, false);
    int made = 0;
    delegate->make = [&](MapView& m,
                         const std::shared_ptr<MapAnnotation>& a) -> std::shared_ptr<MapAnnotationView> {
        if (auto reused = m.dequeueReusableAnnotationView("disc")) {
            reused->setAnnotation(a);
            return reused;
        }
        ++made;
        auto view = std::make_shared<MapAnnotationView>(a, "disc");
        view->setBounds({0, 0, 20, 20});
        view->setCenterOffset({3, -4});
        return view;
    };
    auto a = std::make_shared<MapPointAnnotation>(MapCoordinate{59.33, 18.07});
    auto b = std::make_shared<MapPointAnnotation>(MapCoordinate{59.5, 18.2});
    map->addAnnotations({a, b});
    map->addAnnotation(a);  // already there
    ASSERT_EQ(map->annotations().size(), 2u);
    EXPECT_EQ(map->annotations()[0], a);
    auto viewA = map->viewForAnnotation(a);
    ASSERT_TRUE(viewA);
    EXPECT_NEAR(viewA->center().x, 195 + 3, 1e-6);
    EXPECT_NEAR(viewA->center().y, 422 - 4, 1e-6);
    viewA->setZPosition(7);
    EXPECT_EQ(viewA->zPosition(), 7);

    map->removeAnnotation(a);
    EXPECT_FALSE(map->viewForAnnotation(a));
    auto c = std::make_shared<MapPointAnnotation>(MapCoordinate{59.0, 18.0});
    map->addAnnotation(c);
    EXPECT_EQ(map->viewForAnnotation(c), viewA);  // the removed view, reused
    EXPECT_EQ(made, 2);
    EXPECT_EQ(map->annotations().back(), c);
    // Panning moves the views with the map.
    gfx::Point before = map->viewForAnnotation(b)->center();
    map->setCenterCoordinate(map->convertPoint({195 + 50, 422}), false);
    EXPECT_NEAR(map->viewForAnnotation(b)->center().x, before.x - 50, 1e-3);
}

TEST_F(MapViewTest, UserLocationShowsItsOwnViewOnlyWhenKnownAndShown) {
    map->setShowsUserLocation(true);
    EXPECT_TRUE(map->annotations().empty());
    map->setUserLocation(MapCoordinate{59.33, 18.07});
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_TRUE(map->annotations()[0]->isUserLocation());
    EXPECT_TRUE(std::dynamic_pointer_cast<MapUserLocationView>(map->viewForAnnotation(map->userLocation())));
    map->setShowsUserLocation(false);
    EXPECT_TRUE(map->annotations().empty());
}

TEST_F(MapViewTest, ADraggablePinFollowsTheFingerWithoutPanningTheMap) {
    map->setRegion({{59.33, 18.07}, {0.2, 0.2}}, false);
    auto pin = std::make_shared<MapPointAnnotation>(MapCoordinate{59.33, 18.07});
    delegate->make = [](MapView&,
                        const std::shared_ptr<MapAnnotation>& a) -> std::shared_ptr<MapAnnotationView> {
        auto view = std::make_shared<MapPinAnnotationView>(a, "pin");
        view->setDraggable(true);
        return view;
    };
    map->addAnnotation(pin);
    auto centre = map->centerCoordinate();
    // The pin's body stands above its point (40 points tall): grabbed 12 points above the point.
    TestDriver driver(window);
    driver.drag({195, 410}, {255, 510}, 0.3);
    stepFrames(2);
    EXPECT_EQ(map->centerCoordinate(), centre);
    auto p = map->convertCoordinate(pin->coordinate());
    EXPECT_NEAR(p.x, 255, 1.5);
    EXPECT_NEAR(p.y, 522, 1.5);
    EXPECT_EQ(delegate->dragStates, (std::vector<MapDragState>{MapDragState::Starting, MapDragState::Dragging,
                                                               MapDragState::Ending, MapDragState::None}));
}

TEST(MapData, ParsesTheBundledWorldAndRefusesBadFiles) {
    const auto& data = MapData::shared();
    EXPECT_GT(data.arcCount(), 1000u);
    ASSERT_GT(data.cities().size(), 5000u);
    EXPECT_GE(data.cities()[0].population, data.cities()[1].population);
    EXPECT_GT(data.countries().size(), 150u);
    EXPECT_FALSE(MapData::parse("", ""));
    EXPECT_FALSE(MapData::parse("MVMAP001\x01\x02", ""));
    // A truncated copy of the real file is refused, not read past its end.
    auto parsed = MapData::parse(std::string("MVMAP001") + std::string(32, '\0') + "\xff\xff\xff\x7f", "");
    EXPECT_FALSE(parsed);
    auto cities = MapData::parse(std::string("MVMAP001") + std::string(32, '\0') + std::string(8, '\0'),
                                 "Aby\tSE\t58.6\t16.2\t100\nbad line\nX\tSE\t95\t0\t1\nBig\tSE\t1\t2\t900\n");
    ASSERT_TRUE(cities);
    ASSERT_EQ(cities->cities().size(), 2u);
    EXPECT_EQ(cities->cities()[0].name, "Big");
}

// Close in, a shore that the data's grid makes into a staircase is drawn rounded: the outer corner of a step
// falls in the water, while land and sea away from the shore stay as they are.
TEST(MapData, ShoresAreRoundedWhereTheGridWouldShowAsSteps) {
    std::string file = "MVMAP001";
    auto put = [&file](const auto& value) {
        file.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    for (double v : {1.0, 1.0, 0.0, 0.0}) put(v);  // one degree a grid step
    // One coastline: along the equator to 10 degrees east, up a staircase to 10 degrees north, back down.
    std::vector<std::pair<int, int>> ring{{0, 0}, {10, 0}};
    for (int k = 10; k >= 1; --k) {
        ring.push_back({k, 11 - k});
        ring.push_back({k - 1, 11 - k});
    }
    ring.push_back({0, 0});
    put(std::uint32_t{1});
    put(std::uint8_t{0});
    put(static_cast<std::uint32_t>(ring.size()));
    std::pair<int, int> last{0, 0};
    for (auto [x, y] : ring) {
        put(static_cast<std::int16_t>(x - last.first));
        put(static_cast<std::int16_t>(y - last.second));
        last = {x, y};
    }
    put(std::uint32_t{1});  // one polygon of one ring: the arc
    put(std::uint32_t{1});
    put(std::uint32_t{1});
    put(std::int32_t{0});
    put(std::uint32_t{0});  // no countries
    auto data = MapData::parse(file, "");
    ASSERT_TRUE(data);
    gfx::Point topLeft = mercator::project({11, 0}), bottomRight = mercator::project({0, 11});
    gfx::Rect unit{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    const double side = 440;  // 40 points a degree
    gfx::BitmapContext bitmap({side, side}, 1, true);
    data->drawTile(bitmap, unit, {side, side}, side / unit.width());
    auto image = bitmap.makeImage();
    auto at = [&](double latitude, double longitude) {
        gfx::Point p = mercator::project({latitude, longitude});
        return image->pixelAt(int((p.x - unit.x()) / unit.width() * side),
                              int((p.y - unit.y()) / unit.height() * side));
    };
    auto is = [](gfx::Color a, std::uint32_t rgb) {
        gfx::Color b = mapColor(rgb);
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 0.05;
    };
    EXPECT_TRUE(is(at(2, 2), MapData::palette.land));
    EXPECT_TRUE(is(at(9, 9), MapData::palette.water));
    EXPECT_TRUE(is(at(5.92, 4.92), MapData::palette.water)) << "the corner of the step at 5 E, 6 N is cut";
    EXPECT_TRUE(is(at(5.5, 4.5), MapData::palette.land));  // inside the step, away from its corner
}

// The drawn tiles kept count in the process's budget of pictures: past it they go like any other picture,
// while the tiles shown keep their picture on their layers.
TEST_F(MapViewTest, KeptTilesTakePartInThePictureBudget) {
    auto& budget = gfx::ImageBudget::shared();
    std::size_t saved = budget.budget();
    map->setShowsLabels(false);
    map->setRegion({{20, 0}, {60, 60}}, false);
    runUntilIdle();
    ASSERT_GT(map->cachedTileCount(), 0u);
    gfx::BitmapMemory::releaseKept();  // it would go first
    auto held = budget.held();
    auto tiles = std::find_if(held.begin(), held.end(), [](const auto& m) { return m.first == "map tiles"; });
    ASSERT_NE(tiles, held.end());
    EXPECT_GE(tiles->second, map->cachedTileCount() * 256 * 256 * 4);
    budget.setBudget(budget.heldBytes() - tiles->second);
    EXPECT_EQ(map->cachedTileCount(), 0u);
    budget.setBudget(saved);
    gfx::BitmapContext bitmap({390, 844}, 1, true);
    Compositor::draw(*map->layer(), bitmap);
    gfx::Point p = map->convertCoordinate({20, 0});  // the Sahara
    gfx::Color shown = bitmap.makeImage()->pixelAt(int(p.x), int(p.y)),
               land = mapColor(MapData::palette.land);
    EXPECT_LT(std::abs(shown.red - land.red) + std::abs(shown.green - land.green) +
                  std::abs(shown.blue - land.blue),
              0.05);
}

// A map not shown lets go of what its tile layers show and shows it again on return: from the cache while it
// holds the tiles, else drawn anew.
TEST_F(MapViewTest, AMapNotShownLetsItsTilePicturesGo) {
    map->setShowsLabels(false);
    map->setRegion({{20, 0}, {60, 60}}, false);
    runUntilIdle();
    std::size_t shown = map->shownTileCount();
    ASSERT_GT(shown, 0u);
    auto pixelsAt = [&](MapCoordinate c) {
        gfx::BitmapContext bitmap({390, 844}, 1, true);
        Compositor::draw(*map->layer(), bitmap);
        gfx::Point p = map->convertCoordinate(c);
        return bitmap.makeImage()->pixelAt(int(p.x), int(p.y));
    };
    gfx::Color sahara = pixelsAt({20, 0});
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "tiles still cached" : "tiles let go of by the cache");
        auto before = gfx::BitmapMemory::liveBytes();
        map->releaseTilePictures();
        EXPECT_EQ(map->shownTileCount(), 0u);
        if (!cached) {
            auto& budget = gfx::ImageBudget::shared();
            std::size_t saved = budget.budget();
            budget.setBudget(0);
            budget.setBudget(saved);
            EXPECT_EQ(map->cachedTileCount(), 0u);
            EXPECT_LT(gfx::BitmapMemory::liveBytes(), before);
        }
        map->setRegion({{21, 0}, {60, 60}}, false);  // moves while not shown: nothing is drawn
        runUntilIdle();
        EXPECT_EQ(map->shownTileCount(), 0u);
        map->setRegion({{20, 0}, {60, 60}}, false);
        map->restoreTilePictures();
        runUntilIdle();
        EXPECT_EQ(map->shownTileCount(), shown);
        EXPECT_EQ(pixelsAt({20, 0}), sahara);
    }
}

TEST_F(MapViewTest, DrawsLandAndWaterAtEveryZoom) {
    struct Case {
        MapRegion region;
    };
    for (auto c :
         {Case{{{10, 0}, {140, 360}}}, Case{{{59, 18}, {8, 8}}}, Case{{{59.33, 18.07}, {0.2, 0.2}}}}) {
        map->setRegion(c.region, false);
        runUntilIdle();  // the tiles are drawn on the workers
        gfx::BitmapContext bitmap({390, 844}, 1, true);
        Compositor::draw(*map->layer(), bitmap);
        auto image = bitmap.makeImage();
        ASSERT_TRUE(image);
        EXPECT_GT(map->cachedTileCount(), 0u);
    }
    map->setShowsLabels(false);
    auto sample = [&](MapCoordinate c) {
        runUntilIdle();
        gfx::BitmapContext bitmap({390, 844}, 1, true);
        Compositor::draw(*map->layer(), bitmap);
        gfx::Point p = map->convertCoordinate(c);
        return bitmap.makeImage()->pixelAt(int(p.x), int(p.y));
    };
    auto near = [](gfx::Color a, gfx::Color b) {
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 0.05;
    };
    map->setRegion({{30, -20}, {60, 60}}, false);
    auto sea = sample({30, -40});  // the Atlantic
    auto land = sample({20, 0});   // the Sahara
    EXPECT_TRUE(near(sea, mapColor(MapData::palette.water)));
    EXPECT_TRUE(near(land, mapColor(MapData::palette.land)));
    map->setRegion({{59.6, 17.0}, {0.3, 0.3}}, false);
    EXPECT_TRUE(near(sample({59.6, 17.0}), land));  // inland Sweden at city zoom
}

// Moving the centre keeps the zoom, and moves the tiles and the names as they were drawn: going back over
// ground already seen draws no bitmap again, and the picture back at the start is the one first drawn there.
TEST_F(MapViewTest, APanMovesTheDrawnMapWithoutDrawingItAgain) {
    Screen::main().setScale(kPhoneScale);
    map->setRegion({{50, 10}, {12, 12}}, false);
    letNamesCome();
    MapCoordinate start = map->centerCoordinate();
    MapCoordinate moved = map->convertPoint({195 + 40, 422 + 25});
    double width = map->worldWidth();
    Compositor compositor;
    gfx::BitmapContext target({390, 844}, Screen::main().scale(), true);
    compositor.renderFrame(*window->layer(), target);
    auto pixels = [&] {
        auto image = target.makeImage();
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        auto* data = cairo_image_surface_get_data(surface);
        return std::vector<unsigned char>(
            data, data + cairo_image_surface_get_stride(surface) * image->pixelHeight());
    };
    auto first = pixels();
    EXPECT_GT(map->shownTileCount(), 1u);
    EXPECT_GT(map->shownLabelCount(), 3u);
    for (int round = 0; round < 2; ++round) {
        for (MapCoordinate at : {moved, start}) {
            map->setCenterCoordinate(at, false);
            runUntilIdle();
            EXPECT_EQ(map->worldWidth(), width);  // the zoom stays
            compositor.renderFrame(*window->layer(), target);
            EXPECT_GT(compositor.lastStats().damagedPixels, 0);
            if (round == 1) {
                EXPECT_EQ(compositor.lastStats().storesDrawn, 0u);
            }
        }
    }
    EXPECT_TRUE(pixels() == first);
    // Names follow the labels setting.
    map->setShowsLabels(false);
    EXPECT_EQ(map->shownLabelCount(), 0u);
}

// Names go where no marker is drawn: a city's name that would run under a marker stands on the other side of
// its point, or is left out.
TEST_F(MapViewTest, NamesStayClearOfMarkers) {
    struct LargeMarkers : MapViewDelegate {
        std::shared_ptr<MapAnnotationView> viewForAnnotation(
            MapView&, const std::shared_ptr<MapAnnotation>& a) override {
            auto marker = std::make_shared<MapAnnotationView>(a, "Large");
            marker->setBounds({0, 0, 160, 160});
            return marker;
        }
    };
    auto markers = std::make_shared<LargeMarkers>();
    map->delegate = markers;
    map->setRegion({{48.86, 2.35}, {20, 20}}, false);  // Paris in the middle
    letNamesCome();
    const gfx::Rect marker{195 - 80, 422 - 80, 160, 160};
    // Names overlapping the marker's square by more than a city's point.
    auto namesUnder = [&] {
        std::size_t n = 0;
        for (const auto& frame : map->shownLabelFrames()) {
            gfx::Rect overlap = frame.intersection(marker);
            if (!overlap.isNull() && overlap.width() * overlap.height() > 60) ++n;
        }
        return n;
    };
    ASSERT_GT(namesUnder(), 0u);
    map->addAnnotation(std::make_shared<MapPointAnnotation>(map->centerCoordinate()));
    EXPECT_EQ(namesUnder(), 0u);
    letNamesCome();
    EXPECT_EQ(namesUnder(), 0u);
    EXPECT_GT(map->shownLabelCount(), 0u);
}

// A placement that brings many new names makes a few of their layers a frame, so that no frame draws them
// all; the others keep their place meanwhile, and once the frames have run every name placed shows.
TEST_F(MapViewTest, NewNamesComeAFewAFrame) {
    Compositor compositor;
    gfx::BitmapContext target({390, 844}, Screen::main().scale(), true);
    // The whole world's names first, all of them made and drawn.
    letNamesCome();
    ASSERT_EQ(map->owedLabelCount(), 0u);
    compositor.renderFrame(*window->layer(), target);
    map->setRegion({{50, 10}, {30, 30}}, false);
    runUntilIdle();
    const std::size_t placed = map->shownLabelCount() + map->owedLabelCount();
    EXPECT_GE(map->shownLabelCount(), std::size_t(MapView::LabelsPerFrame));
    ASSERT_GT(map->owedLabelCount(), 0u);
    const auto firstFrames = map->shownLabelFrames();
    compositor.renderFrame(*window->layer(), target);
    EXPECT_LE(compositor.lastStats().storesDrawn, std::size_t(MapView::LabelsPerFrame));
    int frames = 0;
    for (; frames < 20 && map->owedLabelCount() > 0; ++frames) {
        std::size_t before = map->shownLabelCount();
        stepFrames(1);
        runUntilIdle();
        EXPECT_LE(map->shownLabelCount() - before, std::size_t(MapView::LabelsPerFrame));
        compositor.renderFrame(*window->layer(), target);
        EXPECT_LE(compositor.lastStats().storesDrawn, std::size_t(MapView::LabelsPerFrame));
    }
    EXPECT_EQ(map->owedLabelCount(), 0u);
    EXPECT_EQ(map->shownLabelCount(), placed);
    EXPECT_GT(frames, 0);
    // The names shown first stay where they were: the later ones take the places kept for them.
    auto all = map->shownLabelFrames();
    for (const auto& frame : firstFrames) EXPECT_NE(std::find(all.begin(), all.end(), frame), all.end());
    // With every name made, a frame at rest has nothing to draw.
    stepFrames(2);
    compositor.renderFrame(*window->layer(), target);
    EXPECT_EQ(compositor.lastStats().storesDrawn, 0u);
}

// While the map zooms, its tiles are shown stretched rather than drawn again each frame; once it rests they
// are drawn for the zoom reached, as a map set there at once shows them.
TEST_F(MapViewTest, AZoomStretchesTheTilesUntilTheMapRests) {
    map->setShowsLabels(false);
    map->setRegion({{50, 10}, {12, 12}}, false);
    runUntilIdle();
    Compositor compositor;
    gfx::BitmapContext target({390, 844}, Screen::main().scale(), true);
    compositor.renderFrame(*window->layer(), target);
    map->setRegion({{50, 10}, {10, 10}}, true);
    for (int frame = 0; frame < 40 && map->isMoving(); ++frame) {
        stepFrames(1);
        compositor.renderFrame(*window->layer(), target);
        if (frame > 0 && map->isMoving()) {
            EXPECT_LT(compositor.lastStats().storesDrawn, map->shownTileCount());
        }
    }
    ASSERT_FALSE(map->isMoving());
    runUntilIdle();
    compositor.renderFrame(*window->layer(), target);
    auto still = MapView::create({0, 0, 390, 844});
    still->setShowsLabels(false);
    still->layoutIfNeeded();
    still->setRegion({{50, 10}, {10, 10}}, false);
    runUntilIdle();
    gfx::BitmapContext flown({390, 844}, Screen::main().scale(), true),
        set({390, 844}, Screen::main().scale(), true);
    Compositor::draw(*map->layer(), flown);
    Compositor::draw(*still->layer(), set);
    auto a = flown.makeImage(), b = set.makeImage();
    int differing = 0;
    for (int y = 0; y < a->pixelHeight(); y += 3)
        for (int x = 0; x < a->pixelWidth(); x += 3) {
            gfx::Color p = a->pixelAt(x, y), q = b->pixelAt(x, y);
            differing +=
                std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue) > 0.1;
        }
    EXPECT_LT(differing, a->pixelWidth() * a->pixelHeight() / 9 / 50);  // shores a pixel off at most
}

// The tiles of a zoom reached are drawn on the workers, never in the frame: until they come, the tiles of
// the zoom left stand in for them, stretched (the larger ones when zooming in, the smaller when zooming out),
// so the map shows land where land is; each picture that comes is shown as it was drawn.
TEST_F(MapViewTest, ANewZoomShowsTheTilesAtHandUntilItsOwnAreDrawn) {
    // Tiles shown as drawn, with no bitmap of their own, are whole device pixels at the phone's scale.
    Screen::main().setScale(kPhoneScale);
    // Room for the tiles of three zooms at that scale, whatever other pictures the process keeps.
    auto& pictures = gfx::ImageBudget::shared();
    std::size_t saved = pictures.budget();
    pictures.setBudget(std::size_t(1) << 30);
    struct Restore {
        std::size_t bytes;
        ~Restore() { gfx::ImageBudget::shared().setBudget(bytes); }
    } restore{saved};
    map->setShowsLabels(false);
    const MapCoordinate land{50.1, 10.2};  // inland Germany
    Compositor compositor;
    gfx::BitmapContext target({390, 844}, Screen::main().scale(), true);
    auto landShown = [&] {
        compositor.renderFrame(*window->layer(), target);
        gfx::Point p = map->convertCoordinate(land);
        gfx::Color c =
            target.makeImage()->pixelAt(int(p.x * Screen::main().scale()), int(p.y * Screen::main().scale()));
        gfx::Color l = mapColor(MapData::palette.land);
        return std::abs(c.red - l.red) + std::abs(c.green - l.green) + std::abs(c.blue - l.blue) < 0.05;
    };
    map->setRegion({land, {12, 12}}, false);
    EXPECT_GT(map->tilesToDraw(), 0u);
    EXPECT_EQ(map->cachedTileCount(), 0u);
    EXPECT_FALSE(landShown());  // nothing at hand yet: the water
    runUntilIdle();
    EXPECT_EQ(map->tilesToDraw(), 0u);
    ASSERT_TRUE(landShown());
    for (double factor : {2.0, 0.25}) {
        SCOPED_TRACE(factor);
        std::size_t kept = map->cachedTileCount();
        map->zoomBy(factor, map->convertCoordinate(land), false);
        EXPECT_GT(map->tilesToDraw(), 0u);
        EXPECT_EQ(map->cachedTileCount(), kept);  // nothing drawn on the main thread
        EXPECT_TRUE(landShown());
        EXPECT_EQ(compositor.lastStats().storesDrawn, 0u);
        runUntilIdle();
        EXPECT_EQ(map->tilesToDraw(), 0u);
        EXPECT_GT(map->cachedTileCount(), kept);
        EXPECT_TRUE(landShown());
        EXPECT_EQ(compositor.lastStats().storesDrawn, 0u);
    }
}

// A map at rest asks nothing of the tile threads: laying it out again (as a screen around it may every frame)
// posts no work.
TEST_F(MapViewTest, AMapAtRestPostsNoWork) {
    for (auto region : {MapRegion{{10, 0}, {140, 360}}, MapRegion{{50, 10}, {12, 12}}}) {
        map->setRegion(region, false);
        runUntilIdle();
        for (int i = 0; i < 3; ++i) {
            map->setNeedsLayout();
            map->layoutIfNeeded();
            EXPECT_EQ(base::DispatchQueue::discardPendingForTesting(), 0u);
        }
    }
}

// A zoom shows its first step in the frame of the gesture that asks for it (a double tap too, whose flight
// takes its first step at once), and that frame draws no name and no marker again: they stand on whole
// device pixels, so the bitmaps they are shown from still match wherever the zoom moves them.
TEST_F(MapViewTest, AZoomMovesInItsFirstFrameWithoutDrawingNamesOrMarkersAgain) {
    Screen::main().setScale(kPhoneScale);
    delegate->make = [](MapView&,
                        const std::shared_ptr<MapAnnotation>& a) -> std::shared_ptr<MapAnnotationView> {
        auto marker = std::make_shared<MapAnnotationView>(a, "disc");
        marker->setBounds({0, 0, 33, 33});
        auto disc = gfx::BitmapContext({33, 33}, kPhoneScale, true);
        disc.setFillColor(gfx::Color(0.2, 0.4, 0.8));
        disc.fillEllipse({0, 0, 33, 33});
        marker->addSubview(std::make_shared<ImageView>(disc.makeImage()));
        return marker;
    };
    TestDriver driver(window);
    struct Case {
        const char* name;
        std::function<void()> start, end;
    };
    TouchSet fingers{std::make_shared<Touch>(), std::make_shared<Touch>()};
    for (const Case& c : {Case{"a pinch",
                               [&] {
                                   fingers[0]->locationInWindow = {165, 450};
                                   fingers[1]->locationInWindow = {225, 450};
                                   driver.touchesDown(fingers);
                                   driver.touchesMove(fingers, {{161.7, 450}, {228.3, 450}});
                               },
                               [&] { driver.touchesUp(fingers); }},
                          Case{"a double tap",
                               [&] {
                                   driver.tap({140.3, 300.6});
                                   stepFrames(2);
                                   driver.tap({140.3, 300.6});
                               },
                               [&] { stepFrames(40); }}}) {
        SCOPED_TRACE(c.name);
        map->setRegion({{50.03, 10.01}, {12.3, 12.3}}, false);
        map->removeAnnotations(map->annotations());
        map->addAnnotations({std::make_shared<MapPointAnnotation>(MapCoordinate{48.13, 11.57}),
                             std::make_shared<MapPointAnnotation>(MapCoordinate{50.11, 8.68}),
                             std::make_shared<MapPointAnnotation>(MapCoordinate{52.52, 13.4})});
        letNamesCome();
        ASSERT_GT(map->shownLabelCount(), 3u);
        Compositor compositor;
        gfx::BitmapContext target({390, 844}, kPhoneScale, true);
        compositor.renderFrame(*window->layer(), target);
        compositor.renderFrame(*window->layer(), target);
        double width = map->worldWidth();
        c.start();
        EXPECT_GT(map->worldWidth(), width);
        compositor.renderFrame(*window->layer(), target);
        EXPECT_GT(compositor.lastStats().damagedPixels, 0);
        EXPECT_EQ(compositor.lastStats().storesDrawn, 0u);
        c.end();
        runUntilIdle();
    }
}

}  // namespace
}  // namespace views

namespace views {
namespace {

// A map whose top left lies between two device pixels (a frame off the grid, or a scale such as 1.25) still
// shows its tiles edge to edge at rest: over open sea every pixel is the water's, with no lighter line where
// two tiles meet.
TEST_F(MapViewTest, TilesMeetWithoutSeamsWhereverTheMapStands) {
    map->setShowsLabels(false);
    const gfx::Color water = mapColor(MapData::palette.water);
    struct Case {
        double scale;
        gfx::Point origin;
    } cases[] = {{2, {0.25, 20.25}}, {1.25, {0, 21}}, {3, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Screen::main().setScale(c.scale);
        map->setFrame({c.origin, {380, 800}});
        map->layoutIfNeeded();
        map->setRegion({{25, -45}, {16, 16}}, false);  // the middle of the Atlantic
        runUntilIdle();
        ASSERT_GT(map->shownTileCount(), 1u);
        Compositor compositor;
        gfx::BitmapContext target({390, 844}, c.scale, true);
        compositor.renderFrame(*window->layer(), target);
        auto image = target.makeImage();
        int seams = 0;
        const int left = int(std::ceil(c.origin.x * c.scale)) + 1,
                  top = int(std::ceil(c.origin.y * c.scale)) + 1;
        const int right = int((c.origin.x + 380) * c.scale) - 2,
                  bottom = int((c.origin.y + 800) * c.scale) - 2;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                gfx::Color p = image->pixelAt(x, y);
                if (std::abs(p.red - water.red) + std::abs(p.green - water.green) +
                            std::abs(p.blue - water.blue) >
                        0.02 ||
                    p.alpha < 0.99)
                    ++seams;
            }
        EXPECT_EQ(seams, 0);
    }
}

}  // namespace
}  // namespace views
