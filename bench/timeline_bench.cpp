// The timeline's hot paths: one step of the force model with 2,000 discs in range (at most 100 neighbour
// checks each), a frame of the rulers during a cross-fade at 390 x 844 at scale 3 (drawn whole, and in pieces
// as the view shows them, with a step of the load marks' march), the pictures of the 200
// new discs of one answer, and a whole frame of the timeline view during a pinch-zoom with 2,000 discs in
// its load window (zoom step, physics, rulers, disc layers, composited render), as the median of 50 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "ManualTime.h"
#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "ViewControllers/timeline/TimelinePhysics.h"
#include "ViewControllers/timeline/TimelineRulersLayer.h"
#include "ViewControllers/timeline/TimelineView.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "views/Compositor.h"
#include "views/Screen.h"
#include "views/Window.h"

namespace {

using namespace murvel;

const char* const kCategories[] = {"document", "media", "contact", "message", "event", "music"};

// 2,000 discs of a month at 6.5e-5 points per second in two columns beside the axis, sorted by position
// (oldest first), each a little off its anchor so that springs and pushes both work.
std::vector<TimelineDiscItemPtr> monthOfDiscs(std::size_t count) {
    std::mt19937 random(3);
    std::vector<TimelineDiscItemPtr> discs;
    double top = TimelineRulersLayer::positionFromDate(base::Date(1'425'168'000));  // 2015-03-01
    for (std::size_t i = 0; i < count; ++i) {
        double position = top + 2'678'400.0 * double(count - i) / double(count);
        auto disc =
            TimelineDiscItem::newDiscItemWithCategory(kCategories[i % 6], 1 + random() % 300, position, 2, 0);
        disc->setAnchorX(i % 2 ? 95 : 295);
        disc->setAnchorY(position);
        disc->setX(disc->anchorX() + double(random() % 11) - 5);
        disc->setY(position + double(random() % 20001) - 10000);
        disc->setRadius(disc->wantedRadius());
        discs.push_back(disc);
    }
    return discs;
}

void TimelinePhysicsStep2000(benchmark::State& state) {
    auto discs = monthOfDiscs(2000);
    TimelinePhysics physics({0, 0, 390, 844}, 11);
    physics.updateScale(6.5e-5);
    bool moving = false;
    for (auto _ : state) moving |= physics.applyPhysicsOnData(discs, 0, discs.size());
    benchmark::DoNotOptimize(moving);
}
BENCHMARK(TimelinePhysicsStep2000)->Unit(benchmark::kMillisecond);

void TimelineRulersCrossFadeFrame(benchmark::State& state) {
    bench::ManualTime time;
    time.clock->advance(1'700'000'000);
    auto rulers = TimelineRulersLayer::create();
    rulers->setBounds({0, 0, 390, 844});
    rulers->setContentInset({89, 0, 0, 0});
    // Between days and months (r = 0.00172 / 0.0015 = 1.15): both kinds of section are drawn.
    double scale = 0.0015;
    double position = TimelineRulersLayer::positionFromDate(base::Date(1'700'000'000));
    auto status = std::make_shared<TimelineLoadStatus>();
    status->startPosition = position - 86400;
    status->endPosition = position;
    rulers->updateLoadStatuses({status});
    gfx::BitmapContext context({390, 844}, 3);
    double step = 0;
    for (auto _ : state) {
        step += 3;  // scrolling 3 points a frame
        rulers->updateScale(scale, position * scale - 422 + step);
        context.clearRect({0, 0, 390, 844});
        rulers->drawInContext(context);
    }
}
BENCHMARK(TimelineRulersCrossFadeFrame)->Unit(benchmark::kMillisecond);

// The rulers as the timeline view shows them (in pieces, composited into a kept frame at scale 3): a frame of
// a zoom through the cross-fade of days over months (the factor breathing between r = 1.2 and 1, about the
// middle of the screen), and (argument 1) a step of the load marks' march at rest. `stores` counts the
// bitmaps a frame made again on median, `Mpx` the pixels repainted.
void TimelineRulersPiecesFrame(benchmark::State& state) {
    bench::ManualTime time;
    time.clock->advance(1'700'000'000);
    const bool march = state.range(0) == 1;
    auto root = views::Layer::create();
    root->setFrame({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    auto rulers = TimelineRulersLayer::create();
    rulers->setFrame({0, 0, 390, 844});
    rulers->setContentInset({89, 0, 0, 0});
    rulers->setDrawsInPieces(true);
    root->addSublayer(rulers);
    double position = TimelineRulersLayer::positionFromDate(base::Date(1'700'000'000));
    auto status = std::make_shared<TimelineLoadStatus>();
    status->startPosition = position - 86400 * 30;
    status->endPosition = position + 86400 * 30;
    rulers->updateLoadStatuses({status});
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, 3, true);
    std::vector<double> stores, pixels;
    int frame = 0;
    for (auto _ : state) {
        double scale = march ? 0.0015 : 0.00172 / std::pow(1.2, 0.5 + 0.5 * std::sin(frame * 0.05));
        ++frame;
        rulers->updateScale(scale, position * scale - 422);
        rulers->redraw();
        compositor.renderFrame(*root, target);
        stores.push_back(static_cast<double>(compositor.lastStats().storesDrawn));
        pixels.push_back(static_cast<double>(compositor.lastStats().damagedPixels) / 1e6);
    }
    auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    state.counters["stores"] = median(stores);
    state.counters["Mpx"] = median(pixels);
}
BENCHMARK(TimelineRulersPiecesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void TimelineDiscPictures200(benchmark::State& state) {
    views::Screen::main().setScale(3);
    auto discs = monthOfDiscs(200);
    gfx::BitmapContext photoContext({60, 60}, 3, true);
    photoContext.setFillColor(gfx::Color(0.3, 0.5, 0.7));
    photoContext.fillAll();
    auto photo = photoContext.makeImage();
    for (std::size_t i = 0; i < discs.size(); i += 4) discs[i]->photoImage = photo;
    std::size_t made = 0;
    for (auto _ : state) {
        for (const auto& disc : discs) {
            double side = 2 * disc->wantedRadius();
            auto image = disc->photoImage ? disc->finalizeDiscImageWithSize({side, side})
                                          : disc->finalizeIconWithSize({side, side});
            made += TimelineDiscItem::finalizeLayer(image) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(made);
}
BENCHMARK(TimelineDiscPictures200)->Unit(benchmark::kMillisecond);

// A frame of the timeline while two fingers pinch: the zoom factor breathes between 6e-4 and 2e-3 points
// per second (the month level) about the middle of the screen over 2,000 discs of one month.
void TimelinePinchFrame2000Discs(benchmark::State& state) {
    bench::ManualTime time;
    views::Screen::main().setScale(3);
    time.clock->advance(1'426'000'000);  // March 2015
    auto window = views::Window::create({0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto view = TimelineView::create({0, 0, 390, 844});
    window->addSubview(view);
    view->seedRandom(4);
    view->setup();
    view->layoutIfNeeded();
    base::Date month = TimelineView::alignTimeToPeriod(base::Date(1'426'000'000), 2);
    view->setPosition(base::Date(1'426'000'000), 1e-3, 0.5, true);
    // 2,000 clusters of the month's days and hours (the force model gets all of them in range).
    std::mt19937 random(8);
    std::vector<TimelineDiscItemPtr> discs;
    for (int i = 0; i < 2000; ++i) {
        double t = month.timeIntervalSince1970() + 86'400.0 * 30 * i / 2000;
        discs.push_back(TimelineDiscItem::newDiscItemWithCategory(
            kCategories[i % 6], 1 + random() % 500, TimelineRulersLayer::positionFromDate(base::Date(t)), 2,
            static_cast<std::int64_t>(t)));
    }
    view->updateData(discs, 2, month);
    for (int i = 0; i < 60; ++i) time.clock->advance(1.0 / 60);  // grown in
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, 3, true);
    compositor.renderFrame(*window->layer(), target);
    view->pinchBegan();
    // Each iteration is one whole pinch out to 1.8 times and in to 1/1.8 and back (126 frames), so that the
    // medians do not hang on where in the pinch the last iteration happened to be.
    constexpr int kCycle = 126;
    std::vector<double> times, viewTimes, renderTimes;
    auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    for (auto _ : state) {
        times.clear();
        viewTimes.clear();
        renderTimes.clear();
        for (int frame = 0; frame < kCycle; ++frame) {
            auto start = std::chrono::steady_clock::now();
            view->pinchChanged(std::pow(1.8, std::sin(frame * 0.05)), 422);
            time.clock->advance(1.0 / 60);
            auto rendering = std::chrono::steady_clock::now();
            compositor.renderFrame(*window->layer(), target);
            auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double>(end - start).count());
            viewTimes.push_back(std::chrono::duration<double>(rendering - start).count());
            renderTimes.push_back(std::chrono::duration<double>(end - rendering).count());
        }
        state.SetIterationTime(median(times));
    }
    // The frame's two halves (medians of the last pinch's frames, ms): the view's own work, and the render.
    state.counters["view_ms"] = median(viewTimes) * 1e3;
    state.counters["render_ms"] = median(renderTimes) * 1e3;
    state.counters["discs"] = static_cast<double>(view->discs().size());
    // What the last frame drew: operations placed, bitmaps made again, millions of pixels repainted, and
    // millions of pixels of bitmaps and fills drawn where nothing opaque above covers them.
    const auto& stats = compositor.lastStats();
    state.counters["ops"] = static_cast<double>(stats.operations);
    state.counters["stores"] = static_cast<double>(stats.storesDrawn);
    state.counters["Mpx"] = static_cast<double>(stats.damagedPixels) / 1e6;
    state.counters["placedMpx"] = static_cast<double>(stats.pixelsPlaced) / 1e6;
    state.counters["hidden"] = static_cast<double>(stats.operationsHidden);
    // The last frame as a picture, to compare the pixels of two builds.
    if (const char* path = std::getenv("MURVEL_BENCH_FRAME_PNG"))
        cairo_surface_write_to_png(cairo_get_target(target.cairo()), path);
}
BENCHMARK(TimelinePinchFrame2000Discs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
