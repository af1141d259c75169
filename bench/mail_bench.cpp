// Mail/Miss: a mail card's first appearance: the raw-record answer (a typical 30 KB HTML newsletter with
// tables and styles, as the backend prepares it) parsed into the prepared body, cleaned, and rendered by the
// shared off-screen renderer for a feed 390 points wide (render width 350) at scale 3.
// Mail/Hit: its reappearance: a new content area for the card, which shows the picture kept in the card.
// Target: the hit under 2 ms.
// Mail/DiskHit (for comparison): the prepared body read back from the disk cache of an earlier run, cleaned
// and rendered.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MailBody.h"
#include "ManualTime.h"
#include "ViewControllers/feed/FeedContentAreaMailView.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Json.h"
#include "gfx/Image.h"
#include "services/PersistentDataCacheManager.h"
#include "views/ImageView.h"
#include "views/Screen.h"

namespace {

using murvel::FeedContentAreaMailView;
using murvel::FeedFlow;
using murvel::FeedItemData;

constexpr double kFeedWidth = 390;

std::string rawAnswer() {
    std::ifstream in(MURVEL_SAMPLE_MAIL, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto body = backend::MailBody::prepare(text.str());
    return R"([{"dentId":41,"category":"mail","contentType":")" + body->contentType + R"(","content":")" +
           base::Crypto::base64Encode(body->text) + R"("}])";
}

FeedItemData::Ptr mailCard() {
    return FeedItemData::recordCard(
        murvel::Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(41)},
                                                      {"category", "mail"},
                                                      {"title", "Newsletter"},
                                                      {"date", 1000.0},
                                                      {"contentType", "message/rfc822"}}));
}

std::shared_ptr<FeedContentAreaMailView> makeArea() {
    auto area = std::make_shared<FeedContentAreaMailView>(gfx::Rect{0, 0, kFeedWidth, 200});
    area->setMaximumRenderWidth(kFeedWidth - 40);
    return area;
}

// Renders the body for a new card on the manual clock; the card holds the picture after it.
void renderForNewCard(bench::ManualTime& time, const base::Data& body, benchmark::State& state) {
    auto card = mailCard();
    auto area = makeArea();
    area->queueRenderingof(body, card, nullptr);
    time.clock->runUntilIdle();
    if (!card->image) state.SkipWithError("no picture");
}

struct Setup {
    bench::ManualTime time;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("murvel-mail-bench-" + std::to_string(::getpid()));
    Setup() {
        views::Screen::main().setScale(3);
        base::AppPaths::setRoot(folder);
        FeedContentAreaMailView::setSharedRenderer(nullptr);
        FeedContentAreaMailView::sharedRenderer()->configureImageWidth(kFeedWidth - 40);
        // The renderer's warm-up job runs before the first measured one.
        FeedContentAreaMailView::sharedRenderer()->addRenderRequest(base::Data("<p>warm</p>"), 0, nullptr);
        time.clock->runUntilIdle();
    }
    ~Setup() {
        FeedContentAreaMailView::setSharedRenderer(nullptr);
        base::AppPaths::setRoot(std::nullopt);
        std::filesystem::remove_all(folder);
    }
    // Lets the renderer's time-outs of finished jobs fall due, outside the measurement.
    void settle(benchmark::State& state) {
        state.PauseTiming();
        time.clock->advance(murvel::WebViewRenderer::kJobTimeout + 1);
        state.ResumeTiming();
    }
};

void MailMiss(benchmark::State& state) {
    Setup setup;
    std::string answer = rawAnswer();
    for (auto _ : state) {
        auto value = base::Json::parse(answer);
        auto body = FeedContentAreaMailView::preparedBodyOfAnswer(*value);
        renderForNewCard(setup.time, *body, state);
        setup.settle(state);
    }
}
BENCHMARK(MailMiss)->Name("Mail/Miss")->Unit(benchmark::kMillisecond)->MinTime(2);

void MailHit(benchmark::State& state) {
    Setup setup;
    auto card = mailCard();
    auto body = FeedContentAreaMailView::preparedBodyOfAnswer(base::Json::parse(rawAnswer()).value());
    makeArea()->queueRenderingof(*body, card, nullptr);
    setup.time.clock->runUntilIdle();
    if (!card->image) state.SkipWithError("no picture");
    for (auto _ : state) {
        auto area = makeArea();
        area->configureContentArea(card, nullptr);
        area->layoutSubviewsForFlowType(FeedFlow::Clean);
        benchmark::DoNotOptimize(FeedContentAreaMailView::heightForData(card, FeedFlow::Clean, kFeedWidth));
        if (area->mainImage()->image() != card->image) state.SkipWithError("picture not shown");
    }
}
BENCHMARK(MailHit)->Name("Mail/Hit")->Unit(benchmark::kMillisecond)->MinTime(2);

void MailDiskHit(benchmark::State& state) {
    Setup setup;
    auto body = FeedContentAreaMailView::preparedBodyOfAnswer(base::Json::parse(rawAnswer()).value());
    auto& cache = murvel::PersistentDataCacheManager::getSingletonInstance();
    bool kept = false;
    cache.cacheDentData(*body, "41", [&](bool ok) { kept = ok; });
    setup.time.clock->runUntilIdle();
    if (!kept) state.SkipWithError("not kept");
    for (auto _ : state) {
        std::optional<base::Data> found;
        cache.findDentDataForMail("41", [&](const std::optional<base::Data>& data) { found = data; });
        setup.time.clock->runUntilIdle();
        if (!found) state.SkipWithError("not found");
        renderForNewCard(setup.time, *found, state);
        setup.settle(state);
    }
}
BENCHMARK(MailDiskHit)->Name("Mail/DiskHit")->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
