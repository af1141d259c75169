// The document preview: shows one local file under a dark bar with its title. PDF pages are drawn by poppler
// with cairo (each page when it comes near the screen), plain text and pictures (JPEG, PNG, GIF) are shown as
// they are; any other file shows its name, size and type with a button that hands it to the desktop's own
// application for its type ("xdg-open", the path as its one argument). The bar shows the navigation item's
// left buttons, which the owner adds.
#pragma once

#include <filesystem>
#include <functional>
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
    enum class Kind { Pdf, Text, Image, Other };
    static constexpr double kBarHeight = 44;
    static constexpr std::size_t kMaxTextBytes = 512 * 1024;

    std::shared_ptr<PreviewItem> item() const { return item_; }
    void setItem(std::shared_ptr<PreviewItem> item);
    // Shows the item again (after setItem, or when its file changed).
    void reloadData();

    // What kind of preview a file gets, by its first bytes (not by its name).
    static Kind kindOfFile(const std::filesystem::path& path);
    // The number of pages of a PDF file, 0 when it cannot be read.
    static int pdfPageCount(const std::filesystem::path& path);
    // Page `index` of a PDF file drawn `width` points wide at `scale` pixels per point on white; nullptr when
    // the file or the page cannot be read.
    static std::shared_ptr<gfx::Image> renderPdfPage(const std::filesystem::path& path, int index, double width, double scale);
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
    // PDF: the page views (drawn when near the screen); empty for other kinds.
    const std::vector<std::shared_ptr<views::ImageView>>& pageViews() const { return pages_; }
    const std::shared_ptr<views::Button>& openButton() const { return openButton_; }
    // Hands the file to the desktop's application (the "Open" button).
    void openExternally();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    views::StatusBarStyle preferredStatusBarStyle() const override { return views::StatusBarStyle::LightContent; }

    void scrollViewDidScroll(views::ScrollView& scrollView) override;

private:
    void rebuildContent();
    void layoutContent();
    void drawVisiblePages();

    std::shared_ptr<PreviewItem> item_;
    views::NavigationItem navigationItem_;
    Kind kind_ = Kind::Other;
    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::ScrollView> content_;
    std::vector<std::shared_ptr<views::ImageView>> pages_;
    std::vector<double> pageAspect_;  // height / width of each PDF page
    std::vector<double> drawnWidth_;  // the width each page was drawn at (0: not drawn)
    std::shared_ptr<views::View> body_;  // text, picture or the file card
    std::shared_ptr<views::Button> openButton_;
    std::shared_ptr<gfx::Image> picture_;
    double laidOutWidth_ = -1;
};

}  // namespace device
