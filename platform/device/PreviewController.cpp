/*
 * Sorts a file by its first bytes and builds a body to match in rebuildContent: a text label, a
 * picture, a web page, a card with a button or, for a PDF, page views that come and go with
 * scrolling. reloadData starts this and the layout pass finishes it: viewDidLayoutSubviews places
 * the bar, has layoutContent place the body when the width is new, then calls drawVisiblePages.
 * PDF work runs on the document's own queue and answers on the main queue through pdfOpened and
 * pageDrawn, which drop an answer whose document or ticket is no longer current.
 */
#include "device/PreviewController.h"

#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "device/URLOpener.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/NavigationItem.h"
#include "views/Screen.h"
#include "views/WebView.h"

namespace device {

namespace {

constexpr double kPageMargin = 8;
constexpr double kTextMargin = 16;
const gfx::Color kBarColor{0x36 / 255.0, 0x31 / 255.0, 0x4c / 255.0, 1};
const gfx::Color kPaperBackground{0xe5 / 255.0, 0xe5 / 255.0, 0xea / 255.0, 1};

// A file shorter than `limit` makes the read stop early, so gcount gives the true length and the
// buffer is cut to it. A file that can't be opened and an empty one both give an empty string;
// callers can't tell them apart.
std::string readPrefix(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string bytes(limit, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// Opens a PDF file; nullptr when it is none or cannot be read (a password, a broken file).
struct PopplerDocument {
    PopplerDocument() = default;
    // g_filename_to_uri takes absolute paths only. When it fails, or poppler refuses the file,
    // `document` stays null and the GError is freed here, so callers need only test the pointer.
    // No password is passed on.
    explicit PopplerDocument(const std::filesystem::path& path) {
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
        if (!uri) {
            if (error) g_error_free(error);
            return;
        }
        document = poppler_document_new_from_file(uri, nullptr, &error);
        g_free(uri);
        if (error) g_error_free(error);
    }
    ~PopplerDocument() {
        if (document) g_object_unref(document);
    }
    // The destructor gives up one reference, so a copy would release the same document twice.
    PopplerDocument(const PopplerDocument&) = delete;
    PopplerDocument& operator=(const PopplerDocument&) = delete;
    PopplerDocument* operator->() = delete;
    ::PopplerDocument* document = nullptr;
};

// A page drawn `width` points wide on white, at `scale` or lower so that it keeps within the pixel budget.
std::shared_ptr<gfx::Image> drawPage(::PopplerDocument* document, int index, double width, double scale) {
    // The negated comparisons also turn away NaN, which `width <= 0` would let through.
    if (!document || index < 0 || index >= poppler_document_get_n_pages(document) || !(width > 0) ||
        !(scale > 0))
        return nullptr;
    PopplerPage* page = poppler_document_get_page(document, index);
    if (!page) return nullptr;
    double pageWidth = 0, pageHeight = 0;
    poppler_page_get_size(page, &pageWidth, &pageHeight);
    std::shared_ptr<gfx::Image> image;
    if (pageWidth > 0 && pageHeight > 0 && std::isfinite(pageHeight / pageWidth)) {
        const double aspect = pageHeight / pageWidth;
        // A page takes (width * scale) by (width * scale * aspect) pixels, and solving that for
        // the budget gives the square-root term. With width 1000 and aspect 4 it is sqrt(16e6 / 4)
        // / 1000 = 2, so a wanted scale of 3 drops to 2 and the page gets 2000 by 8000 pixels,
        // unless the side limits lower it further.
        scale = std::min({scale, std::sqrt(PreviewController::kMaxPagePixels / aspect) / width,
                          gfx::Image::kMaxSide / width, gfx::Image::kMaxSide / (width * aspect)});
        int pixelWidth = static_cast<int>(std::lround(width * scale));
        int pixelHeight = static_cast<int>(std::lround(width * scale * aspect));
        image =
            pixelWidth > 0 && pixelHeight > 0 ? gfx::Image::create(pixelWidth, pixelHeight, scale) : nullptr;
        if (image) {
            cairo_surface_flush(image->surface());
            cairo_t* cr = cairo_create(image->surface());
            // Poppler draws only what the page itself contains, so the paper has to be painted
            // first.
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            // Each axis has its own factor because the pixel sizes were rounded; this way the page
            // reaches the image's edges exactly.
            cairo_scale(cr, pixelWidth / pageWidth, pixelHeight / pageHeight);
            poppler_page_render(page, cr);
            cairo_destroy(cr);
            cairo_surface_mark_dirty(image->surface());
        }
    }
    g_object_unref(page);
    return image;
}

// Text means no NUL byte and valid UTF-8. Up to three continuation bytes are dropped from the end,
// the most a character can have, and then the lead byte before them. A prefix that ends in E2 82,
// two thirds of a euro sign, loses both bytes and still passes.
bool looksLikeText(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) return false;
    // A cut in the middle of a character at the end of the prefix is no reason to refuse the text.
    std::size_t end = bytes.size();
    for (std::size_t back = 0;
         back < 3 && end > 0 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80; ++back)
        --end;
    if (end > 0 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0xC0) --end;
    return base::isValidUTF8(std::string_view(bytes).substr(0, end));
}

// A page of HTML or XHTML: after a byte-order mark, blanks, an XML declaration and comments, the first
// element is a document type or an "html" element.
bool looksLikeHtml(const std::string& bytes) {
    std::string_view rest(bytes);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    auto skipBlanks = [&] {
        while (!rest.empty() &&
               (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r' || rest.front() == '\n'))
            rest.remove_prefix(1);
    };
    // Each round skips one comment or "<?...?>" piece, sixteen at most. For an XML declaration, a
    // line break and a doctype, the first round removes the declaration, and the second skips the
    // break, finds neither opener and stops. A piece that isn't closed within the prefix means the
    // file is not taken for HTML.
    for (int step = 0; step < 16; ++step) {
        skipBlanks();
        std::string_view close = rest.substr(0, 4) == "<!--" ? "-->" : rest.substr(0, 2) == "<?" ? "?>" : "";
        if (close.empty()) break;
        auto end = rest.find(close);
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + close.size());
    }
    // Fourteen characters are just the length of "<!doctype html", the longer of the two openings;
    // lower case makes the test ignore case.
    std::string head = base::toLower(std::string(rest.substr(0, 14)));
    return head.rfind("<!doctype html", 0) == 0 || head.rfind("<html", 0) == 0;
}

}  // namespace

// The order of the tests matters: HTML is a special case of text, so it is looked for only once
// the prefix has passed as text. An empty or unreadable file is Other, as is binary data that is
// neither a PDF nor a known picture.
PreviewController::Kind PreviewController::kindOfFile(const std::filesystem::path& path) {
    auto head = readPrefix(path, 64 * 1024);
    if (head.empty()) return Kind::Other;
    if (head.rfind("%PDF-", 0) == 0) return Kind::Pdf;
    auto span =
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    if (gfx::Image::pixelCount(span)) return Kind::Image;
    if (!looksLikeText(head)) return Kind::Other;
    return looksLikeHtml(head) ? Kind::Html : Kind::Text;
}

int PreviewController::pdfPageCount(const std::filesystem::path& path) {
    PopplerDocument pdf(path);
    return pdf.document ? poppler_document_get_n_pages(pdf.document) : 0;
}

std::shared_ptr<gfx::Image> PreviewController::renderPdfPage(const std::filesystem::path& path, int index,
                                                             double width, double scale) {
    // The file is opened afresh for each call and closed on return, apart from any document a
    // controller is showing.
    PopplerDocument pdf(path);
    return drawPage(pdf.document, index, width, scale);
}

// The document shown: opened once, and touched only on its own queue (poppler's documents are not for two
// threads at once). `wanted` holds, for each page, the ticket of the drawing wanted now (0: none), so that a
// page that left the screen before its turn is not drawn.
struct PreviewController::Pdf {
    explicit Pdf(std::filesystem::path file) : path(std::move(file)) {}
    ~Pdf() {
        if (document) g_object_unref(document);
    }
    Pdf(const Pdf&) = delete;
    Pdf& operator=(const Pdf&) = delete;
    std::filesystem::path path;
    std::shared_ptr<base::DispatchQueue> queue = base::DispatchQueue::serial("device.PreviewController.pdf");
    ::PopplerDocument* document = nullptr;  // on the queue only
    // Tickets are set on the main thread and checked on the document's queue, hence the lock.
    std::mutex mutex;
    std::map<int, std::uint64_t> wanted;  // guarded by `mutex`
    std::uint64_t nextTicket = 0;         // main thread
    bool stalled = false;                 // main thread: a page went past its time-out, nothing more is drawn
    // Comparing tickets, not just page numbers, tells an old request from a new one. If page 3 was
    // asked for with ticket 7, left the screen and came back with ticket 9, the job for 7 finds 9
    // here and gives up.
    bool isWanted(int index, std::uint64_t ticket) {
        std::lock_guard lock(mutex);
        auto found = wanted.find(index);
        return found != wanted.end() && found->second == ticket;
    }
    // Ticket 0 can stand for "none" because nextTicket is raised before use, so real tickets start
    // at 1.
    void want(int index, std::uint64_t ticket) {
        std::lock_guard lock(mutex);
        if (ticket == 0)
            wanted.erase(index);
        else
            wanted[index] = ticket;
    }
};

std::shared_ptr<views::ImageView> PreviewController::pageView(int index) const {
    auto found = pages_.find(index);
    return found == pages_.end() ? nullptr : found->second.view;
}

// Units are decimal. Kilobytes are rounded up, so 1200 bytes read "2 KB"; larger sizes are rounded
// to one decimal, so 3,449,000 bytes read "3.4 MB".
std::string PreviewController::formattedSize(std::uintmax_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%ju bytes", bytes);
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.0f KB", std::ceil(bytes / 1000.0));
    } else if (bytes < 1000ull * 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    }
    return text;
}

// Goes by the name alone, unlike kindOfFile. Case is ignored and only the last extension counts:
// "A.PDF" is a "PDF document", while "a.tar.gz" is looked up as ".gz", which is not in the table,
// and becomes "Document".
std::string PreviewController::typeDescription(const std::filesystem::path& path) {
    static const std::map<std::string, std::string> names{
        {".pdf", "PDF document"},     {".txt", "Plain text"},  {".html", "HTML document"},
        {".xhtml", "XHTML document"}, {".jpeg", "JPEG image"}, {".jpg", "JPEG image"},
        {".png", "PNG image"},        {".gif", "GIF image"},   {".ics", "Calendar"},
        {".vcf", "Contact card"},     {".zip", "ZIP archive"}, {".doc", "Word document"},
        {".docx", "Word document"},   {".xls", "Spreadsheet"}, {".xlsx", "Spreadsheet"},
        {".odt", "Text document"},    {".ods", "Spreadsheet"}, {".ppt", "Presentation"},
    };
    auto extension = base::toLower(path.extension().string());
    auto found = names.find(extension);
    return found == names.end() ? std::string("Document") : found->second;
}

// Only stores the item. Once the view is loaded, reloadData must follow for it to show; before
// that, viewDidLoad sees to it.
void PreviewController::setItem(std::shared_ptr<PreviewItem> item) {
    item_ = std::move(item);
}

void PreviewController::loadView() {
    auto root = views::View::create(gfx::Rect{0, 0, 390, 844});
    root->setBackgroundColor(kPaperBackground);
    content_ = views::ScrollView::create(root->bounds());
    // viewDidLayoutSubviews works out the insets itself from the bar and the safe area, so the
    // scroll view is told to leave them alone.
    content_->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    content_->alwaysBounceVertical = true;
    root->addSubview(content_);
    bar_ = views::View::create(gfx::Rect{0, 0, root->bounds().width(), kBarHeight});
    bar_->setBackgroundColor(kBarColor);
    titleLabel_ = std::make_shared<views::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font("ProximaNova-Semibold", 17));
    titleLabel_->setTextColor(gfx::Color::white());
    titleLabel_->setTextAlignment(gfx::TextAlignment::center);
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::truncateMiddle);
    bar_->addSubview(titleLabel_);
    // Added after the content so that it lies on top; pages scroll beneath it.
    root->addSubview(bar_);
    setView(root);
}

