// Feed/5000: 125 pages of 40 records, parsed and turned into cards, deduplicated (digests and perceptual
// hashes) and grouped into day sections, against FeedJsonParse/5000, the bare JSON parse of the same pages.
// The feed's letting go of its 5,000 records afterwards is timed apart (the counter "teardown_ms").
// FeedOverParse/5000: the two of them back to back in every iteration, so that both meet the same load on a
// shared machine; the median of the iterations' ratios of feed to parse is the counter "ratio" (with the
// medians "parse_ms" and "feed_ms").
// Scroll: one frame of the feed (layout, cell reuse, render) at 390 x 844 at scale 3 while scrolling through
// loaded cards; the median frame over 200 is the counter "median_ms". Scroll/0 in the simple view mode,
// Scroll/3 in the detailed one, whose cards show their tag plates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ManualTime.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/ManualClock.h"
#include "gfx/Context.h"
#include "model/QueryVelloRetriever.h"
#include "views/AnimationEngine.h"
#include "views/Renderer.h"

namespace {

using murvel::CollectionDataSource;

using bench::ManualTime;

std::string hashText(std::uint64_t h) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint64_t acc = 0;
    int bits = 0;
    for (int b = 7; b >= 0; --b) {
        acc = (acc << 8) | ((h >> (b * 8)) & 0xFF);
        bits += 8;
        while (bits >= 6) out += alphabet[(acc >> (bits -= 6)) & 63];
    }
    if (bits) out += alphabet[(acc << (6 - bits)) & 63];
    return out;
}

// Pages of records like the backend's: a few per hour over months, a third photos with hashes, every
// fiftieth record a repeat of an earlier digest.
std::vector<std::string> makePages(int records, bool photos = true) {
    static const char* kinds[] = {"note", "mail", "event", "call", "sms", "contact"};
    std::vector<std::string> pages;
    std::uint64_t seed = 12345;
    auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    std::string page = "[";
    int inPage = 0;
    for (int i = 0; i < records; ++i) {
        bool photo = photos && i % 3 == 0;
        double date = 1735600000.0 - i * 1800.0;
        std::string digest = "d" + std::to_string(i % 50 == 49 ? i - 7 : i) + "Xq3v9ZkPw0aB7cLmN2oQ";
        if (inPage) page += ",";
        page += R"({"dentId":)" + std::to_string(i) + R"(,"id":)" + std::to_string(i) + R"(,"date":)" +
                std::to_string(date) + R"(,"category":")" + (photo ? "image" : kinds[i % 6]) +
                R"(","title":"Record number )" + std::to_string(i) +
                R"(","providerTypeName":"Photos","contentType":"text/plain","digest":")" + digest + "\"";
        if (photo) page += R"(,"perceptualHash":")" + hashText(next()) + "\"";
        page +=
            R"(,"searchTokens":[{"name":"tagfenro","value":"beach","displayValue":"beach","category":2}]})";
        if (++inPage == 40) {
            pages.push_back(page + "]");
            page = "[";
            inPage = 0;
        }
    }
    if (inPage) pages.push_back(page + "]");
    return pages;
}

void parsePages(const std::vector<std::string>& pages) {
    for (const auto& page : pages) {
        auto value = base::Json::parse(page);
        benchmark::DoNotOptimize(value);
    }
}

// The pages read into a new feed, as its answers arrive.
std::shared_ptr<CollectionDataSource> readIntoFeed(const std::vector<std::string>& pages) {
    auto source = std::make_shared<CollectionDataSource>();
    std::uint64_t offset = 0;
    for (const auto& page : pages) {
        auto value = base::Json::parse(page);
        auto records = murvel::QueryVelloRetriever::dentsFromArray(value->array());
        auto count = records.size();
        source->pageArrived(std::move(records), offset);
        offset += count;
    }
    benchmark::DoNotOptimize(source->sectionCount());
    return source;
}

