// The topics canvas's hot paths: one step of the force layout plus the magnification pass with 200 topics
// active (the unlimited setting shows 200), and a whole frame of the canvas while 37 topics (the default
// limit) settle (display-link tick with step, magnification and disc moves, then the composited render at
// 390 x 844 at scale 3), as the median of 50 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "ManualTime.h"
#include "ViewControllers/topics/TopicsScrollView.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "views/Compositor.h"
#include "views/Screen.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace {

using namespace murvel;

const char* const kTypes[] = {"media", "location", "event", "music", "message", "document", "tag", "contact"};

std::shared_ptr<gfx::Image> cover(int seed) {
    gfx::BitmapContext context({64, 48}, 1, true);
    context.setFillColor(
        gfx::Color::fromRGB255(40 + seed * 37 % 180, 80 + seed * 53 % 150, 120 + seed * 29 % 120));
    context.fillRect({0, 0, 64, 48});
    context.setFillColor(gfx::Color::fromWhite(1, 0.3));
    context.fillEllipse({10, 8, 30, 30});
    return context.makeImage();
}

std::vector<TopicsDiscItemPtr> topicList(int count) {
    std::vector<TopicsDiscItemPtr> items;
    for (int i = 0; i < count; ++i) {
        auto item = TopicsDiscItem::initWithZoom(0.5);
        item->uuid = "topic-" + std::to_string(i);
        item->displayName = "Topic number " + std::to_string(i);
        item->topicType = kTypes[i % 8];
        item->dentCount = 10 + i;
        item->state = i % 10 == 0 ? TopicsDiscItem::New : TopicsDiscItem::Explored;
        std::string digest = "d";
        digest += std::to_string(i);
        item->images = {TopicsDiscItemImage{cover(i), std::nullopt, std::move(digest), nullptr}};
        items.push_back(item);
    }
    return items;
}

void TopicsStepAndMagnification200(benchmark::State& state) {
    bench::ManualTime time;
    views::Screen::main().setScale(3);
    auto window = views::Window::create({0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto canvas = TopicsScrollView::create({0, 0, 390, 844});
    window->addSubview(canvas);
    canvas->setup();
    canvas->seedRandom(3);
    canvas->setTopicCountLimit(-1);
    canvas->setNewTopics(topicList(200));
    const auto& topics = canvas->topics();
    bool moving = false;
    for (auto _ : state) {
        canvas->setIdleTimeTicks(0);
        moving |= canvas->applyPhysicsOnData(topics, 0, topics.size());
        canvas->updateSizeWithDistanceToCenterAndScale(1, topics, 0, topics.size());
    }
    benchmark::DoNotOptimize(moving);
    state.counters["topics"] = static_cast<double>(topics.size());
}
BENCHMARK(TopicsStepAndMagnification200)->Unit(benchmark::kMillisecond);

void TopicsSettlingFrame37(benchmark::State& state) {
    bench::ManualTime time;
    views::Screen::main().setScale(3);
    time.clock->advance(1'700'000'000);
    auto window = views::Window::create({0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto canvas = TopicsScrollView::create({0, 0, 390, 844});
    canvas->setBackgroundColor(gfx::Color::fromRGB255(43, 38, 57));
    window->addSubview(canvas);
    canvas->setup();
    canvas->seedRandom(5);
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, 3, true);
    std::vector<double> times;
    double stores = 0, layers = 0, pixels = 0, frames = 0;
    for (auto _ : state) {
        // A fresh list each round: the discs pop in and settle. The last round's discs go first, as the view
        // clears its canvas before it sets a new list.
        state.PauseTiming();
        for (const auto& topic : canvas->topics())
            if (topic->topicBubbleView) topic->topicBubbleView->removeFromSuperview();
        canvas->setNewTopics(topicList(37));
        compositor.renderFrame(*window->layer(), target);
        state.ResumeTiming();
        times.clear();
        for (int i = 0; i < 50; ++i) {
            auto start = std::chrono::steady_clock::now();
            time.clock->advance(1.0 / 60);
            compositor.renderFrame(*window->layer(), target);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            const auto& stats = compositor.lastStats();
            stores += static_cast<double>(stats.storesDrawn);
            layers += static_cast<double>(stats.layersVisited);
            pixels += static_cast<double>(stats.damagedPixels);
            ++frames;
        }
        std::nth_element(times.begin(), times.begin() + 25, times.end());
        state.SetIterationTime(times[25]);
    }
    state.counters["running"] = canvas->physicsEngineRunning() ? 1 : 0;
    // Per frame: backing stores drawn again, layers looked at, pixels repainted.
    state.counters["stores"] = frames > 0 ? stores / frames : 0;
    state.counters["layers"] = frames > 0 ? layers / frames : 0;
    state.counters["pixels"] = frames > 0 ? pixels / frames : 0;
}
BENCHMARK(TopicsSettlingFrame37)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