void PreviewController::viewDidLoad() {
    views::ViewController::viewDidLoad();
    content_->delegate = base::strongSelf(this);
    reloadData();
}

void PreviewController::reloadData() {
    // The labels and the scroll view don't exist before loadView, so an early call does nothing;
    // viewDidLoad calls again.
    if (!isViewLoaded()) return;
    titleLabel_->setText(
        item_ ? item_->previewItemTitle().value_or(item_->previewItemURL().filename().string()) : "");
    rebuildContent();
    // No real width equals -1, so the next layout pass runs layoutContent even though the view's
    // size is unchanged.
    laidOutWidth_ = -1;
    view()->setNeedsLayout();
}

// Takes down everything that belonged to the last item before looking at the new one, so without
// an item the content stays empty. Text, pictures and HTML get their body at once; a PDF returns
// early with no body and no pages until pdfOpened.
void PreviewController::rebuildContent() {
    for (auto& [index, page] : pages_) page.view->removeFromSuperview();
    pages_.clear();
    if (pdf_) {
        std::lock_guard lock(pdf_->mutex);
        // Jobs and timers hold their own reference to the old document, so resetting pdf_ would
        // not stop them. Without tickets, jobs still waiting skip their drawing and pending
        // time-outs end quietly.
        pdf_->wanted.clear();  // nothing of the old document is drawn any more
    }
    pdf_.reset();
    pageCount_ = 0;
    if (body_) body_->removeFromSuperview();
    body_.reset();
    openButton_.reset();
    picture_.reset();
    if (!item_) return;
    auto path = item_->previewItemURL();
    kind_ = kindOfFile(path);
    if (kind_ == Kind::Pdf) {
        // Opened on the document's queue; the pages follow once it answers.
        auto pdf = std::make_shared<Pdf>(path);
        pdf_ = pdf;
        auto weak = base::weakSelf(this);
        // The job holds the document strongly, so it outlives the opening, but the controller only
        // weakly, so a slow file doesn't keep a closed preview alive.
        pdf->queue->async([weak, pdf] {
            PopplerDocument opened(pdf->path);
            // The swap hands the reference over to Pdf; `opened` is left with null and releases
            // nothing at the end of the block.
            std::swap(pdf->document, opened.document);
            ::PopplerDocument* document = pdf->document;
            const int count = document ? poppler_document_get_n_pages(document) : 0;
            double aspect = 1.4142;
            if (count > 0) {
                if (PopplerPage* first = poppler_document_get_page(document, 0)) {
                    double w = 0, h = 0;
                    poppler_page_get_size(first, &w, &h);
                    g_object_unref(first);
                    // The clamp keeps an extreme first page from making every slot huge or flat: a
                    // page 100 wide and 5000 high has a ratio of 50 and is laid out as 20.
                    if (w > 0 && h > 0 && std::isfinite(h / w)) aspect = std::clamp(h / w, 0.05, 20.0);
                }
            }
            base::DispatchQueue::main()->async([weak, pdf, count, aspect] {
                if (auto self = weak.lock()) self->pdfOpened(pdf, count, aspect);
            });
        });
        return;
    }
    if (kind_ == Kind::Image) {
        // Read up to a bound, and decoded no larger than the screen can show (the larger side of the screen
        // in pixels, twice).
        auto bytes = base::Files::readRegularFile(path, kMaxPictureBytes);
        if (bytes)
            picture_ = gfx::Image::thumbnailFromData(
                std::span<const std::uint8_t>(bytes->bytes(), bytes->size()), 2 * 2532);
        if (picture_) {
            auto image = std::make_shared<views::ImageView>(picture_);
            image->setContentMode(views::ContentMode::ScaleAspectFit);
            body_ = image;
        } else {
            // No picture came out, so the test for Other further down now applies and the file
            // gets the card.
            kind_ = Kind::Other;
        }
    }
    if (kind_ == Kind::Text) {
        auto text = readPrefix(path, kMaxTextBytes);
        // kindOfFile tested only the first 64 KB, while up to 512 KB are shown. Bad bytes further
        // on are repaired here, since the kind is already settled.
        if (!looksLikeText(text)) text = base::repairUTF8(text);
        auto label = std::make_shared<views::Label>(gfx::Rect{});
        label->setFont(gfx::Font("Menlo-Regular", 13));
        label->setNumberOfLines(0);
        label->setText(text);
        // layoutContent finds the label by this tag; the file card uses 1 and 2 in the same way.
        label->setTag(3);
        // White paper with the text inside its margins.
        body_ = views::View::create();
        body_->setBackgroundColor(gfx::Color::white());
        body_->addSubview(label);
    }
    if (kind_ == Kind::Html) {
        // A page laid out to the screen's width; it scrolls in its own view.
        auto bytes = base::Files::readRegularFile(path, kMaxTextBytes);
        auto page = views::WebView::create();
        page->setBackgroundColor(gfx::Color::white());
        page->setScalesPageToFit(true);
        page->loadHTMLString(bytes ? bytes->toString() : std::string());
        body_ = page;
    }
    // This test must come after the picture branch, which can change kind_ to Other.
    if (kind_ == Kind::Other) showFileCard();
    if (body_) content_->addSubview(body_);
}

