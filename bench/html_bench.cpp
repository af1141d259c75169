// A mail rendered off screen at 390 points wide and scale 3: MIME parse, cid images to data URLs, header
// table, HTML layout and drawing. The card is what the feed's off-screen renderer makes of it (page at half
// scale, picture 380 x 200 points); the screen is the whole width at full scale, one phone screen high. The
// baseline decodes the mail's two inline images alone (base64 and PNG). Target: under 16.7 ms per mail.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ViewControllers/viewers/DentWebViewerViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"
#include "ViewControllers/viewers/MailMessageParser.h"
#include "base/Crypto.h"
#include "gfx/HtmlRenderer.h"
#include "gfx/Image.h"

namespace {

const base::Data& sampleMail() {
    static const base::Data mail = [] {
        std::ifstream in(MURVEL_SAMPLE_MAIL, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return base::Data(text.str());
    }();
    return mail;
}

// zoom: the page's scale in the picture; size: the picture in points.
void renderMail(benchmark::State& state, double zoom, gfx::Size size) {
    gfx::HtmlRenderer renderer;
    for (auto _ : state) {
        std::string page = murvel::MailDentViewController::pageForMessage(sampleMail());
        renderer.load(page, murvel::DentWebViewerViewController::pageStyle());
        renderer.layout(size.width / zoom);
        auto picture = renderer.snapshot(size, 3, gfx::Point{}, zoom);
        if (!picture || renderer.loadedImageCount() != 2) state.SkipWithError("mail did not render");
        benchmark::DoNotOptimize(picture);
    }
}

void BM_RenderMailCard(benchmark::State& state) {
    renderMail(state, 0.5, gfx::Size{380, 200});
}
BENCHMARK(BM_RenderMailCard)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_RenderMailScreen(benchmark::State& state) {
    renderMail(state, 1, gfx::Size{390, 844});
}
BENCHMARK(BM_RenderMailScreen)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DecodeMailImages(benchmark::State& state) {
    murvel::MailMessageParser parser;
    parser.parseMessage(sampleMail());
    std::vector<std::string> encoded;
    for (const auto& [id, part] : parser.embeddedFiles()) encoded.emplace_back(part->body());
    for (auto _ : state) {
        for (const auto& text : encoded) {
            auto bytes = base::Crypto::base64DecodeLenient(text, true);
            auto image = bytes ? gfx::Image::decode(*bytes) : nullptr;
            if (!image) state.SkipWithError("image did not decode");
            benchmark::DoNotOptimize(image);
        }
    }
}
// The card's time split into its steps (milliseconds per mail, as counters): MIME to page, HTML parse and
// styles, layout, drawing, and freeing the document.
void BM_RenderMailCardSteps(benchmark::State& state) {
    double t[5] = {0, 0, 0, 0, 0};
    long n = 0;
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        std::string page = murvel::MailDentViewController::pageForMessage(sampleMail());
        auto b = std::chrono::steady_clock::now();
        auto renderer = std::make_unique<gfx::HtmlRenderer>();
        renderer->load(page, murvel::DentWebViewerViewController::pageStyle());
        auto c = std::chrono::steady_clock::now();
        renderer->layout(760);
        auto d = std::chrono::steady_clock::now();
        auto picture = renderer->snapshot(gfx::Size{380, 200}, 3, gfx::Point{}, 0.5);
        benchmark::DoNotOptimize(picture);
        auto e = std::chrono::steady_clock::now();
        renderer.reset();
        auto f = std::chrono::steady_clock::now();
        t[0] += std::chrono::duration<double, std::milli>(b - a).count();
        t[1] += std::chrono::duration<double, std::milli>(c - b).count();
        t[2] += std::chrono::duration<double, std::milli>(d - c).count();
        t[3] += std::chrono::duration<double, std::milli>(e - d).count();
        t[4] += std::chrono::duration<double, std::milli>(f - e).count();
        ++n;
    }
    state.counters["mime"] = t[0] / n;
    state.counters["parse"] = t[1] / n;
    state.counters["layout"] = t[2] / n;
    state.counters["draw"] = t[3] / n;
    state.counters["free"] = t[4] / n;
}
BENCHMARK(BM_RenderMailCardSteps)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeMailImages)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
