// The places map's hot paths: a whole frame of the map while a finger pans it over Europe with 200 cluster
// discs (camera, annotation placement, drawn tiles and city names, composited render at 390 x 844 at scale
// 3), as the median of 50 frames; and one region change whose answer holds 500 new clusters against 500 on
// the map (decoding, the diff, adding and removing the annotations, the disc pictures of the new ones).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ManualTime.h"
#include "ViewControllers/places/ClusterAnnotationView.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "gfx/Context.h"
#include "views/Compositor.h"
#include "views/Screen.h"
#include "views/Window.h"

namespace {

using namespace murvel;

// clusters() picks from this list with i % 6, so the modulus has to change with the number of
// entries.
const char* const kPlaceCategories[] = {"message", "document", "media", "event", "contact", "music"};

// Builds an answer in the form that clustersFromAnswer takes. The generator is seeded by the
// caller, so the same count and seed give the same clusters in every run, and timings stay
// comparable.
base::Value clusters(int count, int seed) {
    std::mt19937 random(seed);
    base::Array::Storage items;
    for (int i = 0; i < count; ++i) {
        // Hundredths of a degree: a draw that leaves 1234 after the modulus gives latitude 52.34.
        // Latitudes run from 40 to 59.99 and longitudes from -5 to 24.99, around the centre (50,
        // 10) that both benchmarks set.
        double latitude = 40 + (random() % 2000) / 100.0, longitude = -5 + (random() % 3000) / 100.0;
        items.push_back(base::Value(
            base::Dictionary{{"category", kPlaceCategories[i % 6]},
                             {"count", std::int64_t(1 + random() % 400)},
                             {"location", base::Dictionary{{"latitude", latitude}, {"longitude", longitude}}},
                             {"filter", base::Dictionary{{"operation", "inArea"},
                                                         {"minLatitude", latitude},
                                                         {"minLongitude", longitude},
                                                         {"latitudeSpan", 1.0},
                                                         {"longitudeSpan", 1.0}}}}));
    }
    return base::Value(base::Dictionary{{"dentClusters", base::Array(std::move(items))}});
}

class ClusterViews : public views::MapViewDelegate {
public:
    std::shared_ptr<views::MapAnnotationView> viewForAnnotation(
        views::MapView& map, const std::shared_ptr<views::MapAnnotation>& a) override {
        // A reused view still carries its earlier annotation, so it is given the new one before it
        // goes back to the map.
        if (auto reused = map.dequeueReusableAnnotationView(ClusterAnnotationView::ReuseIdentifier)) {
            reused->setAnnotation(a);
            return reused;
        }
        return ClusterAnnotationView::create(a);
    }
};

void PlacesPanFrame200Clusters(benchmark::State& state) {
    bench::ManualTime time;
    views::Screen::main().setScale(3);
    auto window = views::Window::create({0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto map = views::MapView::create({0, 0, 390, 844});
    auto delegate = std::make_shared<ClusterViews>();
    map->delegate = delegate;
    window->addSubview(map);
    map->layoutIfNeeded();
    map->setRegion({{50, 10}, {12, 12}}, false);
    auto made = PlacesViewController::clustersFromAnswer(clusters(200, 1), nullptr);
    map->addAnnotations({made.begin(), made.end()});
    // Sixty steps of 1/60 make one second on the manual clock, passed before any frame is timed.
    for (int i = 0; i < 60; ++i) time.clock->advance(1.0 / 60);  // popped in
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, 3, true);
    // One frame is drawn ahead of the loop, so that the cost of the very first rendering stays out
    // of the measured times.
    compositor.renderFrame(*window->layer(), target);
    // Taken once, as the fixed point that the pan swings around.
    auto centre = map->centerCoordinate();
    // Runs on across iterations, so the next batch of 50 frames continues the path instead of
    // jumping back to its start.
    int frame = 0;
    std::vector<double> times;
    double stores = 0, frames = 0;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < 50; ++i, ++frame) {
            auto start = std::chrono::steady_clock::now();
            // A finger moving back and forth: 4 points a frame.
            double dx = 120 * std::sin(frame * 0.033), dy = 60 * std::cos(frame * 0.021);
            // Finds where the starting centre now lies on the screen and offsets from there. The
            // offsets therefore don't add up from frame to frame, and the map stays within 120 by
            // 60 points of its start.
            gfx::Point p = map->convertCoordinate(centre);
            map->setCenterCoordinate(map->convertPoint({p.x + dx, p.y + dy}), false);
            // Inside the timed span, so work that falls due on the clock counts towards the frame.
            time.clock->advance(1.0 / 60);
            compositor.renderFrame(*window->layer(), target);
            stores += double(compositor.lastStats().storesDrawn);
            ++frames;
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // Index 25 of 50 is the upper of the two middle values. A different frame count needs a
        // different index here and in the next line.
        std::nth_element(times.begin(), times.begin() + 25, times.end());
        // In seconds, as the library expects; the reported time is thus one median frame, not the
        // batch of 50.
        state.SetIterationTime(times[25]);
    }
    state.counters["annotations"] = static_cast<double>(map->annotations().size());
    state.counters["tiles"] = static_cast<double>(map->cachedTileCount());
    // A mean over the frames of all iterations, unlike the time, which is a median within each
    // iteration.
    state.counters["stores/frame"] = frames > 0 ? stores / frames : 0;
}
BENCHMARK(PlacesPanFrame200Clusters)->UseManualTime()->Unit(benchmark::kMillisecond);

// The map is in no window here and no frame is rendered, so the figure covers the change of
// annotations without drawing.
void PlacesRegionChange500And500(benchmark::State& state) {
    bench::ManualTime time;
    views::Screen::main().setScale(3);
    auto map = views::MapView::create({0, 0, 390, 844});
    auto delegate = std::make_shared<ClusterViews>();
    map->delegate = delegate;
    map->layoutIfNeeded();
    map->setRegion({{50, 10}, {12, 12}}, false);
    // Different seeds give the two answers different clusters; both are built once, outside the
    // loop.
    auto oldAnswer = clusters(500, 2), newAnswer = clusters(500, 3);
    for (auto _ : state) {
        state.PauseTiming();
        // Clears what the previous iteration left. The list is copied first, so that removal
        // doesn't work from the list it is changing.
        map->removeAnnotations(std::vector<std::shared_ptr<views::MapAnnotation>>(map->annotations()));
        auto shown = PlacesViewController::clustersFromAnswer(oldAnswer, nullptr);
        map->addAnnotations({shown.begin(), shown.end()});
        time.clock->advance(1);  // the shown discs have popped in before the next region arrives
        state.ResumeTiming();
        auto fresh = PlacesViewController::clustersFromAnswer(newAnswer, nullptr);
        std::vector<PlacesClusterPtr> inserted, deleted;
        // `fresh` is moved from here and must not be read afterwards; the two output lists drive
        // the changes below.
        PlacesViewController::sortNewAnnotations(std::move(fresh), map->annotations(), inserted, deleted);
        // Adding comes before removing, so for a moment the map holds the old clusters together
        // with the inserted ones.
        map->addAnnotations({inserted.begin(), inserted.end()});
        map->removeAnnotations({deleted.begin(), deleted.end()});
        benchmark::DoNotOptimize(map->annotations().size());
    }
}
BENCHMARK(PlacesRegionChange500And500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