// Runs on the main queue once the file has been opened. Each rebuild makes a new Pdf, so the
// pointer comparison also drops the answer for the same file loaded twice. kind() can change here
// from Pdf to Other.
void PreviewController::pdfOpened(const std::shared_ptr<Pdf>& pdf, int count, double aspect) {
    if (pdf != pdf_) return;  // another item since
    if (count == 0) {
        // A PDF that cannot be read (a password, a broken file) is offered like any other file.
        pdf_.reset();
        kind_ = Kind::Other;
        showFileCard();
        if (body_) content_->addSubview(body_);
    } else {
        pageCount_ = count;
        pageAspect_ = aspect;
    }
    // The content's height was laid out without pages, so it has to be worked out again at the
    // same width.
    laidOutWidth_ = -1;
    view()->setNeedsLayout();
}

// Needs item_ to be set. It fills body_ and openButton_ but doesn't put the card on screen: the
// caller adds body_ to the scroll view, and layoutContent gives the parts their frames.
void PreviewController::showFileCard() {
    auto path = item_->previewItemURL();
    {
        std::error_code error;
        // The error_code form doesn't throw, so a file that has vanished still gets a card, with
        // "unknown size".
        auto size = std::filesystem::file_size(path, error);
        auto card = views::View::create();
        auto name = std::make_shared<views::Label>(gfx::Rect{});
        name->setFont(gfx::Font("ProximaNova-Bold", 20));
        name->setTextAlignment(gfx::TextAlignment::center);
        name->setNumberOfLines(2);
        name->setText(item_->previewItemTitle().value_or(path.filename().string()));
        name->setTag(1);
        card->addSubview(name);
        auto details = std::make_shared<views::Label>(gfx::Rect{});
        details->setFont(gfx::Font("ProximaNova-Regular", 15));
        details->setTextColor(gfx::Color(0.4, 0.4, 0.45, 1));
        details->setTextAlignment(gfx::TextAlignment::center);
        details->setText(typeDescription(path) + " \u2013 " +
                         (error ? std::string("unknown size") : formattedSize(size)));
        details->setTag(2);
        card->addSubview(details);
        openButton_ = views::Button::create();
        openButton_->setTitle("Open in Another Application", views::ControlState::Normal);
        openButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
        openButton_->setBackgroundColor(kBarColor);
        openButton_->layer()->setCornerRadius(8);
        openButton_->titleLabel()->setFont(gfx::Font("ProximaNova-Semibold", 16));
        // The controller owns the button and the button owns its handler; a strong reference here
        // would close a cycle and keep all of them alive.
        auto weak = base::weakSelf(this);
        openButton_->addTarget(
            [weak](views::Control&) {
                if (auto self = weak.lock()) self->openExternally();
            },
            views::ControlEvent::TouchUpInside);
        card->addSubview(openButton_);
        body_ = card;
    }
}

