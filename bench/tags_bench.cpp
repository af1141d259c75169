// Index: the placeholders of a 10,000-tag index (26 letters) and a page of 64 placed into them at position
// 5,000, data only. Scroll: one frame of the tags view's grid (layout, cell reuse, render) at 390 x 844 at
// scale 3 while scrolling through 2,000 loaded tags in the alphabetic order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ManualTime.h"
#include "ViewControllers/tags/TagViewController.h"
#include "base/Value.h"
#include "gfx/Context.h"
#include "model/IndexSections.h"
#include "model/TagCellData.h"
#include "views/CollectionView.h"
#include "views/Renderer.h"

namespace {

using bench::ManualTime;

// Splits the total into at most 26 runs of equal length, rounded up so that the letters cannot
// pass Z. For 10,000 tags a run is 10,025 / 26 = 385: A to Y get 385 each and Z, starting at
// 9,625, gets the 375 left. A total of 0 gives an empty index.
base::Array indexOf(int total) {
    base::Array index;
    int per = (total + 25) / 26;
    for (int start = 0, letter = 0; start < total; start += per, ++letter)
        index.push_back(base::Dictionary{{"partition", std::string(1, char('A' + letter))},
                                         {"count", std::min(per, total - start)},
                                         {"offset", start}});
    return index;
}

// Uses the same run length as indexOf, so for an equal total each entry's partition agrees with
// the index. The 64 entries from 5,000 straddle two letters, since M starts at 12 x 385 = 4,620
// and N at 5,005.
base::Array page(int offset, int count, int total) {
    base::Array entries;
    int per = (total + 25) / 26;
    for (int i = offset; i < offset + count && i < total; ++i) {
        std::string name = std::string(1, char('a' + i / per)) + "tag " + std::to_string(i);
        entries.push_back(base::Dictionary{{"id", name},
                                           {"displayName", name},
                                           {"fullName", name},
                                           {"abbreviatedName", std::string(1, char('A' + i / per))},
                                           {"deetName", i % 7 == 0 ? "tagfenro" : "tag"},
                                           {"deetCategory", 1},
                                           {"partition", std::string(1, char('A' + i / per))}});
    }
    return entries;
}

void Index10000(benchmark::State& state) {
    auto index = indexOf(10000);
    auto entries = page(5000, 64, 10000);
    for (auto _ : state) {
        // The list is new each round because a filled one would not repeat the work; its
        // construction and destruction are therefore timed, while the index and the entries are
        // made once outside the loop.
        murvel::IndexSections<murvel::TagCellData> list(
            [](std::string p) { return murvel::TagCellData::TagCellDataPlaceholder(std::move(p)); },
            [](base::Dictionary e) { return murvel::TagCellData::TagCellDataWithData(std::move(e)); });
        auto result = list.receiveIndexData(index);
        auto changed = list.receiveAlphaData(entries, 5000);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(Index10000)->Name("TagIndex/10000+64")->Unit(benchmark::kMicrosecond);

void Scroll(benchmark::State& state) {
    ManualTime time;
    const int total = 2000;
    auto tags = murvel::TagViewController::create();
    tags->loadViewIfNeeded();
    tags->actionForSortButton(0);
    tags->receiveIndexData(indexOf(total));
    // The last of the 32 pages starts at 1,984 and is cut to 16 entries by the total.
    for (int offset = 0; offset < total; offset += 64) tags->receiveData(page(offset, 64, total), offset);
    auto root = tags->view();
    auto collection = tags->collection();
    // Laid out once before the loop, so that the first timed frame does not pay for the initial
    // layout.
    collection->layoutIfNeeded();
    gfx::BitmapContext bitmap({390, 844}, 3, true);
    std::vector<double> frames;
    double y = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        y += 37;
        // Past the last offset that still fills the screen the scroll starts again at the top.
        if (y > collection->contentSize().height - 844) y = 0;
        collection->setContentOffset({0, y});
        collection->layoutIfNeeded();
        views::Renderer::render(*root->layer(), bitmap);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The library reports a mean, so the median is taken here from the frames' own times; for 200
    // frames it is element 100 of the sorted list.
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["cells_made"] = static_cast<double>(collection->cellsCreated());
}
// A fixed count makes each run scroll through the same offsets, whatever the speed of the machine.
BENCHMARK(Scroll)->Name("TagsScroll")->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
