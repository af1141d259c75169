// PageIntoIndex/5000: one page of 64 persons given to the items of a 5,000-person index of placeholders (26
// sections), at a different place each time, as the "All" order fills what comes into view (data only; the
// page's JSON is parsed once, outside the measure).
// Scroll: one frame of the people grid (layout, cell reuse, render) at 390 x 844 at scale 3 while scrolling
// through 5,000 loaded people with pictures; the median frame over 300 is the counter "median_ms". Every
// person comes into view for the first time, so the cells pop their pictures in as they arrive.
// ScrollSeen: the same over people shown before (scrolling back): the pictures show at once, without a pop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ManualTime.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "base/Json.h"
#include "gfx/Context.h"
#include "model/IndexSections.h"
#include "model/PeopleCellData.h"
#include "ui/AnimatedPeopleLoadingView.h"
#include "views/Renderer.h"

namespace {

constexpr int kPeople = 5000;
constexpr int kLetters = 26;

std::string personJson(int i) {
    char letter = static_cast<char>('A' + i * kLetters / kPeople);
    std::string name = std::string(1, letter) + "person " + std::to_string(i);
    return R"({"id":"p)" + std::to_string(i) + R"(","fullName":")" + name + R"(","displayName":")" + name +
           R"(","abbreviatedName":")" + std::string(1, letter) + R"(P","partition":")" +
           std::string(1, letter) + R"(","phones":["tel:+46 70 )" + std::to_string(i) + R"("],"emails":[]})";
}

base::Array pageAt(int offset, int count) {
    std::string json = "[";
    for (int i = offset; i < offset + count && i < kPeople; ++i) {
        if (i > offset) json += ",";
        json += personJson(i);
    }
    json += "]";
    return *base::Json::parse(json).value().getArray();
}

base::Array indexJson() {
    std::string json = "[";
    int first = 0;
    for (int l = 0; l < kLetters; ++l) {
        // The persons whose letter is l: i * 26 / 5000 == l.
        int count = 0;
        while (first + count < kPeople && (first + count) * kLetters / kPeople == l) ++count;
        json += std::string(l ? "," : "") + R"({"partition":")" + std::string(1, static_cast<char>('A' + l)) +
                R"(","count":)" + std::to_string(count) + R"(,"offset":)" + std::to_string(first) + "}";
        first += count;
    }
    return *base::Json::parse(json + "]").value().getArray();
}

void PageIntoIndex(benchmark::State& state) {
    murvel::IndexSections<murvel::PeopleCellData> data(&murvel::PeopleCellData::PeopleCellDataPlaceholder,
                                                       &murvel::PeopleCellData::PeopleCellDataWithData);
    for (const auto& entry : indexJson()) {
        const auto& d = *entry.getDictionary();
        data.updateDataWithPlaceHolderInfoInPartition(
            d.getString("partition")->str(), static_cast<std::int64_t>(d.get("count").doubleValue()));
    }
    std::vector<base::Array> pages;
    for (int offset = 0; offset < kPeople; offset += 64 * 7) pages.push_back(pageAt(offset, 64));
    std::size_t n = 0;
    for (auto _ : state) {
        std::int64_t offset = static_cast<std::int64_t>((n % pages.size()) * 64 * 7);
        auto filled = data.receiveAlphaData(pages[n % pages.size()], offset);
        benchmark::DoNotOptimize(filled);
        // The visible span that follows: what the grid asks before loading.
        benchmark::DoNotOptimize(data.placeholderSpan({filled.front(), filled.back()}));
        ++n;
    }
}
BENCHMARK(PageIntoIndex)->Name("PageIntoIndex/5000")->Unit(benchmark::kMicrosecond);

std::shared_ptr<gfx::Image> portrait(int seed) {
    gfx::BitmapContext c({96, 96}, 1, true);
    c.setFillColor(gfx::Color::fromRGB255(60 + seed * 37 % 150, 80 + seed * 53 % 140, 90 + seed * 71 % 130));
    c.fillRect({0, 0, 96, 96});
    c.setFillColor(gfx::Color::fromRGB255(236, 205, 180));
    c.fillEllipse({30, 16, 36, 40});
    c.fillEllipse({12, 62, 72, 60});
    return c.makeImage();
}

void scrollFrames(benchmark::State& state, bool seen) {
    bench::ManualTime time;
    auto people = murvel::PeopleViewController::create();
    people->loadViewIfNeeded();
    auto root = people->view();
    root->setFrame({0, 0, 390, 844});
    people->actionForSortButton(murvel::PeopleViewController::All);
    people->receiveIndexData(indexJson());
    std::vector<std::shared_ptr<gfx::Image>> pictures;
    for (int i = 0; i < 12; ++i) pictures.push_back(portrait(i));
    for (int offset = 0; offset < kPeople; offset += 64) people->receiveData(pageAt(offset, 64), offset);
    int i = 0;
    for (const auto& section : *people->data().data())
        for (const auto& item : section) {
            if (i++ % 4 != 3) item->setCachedImage(pictures[static_cast<std::size_t>(i) % pictures.size()]);
            if (seen) item->setPopupDone(true);
        }
    // The grid as it stands after loading: the cover gone, the animations done.
    people->animatedLoadingView()->stopAnimation();
    people->animatedLoadingView()->setHidden(true);
    auto grid = people->collection();
    grid->layoutIfNeeded();
    time.clock->advance(2);
    gfx::BitmapContext bitmap({390, 844}, 3, true);
    std::vector<double> frames;
    double y = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        y += 37;
        if (y > grid->contentSize().height - 844) y = 0;
        grid->setContentOffset({0, y});
        grid->layoutIfNeeded();
        views::Renderer::render(*root->layer(), bitmap);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        time.clock->advance(1.0 / 60);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["cells_made"] = static_cast<double>(grid->cellsCreated());
}
void Scroll(benchmark::State& state) {
    scrollFrames(state, false);
}
void ScrollSeen(benchmark::State& state) {
    scrollFrames(state, true);
}
BENCHMARK(Scroll)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollSeen)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