void PreviewController::openExternally() {
    if (!item_) return;
    std::error_code error;
    // An absolute path means the same file whatever working directory the other program starts in.
    auto path = std::filesystem::absolute(item_->previewItemURL(), error);
    if (error) return;
    URLOpener::openFile(path.string());
}

// The order counts: the insets must be set before layoutContent, which reads them, and the page
// slots must be settled before drawVisiblePages. That last call also asks for a PDF's first pages,
// so no scrolling is needed to start them.
void PreviewController::viewDidLayoutSubviews() {
    views::ViewController::viewDidLayoutSubviews();
    gfx::Size size = view()->bounds().size;
    double top = view()->safeAreaInsets().top;
    bar_->setFrame(gfx::Rect{0, 0, size.width, top + kBarHeight});
    // The left buttons sit at the bar's left; the title is centred in what remains on both sides.
    double left = 8;
    for (const auto& button : navigationItem().leftBarButtonItems()) {
        auto custom = button->customView();
        if (!custom) continue;
        if (custom->superview() != bar_) bar_->addSubview(custom);
        gfx::Size fit = custom->sizeThatFits({size.width, kBarHeight});
        // A button is at least 44 wide, with 16 added to its own width otherwise: one that needs
        // 50 gets 66, and `left` moves from 8 to 74.
        double w = std::max(44.0, fit.width + 16);
        custom->setFrame(gfx::Rect{left, top, w, kBarHeight});
        left += w;
    }
    // The same space is kept free on the right, so the title stays centred on the whole bar. With
    // `left` at 74 and a width of 390 it gets 390 - 148 = 242; with one 44-wide button `left` is
    // 52, and the minimum of 60 applies.
    double side = std::max(left, 60.0);
    titleLabel_->setFrame(gfx::Rect{side, top, std::max(0.0, size.width - 2 * side), kBarHeight});
    content_->setFrame(gfx::Rect{0, 0, size.width, size.height});
    // The scroll view reaches under the bar to the top edge; the inset lets its content start
    // below the bar and end above the bottom safe area.
    content_->setContentInset(gfx::EdgeInsets{top + kBarHeight, 0, view()->safeAreaInsets().bottom, 0});
    // Text is measured again only for a new width. reloadData and pdfOpened reset laidOutWidth_ to
    // get here.
    if (laidOutWidth_ != size.width) {
        laidOutWidth_ = size.width;
        layoutContent();
    }
    drawVisiblePages();
}

