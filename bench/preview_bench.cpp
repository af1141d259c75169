// The photo pager with a 12-megapixel photo (4000 x 3000 JPEG, made here) read from disk: decode at the
// screen's size, the pager's pages, zoom and layout, and the first frame drawn at 390 x 844 points, scale 3.
// Target: under 100 ms. And one A4 PDF page (text and shapes, made here with cairo) drawn by the preview
// at the screen's width, 374 points, at scale 3.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ManualTime.h"
#include "ViewControllers/viewers/PhotoSlideViewController.h"
#include "device/PreviewController.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "views/Renderer.h"

namespace {

std::filesystem::path benchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("murvel-bench-" + std::to_string(::getpid()) + "-" + name);
}

// A photo-like 4000 x 3000 picture: smooth light with fine texture, so that the JPEG is of a real photo's
// size.
std::filesystem::path twelveMegapixelJpeg() {
    static const std::filesystem::path path = [] {
        auto image = gfx::Image::create(4000, 3000);
        cairo_surface_flush(image->surface());
        auto* data = cairo_image_surface_get_data(image->surface());
        int stride = cairo_image_surface_get_stride(image->surface());
        for (int y = 0; y < 3000; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < 4000; ++x) {
                std::uint32_t noise = (static_cast<std::uint32_t>(x * 7919 + y * 104729) >> 3) & 0x1f;
                auto r = static_cast<std::uint32_t>(120 + 100 * std::sin(x / 600.0) + noise) & 0xff;
                auto g = static_cast<std::uint32_t>(110 + 80 * std::cos(y / 500.0) + noise) & 0xff;
                auto b = static_cast<std::uint32_t>(90 + 60 * std::sin((x + y) / 900.0)) & 0xff;
                row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(image->surface());
        auto jpeg = image->jpegData(0.9);
        auto file = benchFile("photo.jpeg");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
        return file;
    }();
    return path;
}

class OnePhoto : public murvel::PhotoSlideViewControllerDataDelegate {
public:
    std::shared_ptr<gfx::Image> photo;
    std::int64_t loadedNumberOfPhotos() const override { return 1; }
    std::shared_ptr<gfx::Image> photoForIndex(
        std::int64_t, std::function<void(std::shared_ptr<gfx::Image>, std::int64_t)>) override {
        return photo;
    }
    std::optional<std::string> titleForIndex(std::int64_t) const override { return std::nullopt; }
    std::int64_t actualNumberOfPhotos() const override { return 1; }
};

void PagerShows12MegapixelJpeg(benchmark::State& state) {
    auto path = twelveMegapixelJpeg();
    bench::ManualTime time;
    gfx::BitmapContext frame({390, 844}, 3, true);
    for (auto _ : state) {
        // Read in one piece, as the content store reads a file.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        auto photos = std::make_shared<OnePhoto>();
        // Decoded at the size the screen shows it (aspect fit: 1170 x 877 pixels), with up to half as much
        // again for zooming in: the decoder's own scaling (3/8 here, 1500 x 1125) gives that in one pass,
        // without decoding the whole picture or resampling it after.
        double fit = std::min(390.0 * 3 / 4000, 844.0 * 3 / 3000);
        photos->photo = gfx::Image::thumbnailFromData(bytes, static_cast<int>(4000 * fit * 1.5));
        auto pager = std::make_shared<murvel::PhotoSlideViewController>();
        pager->dataDelegate = photos;
        pager->view()->setFrame({0, 0, 390, 844});
        pager->view()->layoutIfNeeded();
        pager->viewDidAppear(false);
        views::Renderer::render(*pager->view()->layer(), frame, views::Renderer::Path::FullRepaint);
        if (!photos->photo || pager->innerScrollView()->zoomScale() <= 0) state.SkipWithError("no photo");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(PagerShows12MegapixelJpeg)->Unit(benchmark::kMillisecond);

std::filesystem::path a4Pdf() {
    static const std::filesystem::path path = [] {
        auto file = benchFile("page.pdf");
        cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 595, 842);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.3);
        cairo_rectangle(cr, 0, 0, 595, 120);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        for (int line = 0; line < 50; ++line) {
            cairo_move_to(cr, 48, 150 + line * 13);
            cairo_show_text(cr,
                            "A full line of running text on the page, with words, numbers 12 345 and signs.");
        }
        for (int i = 0; i < 6; ++i) {
            cairo_set_source_rgb(cr, 0.8, 0.2 + i * 0.1, 0.3);
            cairo_arc(cr, 80 + i * 90, 800, 30, 0, 6.2832);
            cairo_fill(cr);
        }
        cairo_show_page(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return file;
    }();
    return path;
}

void PdfPageAtScreenWidth(benchmark::State& state) {
    auto path = a4Pdf();
    for (auto _ : state) {
        auto page = device::PreviewController::renderPdfPage(path, 0, 374, 3);
        if (!page) state.SkipWithError("no page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(PdfPageAtScreenWidth)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
