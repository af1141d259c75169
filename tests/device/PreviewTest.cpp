// The document preview: what kind of preview a file gets, a two-page PDF drawn, and the card of a file it
// cannot show with the button that hands it to the desktop.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/PreviewController.h"
#include "device/URLOpener.h"
#include "gfx/Image.h"
#include "support/ManualClockFixture.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/WebView.h"

namespace device {
namespace {

class FileItem : public PreviewItem {
public:
    FileItem(std::filesystem::path path, std::optional<std::string> title)
        : path_(std::move(path)), title_(std::move(title)) {}
    std::filesystem::path previewItemURL() const override { return path_; }
    std::optional<std::string> previewItemTitle() const override { return title_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> title_;
};

// A two-page A4 PDF: a dark band and a heading on page 1, a red disc on page 2.
void writeTwoPagePdf(const std::filesystem::path& path) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.21, 0.19, 0.3);
    cairo_rectangle(cr, 40, 40, 515, 120);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 36);
    cairo_move_to(cr, 40, 240);
    cairo_show_text(cr, "Quarterly plan");
    cairo_set_font_size(cr, 16);
    for (int line = 0; line < 20; ++line) {
        cairo_move_to(cr, 40, 300 + line * 24);
        cairo_show_text(cr, "A line of the plan, with its numbers and its notes.");
    }
    cairo_show_page(cr);
    cairo_set_source_rgb(cr, 0.85, 0.2, 0.35);
    cairo_arc(cr, 297, 421, 150, 0, 6.2832);
    cairo_fill(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

class PreviewTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("murvel-preview-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::shared_ptr<PreviewController> show(const std::filesystem::path& path,
                                            std::optional<std::string> title = {}) {
        auto preview = std::make_shared<PreviewController>();
        preview->setItem(std::make_shared<FileItem>(path, std::move(title)));
        preview->view()->setFrame({0, 0, 390, 844});
        settle(*preview);
        return preview;
    }
    // Lets the document's queue open it and draw, and lays out what it answered.
    void settle(PreviewController& preview) {
        preview.view()->layoutIfNeeded();
        runUntilIdle();
        preview.view()->layoutIfNeeded();
        runUntilIdle();
    }
    std::filesystem::path folder;
};

TEST_F(PreviewTest, KindsComeFromTheBytes) {
    auto pdf = folder / "plan.bin";
    writeTwoPagePdf(pdf);
    auto png = gfx::Image::create(20, 10)->pngData();
    ASSERT_TRUE(png);
    struct Case {
        std::filesystem::path path;
        PreviewController::Kind kind;
    };
    for (const auto& c :
         {Case{pdf, PreviewController::Kind::Pdf},
          Case{write("picture.txt", std::string(png->begin(), png->end())), PreviewController::Kind::Image},
          Case{write("notes", "Dear diary,\nnothing happened. \xc3\xa9t\xc3\xa9\n"),
               PreviewController::Kind::Text},
          // Pages are laid out, whatever comes before their first element.
          Case{write("review.txt",
                     "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made -->\n"
                     "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h1>Hi</h1></body></html>"),
               PreviewController::Kind::Html},
          Case{write("page", "  <!DOCTYPE html><p>x</p>"), PreviewController::Kind::Html},
          Case{write("about-html.txt", "<p>Text that speaks of <html> is no page</p>"),
               PreviewController::Kind::Text},
          Case{write("open-comment", "<!-- <html>"), PreviewController::Kind::Text},
          Case{write("archive.zip", std::string("PK\x03\x04\x00\x00binary", 12)),
               PreviewController::Kind::Other},
          Case{write("empty.txt", ""), PreviewController::Kind::Other},
          Case{write("broken.pdf", "%PDF-1.4 and nothing else"), PreviewController::Kind::Pdf},
          Case{folder / "missing.pdf", PreviewController::Kind::Other}}) {
        EXPECT_EQ(PreviewController::kindOfFile(c.path), c.kind) << c.path;
    }
    // A PDF that cannot be read is offered like any other file.
    EXPECT_EQ(show(folder / "broken.pdf")->kind(), PreviewController::Kind::Other);
}

TEST_F(PreviewTest, TwoPagePdfIsDrawnPageByPage) {
    auto path = folder / "plan.pdf";
    writeTwoPagePdf(path);
    EXPECT_EQ(PreviewController::pdfPageCount(path), 2);
    auto preview = show(path, std::string("Quarterly plan"));
    ASSERT_EQ(preview->kind(), PreviewController::Kind::Pdf);
    ASSERT_EQ(preview->pageCount(), 2);
    ASSERT_TRUE(preview->pageView(0) && preview->pageView(1));
    EXPECT_EQ(preview->titleLabel()->text(), "Quarterly plan");
    // Pages keep the paper's shape at the width of the screen less the margins.
    auto page = preview->pageView(0)->frame();
    EXPECT_DOUBLE_EQ(page.width(), 390 - 16);
    EXPECT_NEAR(page.height() / page.width(), 842.0 / 595, 0.01);
    // Both pages are near the screen, so both are drawn, at the screen's scale.
    auto first = preview->pageView(0)->image();
    auto second = preview->pageView(1)->image();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->pixelWidth(), 374 * 3);
    // Page 1 is dark at the top band and white at the edge; page 2 red in the middle.
    auto pixel = [](const gfx::Image& image, double fx, double fy) {
        cairo_surface_flush(image.surface());
        int x = static_cast<int>(fx * image.pixelWidth()), y = static_cast<int>(fy * image.pixelHeight());
        auto* row = cairo_image_surface_get_data(image.surface()) +
                    y * cairo_image_surface_get_stride(image.surface());
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    };
    EXPECT_LT((pixel(*first, 0.5, 0.1) >> 16) & 0xff, 0x60u);
    EXPECT_EQ(pixel(*first, 0.01, 0.5) & 0xffffff, 0xffffffu);
    EXPECT_GT((pixel(*second, 0.5, 0.5) >> 16) & 0xff, 0xc0u);
    EXPECT_LT((pixel(*second, 0.5, 0.5) >> 8) & 0xff, 0x60u);
    if (const char* out = std::getenv("MURVEL_PREVIEW_PNG")) {
        auto png = first->pngData();
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    // Out of range or unreadable pages draw nothing.
    EXPECT_EQ(PreviewController::renderPdfPage(path, 2, 374, 3), nullptr);
    EXPECT_EQ(PreviewController::renderPdfPage(folder / "missing.pdf", 0, 374, 3), nullptr);
}

// A PDF of `pages` pages of `width` x `height` points, each with a line of text.
void writePdf(const std::filesystem::path& path, int pages, double width, double height) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < pages; ++i) {
        cairo_move_to(cr, 10, 20);
        cairo_show_text(cr, "page");
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(PreviewTest, ALongPdfCostsWhatTheScreenShows) {
    auto path = folder / "long.pdf";
    writePdf(path, 3000, 595, 842);
    auto preview = show(path);
    ASSERT_EQ(preview->pageCount(), 3000);
    // Views and drawings only for the pages near the screen (the screen and one screen above and below).
    int made = 0;
    for (int i = 0; i < 3000; ++i) made += preview->pageView(i) != nullptr;
    EXPECT_LE(made, 6);
    EXPECT_TRUE(preview->pageView(0)->image());
    // Far down the document: the pages there are made and drawn, those at the top are gone.
    const double slot = preview->pageView(1)->frame().minY() - preview->pageView(0)->frame().minY();
    preview->contentView()->setContentOffset({0, 8 + 2000 * slot});
    settle(*preview);
    EXPECT_FALSE(preview->pageView(0));
    ASSERT_TRUE(preview->pageView(2000));
    EXPECT_TRUE(preview->pageView(2000)->image());
    EXPECT_NEAR(preview->contentView()->contentSize().height, 8 + 3000 * slot, 1);
}

TEST_F(PreviewTest, PagesAreDrawnOffTheLayoutPassWithinAPixelBudget) {
    // A strip 50 times taller than wide: at the screen's width and scale it would be 1122 x 56,100 pixels.
    auto strip = folder / "strip.pdf";
    writePdf(strip, 1, 100, 5000);
    auto image = PreviewController::renderPdfPage(strip, 0, 374, 3);
    ASSERT_TRUE(image);
    EXPECT_LE(double(image->pixelWidth()) * image->pixelHeight(), PreviewController::kMaxPagePixels * 1.001);
    EXPECT_NEAR(double(image->pixelHeight()) / image->pixelWidth(), 50, 0.1);

    // The layout pass only asks for the drawing: it happens on the document's queue, and arrives after.
    auto preview = std::make_shared<PreviewController>();
    preview->setItem(std::make_shared<FileItem>(strip, std::nullopt));
    preview->view()->setFrame({0, 0, 390, 844});
    preview->view()->layoutIfNeeded();
    EXPECT_EQ(preview->pageCount(), 0);  // not opened yet
    runUntilIdle();
    preview->view()->layoutIfNeeded();
    ASSERT_EQ(preview->pageCount(), 1);
    ASSERT_TRUE(preview->pageView(0));
    EXPECT_FALSE(preview->pageView(0)->image());
    runUntilIdle();
    EXPECT_TRUE(preview->pageView(0)->image());
}

TEST_F(PreviewTest, AnXhtmlPageIsLaidOutNotShownAsMarkup) {
    auto preview =
        show(write("review.xhtml",
                   "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
                   "<h1>Your month in review</h1><p>You took photos in 3 places.</p></body></html>"),
             std::string("Your month in review"));
    ASSERT_EQ(preview->kind(), PreviewController::Kind::Html);
    std::shared_ptr<views::WebView> page;
    for (const auto& view : preview->contentView()->subviews())
        if (auto web = std::dynamic_pointer_cast<views::WebView>(view)) page = web;
    ASSERT_TRUE(page);
    EXPECT_GT(page->pageHeight(), 20);
    EXPECT_DOUBLE_EQ(page->frame().width(), 390);
}

TEST_F(PreviewTest, OtherFilesShowTheirCardAndOpenOnTheDesktop) {
    URLOpener::reset();
    auto path = write("report.docx", std::string(3500, 'x') + std::string(1, '\0'));
    auto preview = show(path, std::string("Report"));
    ASSERT_EQ(preview->kind(), PreviewController::Kind::Other);
    ASSERT_TRUE(preview->openButton());
    preview->openExternally();
    // Recorded with its absolute path (the desktop opener is off in tests).
    EXPECT_EQ(URLOpener::openedURLs(), std::vector<std::string>{path.string()});
    EXPECT_FALSE(URLOpener::openFile("relative/path.pdf"));
    EXPECT_EQ(PreviewController::formattedSize(512), "512 bytes");
    EXPECT_EQ(PreviewController::formattedSize(3501), "4 KB");
    EXPECT_EQ(PreviewController::formattedSize(2'500'000), "2.5 MB");
    EXPECT_EQ(PreviewController::typeDescription("a/b/Report.DOCX"), "Word document");
    EXPECT_EQ(PreviewController::typeDescription("x.weird"), "Document");
    URLOpener::reset();
}

}  // namespace
}  // namespace device
