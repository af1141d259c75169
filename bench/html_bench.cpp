// A mail rendered off screen, 390 points wide at scale 3 (one screen high): MIME parse, cid images to data
// URLs, header table, HTML layout and drawing. The baseline decodes the mail's two inline images alone
// (base64 and PNG). Target: under 16.7 ms per mail.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "base/Crypto.h"
#include "gfx/HtmlRenderer.h"
#include "gfx/Image.h"
#include "ViewControllers/viewers/DentWebViewerViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"
#include "ViewControllers/viewers/MailMessageParser.h"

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

void BM_RenderMail(benchmark::State& state) {
    gfx::HtmlRenderer renderer;
    for (auto _ : state) {
        std::string page = murvel::MailDentViewController::pageForMessage(sampleMail());
        renderer.load(page, murvel::DentWebViewerViewController::pageStyle());
        renderer.layout(390);
        auto picture = renderer.snapshot(gfx::Size{390, 844}, 3);
        if (!picture || renderer.loadedImageCount() != 2) state.SkipWithError("mail did not render");
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_RenderMail)->Unit(benchmark::kMillisecond)->MinTime(2);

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
BENCHMARK(BM_DecodeMailImages)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
