// One switch between two primary views in the root container's window (390 x 844 at scale 3): the whole
// view-change sequence with its animations run to the end on the manual clock, then one rendered frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "ManualTime.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/ManualClock.h"
#include "gfx/Context.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Renderer.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace {

using bench::ManualTime;

void Switch(benchmark::State& state) {
    ManualTime time;
    auto page = std::make_shared<murvel::WindowController>();
    auto window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    auto& menu = *page->wheelsMenu();
    menu.showPrimaryViewWithId("feed");
    menu.showPrimaryViewWithId("timeline");
    views::TestDriver::advance(2);
    const char* ids[] = {"feed", "timeline"};
    int next = 0;
    gfx::BitmapContext frame({390, 844}, 3, true);
    for (auto _ : state) {
        menu.showPrimaryViewWithId(ids[next]);
        next ^= 1;
        views::TestDriver::advance(1);  // the menu's slide (0.6 s and 0.12 s late) and the buttons' fade end
        views::Renderer::render(*window->layer(), frame);
    }
    window.reset();
    views::Application::shared().reset();
}
BENCHMARK(Switch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