// Sets the frames and the scrollable height for whichever body is present. While a PDF is still
// being opened there are no pages and no body, so the height is 0.
void PreviewController::layoutContent() {
    double width = view()->bounds().width();
    double visibleHeight =
        view()->bounds().height() - content_->contentInset().top - content_->contentInset().bottom;
    double y = 0;
    // With a width of 390 and a ratio of 1.4142, a page is 374 by 529 and its slot 537, so ten
    // pages need 8 + 5370 = 5378, and page index 2 starts at 8 + 1074 = 1082.
    if (pageCount_ > 0) {
        // Every page has the first page's shape; only the pages near the screen have views.
        y = kPageMargin + pageCount_ * pageSlot();
        for (auto& [index, page] : pages_) {
            page.view->setFrame(gfx::Rect{kPageMargin, kPageMargin + index * pageSlot(),
                                          width - 2 * kPageMargin, pageSlot() - kPageMargin});
        }
    } else if (kind_ == Kind::Text && body_) {
        double w = width - 2 * kTextMargin;
        auto text = body_->viewWithTag(3);
        double h = text ? text->sizeThatFits({w, 0}).height : 0;
        body_->setFrame(gfx::Rect{0, 0, width, h + 2 * kTextMargin});
        if (auto text = body_->viewWithTag(3)) text->setFrame(gfx::Rect{kTextMargin, kTextMargin, w, h});
        y = h + 2 * kTextMargin;
    } else if ((kind_ == Kind::Image || kind_ == Kind::Html) && body_) {
        body_->setFrame(gfx::Rect{0, 0, width, std::max(0.0, visibleHeight)});
        // The body is just as high as the space between the insets, so the outer view has nothing
        // further to scroll.
        y = visibleHeight;
    } else if (body_) {
        body_->setFrame(gfx::Rect{0, 0, width, std::max(0.0, visibleHeight)});
        // The card's parts are placed around the middle: with 800 visible, the name takes 310 to
        // 366, the details 370 to 392 and the button 420 to 468.
        double middle = visibleHeight / 2;
        if (auto name = body_->viewWithTag(1)) name->setFrame(gfx::Rect{24, middle - 90, width - 48, 56});
        if (auto details = body_->viewWithTag(2))
            details->setFrame(gfx::Rect{24, middle - 30, width - 48, 22});
        if (openButton_) openButton_->setFrame(gfx::Rect{(width - 280) / 2, middle + 20, 280, 48});
        y = visibleHeight;
    }
    content_->setContentSize({width, y});
}

