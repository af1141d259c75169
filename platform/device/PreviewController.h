// The document preview: shows one local file under a dark bar with its title. PDF pages are drawn by poppler
// with cairo, off the main thread: the document is opened once on a queue of its own and kept while shown,
// and each page is drawn when it comes near the screen, within a pixel budget and a time-out (a page that
// takes longer stays blank and ends the drawing of that document's pages). Page views exist only for the
// pages near the screen, so a document of any number of pages costs what the screen shows. HTML and XHTML
// pages are laid out as pages (views::WebView: nothing in them runs, nothing outside them loads). Plain text
// and pictures (JPEG, PNG, GIF, read up to kMaxPictureBytes) are shown as they are; any other file shows its
// name, size and type with a button that hands it to the desktop's own application for its type ("xdg-open",
// the path as its one argument). The bar shows the navigation item's left buttons, which the owner adds.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/NavigationItem.h"
#include "views/ScrollView.h"
#include "views/ViewController.h"

namespace gfx {
class Image;
}

namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace device {

// What the preview shows: one file and its title.
class PreviewItem {
public:
    virtual ~PreviewItem() = default;
    virtual std::filesystem::path previewItemURL() const = 0;
    virtual std::optional<std::string> previewItemTitle() const = 0;
};

class PreviewController : public views::ViewController, public views::ScrollViewDelegate {
public:
    enum class Kind { Pdf, Text, Html, Image, Other };
    static constexpr double kBarHeight = 44;
    static constexpr std::size_t kMaxTextBytes = 512 * 1024;
    static constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;
    static constexpr double kMaxPagePixels = 16e6;  // a drawn page's pixels at most (the scale gives way)
    static constexpr double kPageTimeout = 10;      // seconds a page may take to draw

    std::shared_ptr<PreviewItem> item() const { return item_; }
    void setItem(std::shared_ptr<PreviewItem> item);
    // Shows the item again (after setItem, or when its file changed).
    void reloadData();

    // What kind of preview a file gets, by its first bytes (not by its name).
    static Kind kindOfFile(const std::filesystem::path& path);
    // The number of pages of a PDF file, 0 when it cannot be read.
    static int pdfPageCount(const std::filesystem::path& path);
    // Page `index` of a PDF file drawn `width` points wide at `scale` pixels per point on white (the scale
    // lowered to keep within kMaxPagePixels); nullptr when the file or the page cannot be read.
    static std::shared_ptr<gfx::Image> renderPdfPage(const std::filesystem::path& path, int index,
                                                     double width, double scale);
    // "12 KB", "3.4 MB".
    static std::string formattedSize(std::uintmax_t bytes);
    // A readable type for a file name's extension ("PDF document", "ZIP archive"...), else "Document".
    static std::string typeDescription(const std::filesystem::path& path);

    // The bar's buttons: the left ones are placed at its left edge.
    views::NavigationItem& navigationItem() { return navigationItem_; }

    Kind kind() const { return kind_; }
    const std::shared_ptr<views::View>& barView() const { return bar_; }
    const std::shared_ptr<views::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<views::ScrollView>& contentView() const { return content_; }
    // PDF: the number of pages (0 for other kinds, and until the document has been opened), and the view of
    // page `index` while it is near the screen (nullptr otherwise).
    int pageCount() const { return pageCount_; }
    std::shared_ptr<views::ImageView> pageView(int index) const;
    const std::shared_ptr<views::Button>& openButton() const { return openButton_; }
    // Hands the file to the desktop's application (the "Open" button).
    void openExternally();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    views::StatusBarStyle preferredStatusBarStyle() const override {
        return views::StatusBarStyle::LightContent;
    }

    void scrollViewDidScroll(views::ScrollView& scrollView) override;

private:
    struct Pdf;
    void rebuildContent();
    void showFileCard();
    void pdfOpened(const std::shared_ptr<Pdf>& pdf, int count, double aspect);
    void layoutContent();
    void drawVisiblePages();
    void pageDrawn(const std::shared_ptr<Pdf>& pdf, int index, std::uint64_t ticket,
                   std::shared_ptr<gfx::Image> image);
    double pageSlot();  // the height of one page and its margin

    std::shared_ptr<PreviewItem> item_;
    views::NavigationItem navigationItem_;
    Kind kind_ = Kind::Other;
    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::ScrollView> content_;
    std::shared_ptr<Pdf> pdf_;
    int pageCount_ = 0;
    double pageAspect_ = 1.4142;  // height / width of the pages (the first page's)
    struct Page {
        std::shared_ptr<views::ImageView> view;
        double drawnWidth = 0;  // the width it was drawn (or is being drawn) at
    };
    std::map<int, Page> pages_;          // the pages near the screen
    std::shared_ptr<views::View> body_;  // text, picture or the file card
    std::shared_ptr<views::Button> openButton_;
    std::shared_ptr<gfx::Image> picture_;
    double laidOutWidth_ = -1;
};

}  // namespace device