void FeedJsonParse5000(benchmark::State& state) {
    auto pages = makePages(5000);
    for (auto _ : state) parsePages(pages);
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(FeedJsonParse5000)->Name("FeedJsonParse/5000")->Unit(benchmark::kMillisecond);

void Feed5000(benchmark::State& state) {
    ManualTime time;
    auto pages = makePages(5000);
    double teardown = 0;
    for (auto _ : state) {
        auto source = readIntoFeed(pages);
        // The feed keeps its records until it is left: letting them go is not part of reading them, and is
        // reported on its own.
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        source.reset();
        teardown +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5000);
    state.counters["teardown_ms"] =
        state.iterations() ? teardown / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(Feed5000)->Name("Feed/5000")->Unit(benchmark::kMillisecond);

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void FeedOverParse5000(benchmark::State& state) {
    ManualTime time;
    auto pages = makePages(5000);
    std::vector<double> parses, feeds, ratios;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        parsePages(pages);
        auto parsed = std::chrono::steady_clock::now();
        auto source = readIntoFeed(pages);
        auto read = std::chrono::steady_clock::now();
        source.reset();
        parses.push_back(std::chrono::duration<double, std::milli>(parsed - start).count());
        feeds.push_back(std::chrono::duration<double, std::milli>(read - parsed).count());
        ratios.push_back(feeds.back() / parses.back());
    }
    state.counters["parse_ms"] = medianOf(parses);
    state.counters["feed_ms"] = medianOf(feeds);
    state.counters["ratio"] = medianOf(ratios);
}
BENCHMARK(FeedOverParse5000)->Name("FeedOverParse/5000")->Iterations(200)->Unit(benchmark::kMillisecond);

void Scroll(benchmark::State& state) {
    ManualTime time;
    auto source = std::make_shared<CollectionDataSource>();
    source->requestMorePage = [] { return false; };
    auto pages = makePages(400, false);
    std::uint64_t offset = 0;
    for (const auto& page : pages) {
        auto records = murvel::QueryVelloRetriever::dentsFromArray(base::Json::parse(page)->array());
        source->pageArrived(records, offset);
        offset += records.size();
    }
    struct Delegate : murvel::CollectionDataSourceDelegate, views::CollectionViewDelegateFlowLayout {
        void prepareForNewData(bool) override {}
        void dataLoaded(bool) override {}
        void tagButtonPressed(murvel::FeedRegularCell&,
                              const std::shared_ptr<murvel::SearchToken>&) override {}
        void sizeChanged(murvel::FeedRegularCell&) override {}
        double queryFullWidth() const override { return 390; }
        std::optional<gfx::Size> sizeForItemAtIndexPath(views::CollectionView&,
                                                        views::CollectionViewLayout& layout,
                                                        views::IndexPath path) override {
            return view->sizeForItemAtIndexPath(layout, path, source);
        }
        murvel::FeedCollectionView* view = nullptr;
        CollectionDataSource* source = nullptr;
    };
    auto delegate = std::make_shared<Delegate>();
    auto root = views::View::create({0, 0, 390, 844});
    auto feed = murvel::FeedCollectionView::create(root->bounds());
    root->addSubview(feed);
    delegate->view = feed.get();
    delegate->source = source.get();
    source->delegate = delegate;
    feed->dataSource = source;
    feed->delegate = delegate;
    feed->selectLayoutType(static_cast<murvel::FeedFlow>(state.range(0)), false);
    feed->reloadData();
    feed->layoutIfNeeded();
    gfx::BitmapContext bitmap({390, 844}, 3, true);
    std::vector<double> frames;
    double y = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        y += 37;
        if (y > feed->contentSize().height - 844) y = 0;
        feed->setContentOffset({0, y});
        feed->layoutIfNeeded();
        views::Renderer::render(*root->layer(), bitmap);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_ms"] = medianOf(std::move(frames));
    state.counters["cells_made"] = static_cast<double>(feed->cellsCreated());
}
BENCHMARK(Scroll)->Arg(0)->Arg(3)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