void PreviewController::scrollViewDidScroll(views::ScrollView&) {
    // Cheap enough for every scroll step, since pages already asked for at this width are skipped.
    drawVisiblePages();
}

// Both layoutContent and drawVisiblePages place pages by this value, so they must keep sharing it.
// The minimum of 1 keeps it positive for a view narrower than its margins, as drawVisiblePages
// divides by it.
double PreviewController::pageSlot() {
    const double pageWidth = view()->bounds().width() - 2 * kPageMargin;
    return std::max(1.0, std::round(pageWidth * pageAspect_)) + kPageMargin;
}

void PreviewController::drawVisiblePages() {
    if (pageCount_ == 0 || !pdf_ || !item_) return;
    gfx::Rect visible = content_->bounds();
    const double margin = visible.height();  // the page above and below the screen as well
    const double slot = pageSlot();
    // With slots of 537 and a visible height of 844 scrolled to 2000, first is floor(1148 / 537) =
    // 2 and last is floor(3680 / 537) = 6. The clamp covers bouncing past either end and comes
    // before the cast, so the int can't overflow.
    const int first = static_cast<int>(std::clamp(std::floor((visible.minY() - margin - kPageMargin) / slot),
                                                  0.0, static_cast<double>(pageCount_ - 1)));
    const int last = static_cast<int>(std::clamp(std::floor((visible.maxY() + margin - kPageMargin) / slot),
                                                 0.0, static_cast<double>(pageCount_ - 1)));
    // Far pages go, with their pixels and any drawing not begun.
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
            continue;
        }
        it->second.view->removeFromSuperview();
        // Must happen along with the erase: a ticket left behind would let the waiting job draw a
        // page nobody sees.
        pdf_->want(it->first, 0);
        it = pages_.erase(it);
    }
    const double width = view()->bounds().width() - 2 * kPageMargin;
    const double scale = views::Screen::main().scale();
    for (int index = first; index <= last; ++index) {
        // Creates an empty entry for a page that has just come near, which is why the view may be
        // null below.
        Page& page = pages_[index];
        if (!page.view) {
            page.view = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
            page.view->setBackgroundColor(gfx::Color::white());
            page.view->setContentMode(views::ContentMode::ScaleToFill);
            page.view->setFrame(
                gfx::Rect{kPageMargin, kPageMargin + index * slot, width, slot - kPageMargin});
            content_->addSubview(page.view);
        }
        // drawnWidth is set when the drawing is asked for, not when it arrives, so further scroll
        // steps don't queue the page again. After a change of width it differs, and a new ticket
        // replaces the old one; the old picture stays, stretched to the new frame, until the new
        // one comes.
        if (page.drawnWidth == width || pdf_->stalled) continue;
        page.drawnWidth = width;
        const std::uint64_t ticket = ++pdf_->nextTicket;
        pdf_->want(index, ticket);
        auto weak = base::weakSelf(this);
        auto pdf = pdf_;
        pdf->queue->async([weak, pdf, index, ticket, width, scale] {
            if (!pdf->isWanted(index, ticket)) return;  // it left the screen before its turn
            auto image = drawPage(pdf->document, index, width, scale);
            base::DispatchQueue::main()->async([weak, pdf, index, ticket, image] {
                if (auto self = weak.lock()) self->pageDrawn(pdf, index, ticket, image);
            });
        });
        // A page that takes too long stays blank, and the document draws nothing more: its pages cost more
        // than a preview may.
        base::DispatchQueue::main()->asyncAfter(kPageTimeout, [pdf, index, ticket] {
            // pageDrawn removes the ticket, so the timer of a finished page ends here, as does
            // that of a page that has left or been asked for again.
            if (!pdf->isWanted(index, ticket)) return;
            pdf->stalled = true;
            // Withdrawing the ticket makes pageDrawn turn away an image that still arrives late.
            pdf->want(index, 0);
            base::Log::warning("Preview: page %d took longer than %.0f s to draw; no more pages are drawn",
                               index + 1, kPageTimeout);
        });
    }
}

void PreviewController::pageDrawn(const std::shared_ptr<Pdf>& pdf, int index, std::uint64_t ticket,
                                  std::shared_ptr<gfx::Image> image) {
    if (pdf != pdf_ || !pdf->isWanted(index, ticket)) return;  // gone from the screen, timed out, or replaced
    // Marks the page as done before its timer fires; otherwise the time-out would take it for a
    // slow page and stall the document.
    pdf->want(index, 0);
    auto found = pages_.find(index);
    if (found != pages_.end()) found->second.view->setImage(std::move(image));
}

}  // namespace device
