// Animation tick for 1,000 animating layers; a 390 x 844 window at scale 3 with 200 layers rendered.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/ManualClock.h"
#include "gfx/Context.h"
#include "views/AnimationEngine.h"
#include "views/Renderer.h"
#include "views/View.h"

namespace {

struct ManualTime {
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    ManualTime() {
        base::DispatchQueue::setDeterministicForTesting(true);
        base::Clock::install(clock);
        views::AnimationEngine::shared().reset();
    }
    ~ManualTime() {
        views::AnimationEngine::shared().reset();
        base::Clock::install(nullptr);
        base::DispatchQueue::discardPendingForTesting();
        base::DispatchQueue::setDeterministicForTesting(false);
    }
};

void AnimationTick1000Layers(benchmark::State& state) {
    ManualTime time;
    auto root = views::View::create({0, 0, 390, 844});
    std::vector<std::shared_ptr<views::View>> views;
    for (int i = 0; i < 1000; ++i) {
        auto v = views::View::create({double(i % 30) * 12, double(i / 30) * 20, 10, 10});
        root->addSubview(v);
        views.push_back(v);
    }
    // Long animations, so that every tick has all 1,000 running; each tick also reads what is on screen.
    views::View::animate(1e6, [&] {
        for (auto& v : views) {
            v->setAlpha(0.2);
            v->setCenter({v->center().x + 100, v->center().y});
        }
    });
    double sum = 0;
    for (auto _ : state) {
        time.clock->advance(1.0 / 60);
        views::AnimationEngine::shared().tick();
        for (auto& v : views) sum += v->layer()->presentation().opacity;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(AnimationTick1000Layers)->Unit(benchmark::kMillisecond);

void RenderWindow200Layers(benchmark::State& state) {
    ManualTime time;
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    for (int i = 0; i < 200; ++i) {
        auto v = views::View::create({double(i % 10) * 38 + 4, double(i / 10) * 42 + 4, 34, 38});
        v->setBackgroundColor(gfx::Color(double(i % 7) / 7, double(i % 5) / 5, double(i % 3) / 3, 1));
        v->layer()->setCornerRadius(i % 2 ? 6 : 0);
        if (i % 4 == 0) {
            v->layer()->setBorderWidth(1);
            v->layer()->setBorderColor(gfx::Color::black());
        }
        if (i % 10 == 0) v->setAlpha(0.7);
        root->addSubview(v);
    }
    gfx::BitmapContext bitmap({390, 844}, 3, true);
    for (auto _ : state) views::Renderer::render(*root->layer(), bitmap);
}
BENCHMARK(RenderWindow200Layers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
