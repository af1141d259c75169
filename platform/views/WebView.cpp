/*
 * Loads a page in a block on the main queue, lays it out for the view's width, and sizes the tiles
 * and the scroll content from the result. When the renderer asks resolve() for a picture not at
 * hand, a load starts; its bytes reach subresourceArrived(), which has the kept HTML parsed again.
 * Two counters weed out late answers: documentBase_ changes with the document and guards
 * sub-resources, generation_ changes with each load and guards queued page work. Setting
 * laidOutWidth_ to -1 makes relayout() lay out again at an unchanged width.
 */
#include "views/WebView.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "views/Application.h"
#include "views/TapGestureRecognizer.h"

namespace views {

// The page, drawn in tiles: the window draws only the tiles it shows (layers outside it are skipped), and a
// long page needs no one bitmap of its whole height. Tile edges fall on whole pixels at whole scales, so the
// pixels are those of one drawing of the page.
class WebView::DocumentView : public View {
public:
    static constexpr double kTileHeight = 512;

    DocumentView(std::shared_ptr<gfx::HtmlRenderer> renderer, const WebView* owner)
        : View(gfx::Rect{}), renderer_(std::move(renderer)), owner_(owner) {}

    void setPageSize(gfx::Size size) {
        setFrame(gfx::Rect{{0, 0}, size});
        // A height of 1300 gives ceil(2.54) = 3 tiles, the last 1300 - 1024 = 276 high; a height
        // of 0 leaves none.
        auto count = static_cast<std::size_t>(size.height > 0 ? std::ceil(size.height / kTileHeight) : 0);
        while (tiles_.size() > count) {
            tiles_.back()->removeFromSuperview();
            tiles_.pop_back();
        }
        while (tiles_.size() < count) {
            auto tile = std::make_shared<Tile>(renderer_, owner_);
            tile->setBackgroundColor(gfx::Color::white());
            // Touches pass the tiles by and reach the document view, which carries the tap
            // recognizer.
            tile->setUserInteractionEnabled(false);
            addSubview(tile);
            tiles_.push_back(tile);
        }
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            double top = static_cast<double>(i) * kTileHeight;
            tiles_[i]->setFrame(gfx::Rect{0, top, size.width, std::min(kTileHeight, size.height - top)});
            // A reload can change the page without changing its size, so the tiles are redrawn
            // even when their frames stay the same.
            tiles_[i]->setNeedsDisplay();
        }
    }

private:
    // A band of the page: draws the renderer's document scaled by the zoom.
    class Tile : public View {
    public:
        Tile(std::shared_ptr<gfx::HtmlRenderer> renderer, const WebView* owner)
            : View(gfx::Rect{}), renderer_(std::move(renderer)), owner_(owner) {}

        void drawRect(gfx::Context& context, const gfx::Rect& rect) override {
            if (!renderer_->isLoaded()) return;
            double zoom = owner_->pageZoom();
            double top = frame().origin.y;
            context.save();
            // Page point y lands at y * zoom - top in the tile, and the dirty rect is mapped back
            // the other way. With a zoom of 0.5, the tile at 512 asks the renderer for the band
            // from (0 + 512) / 0.5 = 1024, which is 512 / 0.5 = 1024 high.
            context.translate(0, -top);
            context.scale(zoom, zoom);
            renderer_->draw(context, gfx::Rect{rect.origin.x / zoom, (rect.origin.y + top) / zoom,
                                               rect.size.width / zoom, rect.size.height / zoom});
            context.restore();
        }

    private:
        std::shared_ptr<gfx::HtmlRenderer> renderer_;
        const WebView* owner_;
    };

    std::shared_ptr<gfx::HtmlRenderer> renderer_;
    const WebView* owner_;
    std::vector<std::shared_ptr<Tile>> tiles_;
};

WebView::WebView(const gfx::Rect& frame)
    : View(frame),
      renderer_(std::make_shared<gfx::HtmlRenderer>()),
      scrollView_(std::make_shared<ScrollView>(frame)) {
    scrollView_->setFrame(gfx::Rect{0, 0, frame.size.width, frame.size.height});
    documentView_ = std::make_shared<DocumentView>(renderer_, this);
    documentView_->setBackgroundColor(gfx::Color::white());
    scrollView_->addSubview(documentView_);
    addSubview(scrollView_);
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() != GestureState::Ended) return;
        if (auto link = linkAtPoint(recognizer.locationInView(this))) activateLink(*link);
    });
    documentView_->addGestureRecognizer(tap);
    renderer_->setResourceResolver([this](std::string_view contentId) { return resolve(contentId); });
}

WebView::~WebView() {
    // The resolver captures a bare `this`, and the tiles share the renderer, which may therefore
    // outlive the web view; the callback has to go first.
    renderer_->setResourceResolver(nullptr);
    for (auto& [id, stop] : pendingLoads_)
        if (stop) stop();
}

std::shared_ptr<WebView> WebView::create(const gfx::Rect& frame) {
    return std::make_shared<WebView>(frame);
}

void WebView::setResourceResolver(gfx::HtmlRenderer::ResourceResolver resolver) {
    ownerResolver_ = std::move(resolver);
}

std::optional<base::Data> WebView::resolve(std::string_view contentId) {
    if (ownerResolver_) {
        if (auto bytes = ownerResolver_(contentId)) return bytes;
    }
    if (!loader_ || contentId.empty()) return std::nullopt;
    // An entry without a value records a failed load. It answers nothing here, so later parses do
    // not ask the loader again until loadHTMLString() drops the entry.
    if (auto found = subresources_.find(contentId); found != subresources_.end()) return found->second;
    if (pendingLoads_.count(contentId)) return std::nullopt;
    std::string id(contentId);
    // The answer comes once, on any thread; it is handed to the main queue for the page it was asked for.
    auto once = std::make_shared<std::atomic<bool>>(false);
    // The number captured is documentBase_, not generation_, so an answer still counts after the
    // same document is loaded again. The weak reference keeps a slow load from holding the view
    // alive.
    SubresourceDone done = [weak = base::weakSelf(this), generation = documentBase_, id,
                            once](std::optional<base::Data> bytes) {
        if (once->exchange(true)) return;
        // A picture of exactly 16 << 20 = 16777216 bytes passes; one byte more turns it into a
        // failure.
        if (bytes && bytes->size() > kMaxSubresourceBytes) bytes.reset();
        base::DispatchQueue::main()->async([weak, generation, id, bytes = std::move(bytes)]() mutable {
            if (auto view = weak.lock()) view->subresourceArrived(generation, id, std::move(bytes));
        });
    };
    // The entry goes in before the loader runs, so a request for the same id made meanwhile finds
    // it pending. Its stop is empty until the loader returns, which is why callers test a stop
    // before calling it.
    pendingLoads_.emplace(id, std::function<void()>{});
    auto stop = loader_("cid:" + id, baseURL_, std::move(done));
    // A loader that answered at once has already been heard from (on the queue); otherwise keep its stop.
    if (auto pending = pendingLoads_.find(id); pending != pendingLoads_.end())
        pending->second = std::move(stop);
    return std::nullopt;
}

void WebView::subresourceArrived(unsigned documentBase, const std::string& contentId,
                                 std::optional<base::Data> bytes) {
    if (documentBase != documentBase_)
        return;  // a page of another document replaced the one it was loaded for
    pendingLoads_.erase(contentId);
    bool useful = bytes && !bytes->empty();
    subresources_.insert_or_assign(contentId, std::move(bytes));
    if (!useful || reloadScheduled_ || loading_) return;  // a page being loaded takes it as it is parsed
    // Pictures that arrive together are laid out in one pass.
    reloadScheduled_ = true;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, generation = generation_] {
        auto view = weak.lock();
        // A newer load has already reset reloadScheduled_, and the flag may since have been set
        // for the newer page, so a stale block leaves without touching it.
        if (!view || view->generation_ != generation) return;
        view->reloadScheduled_ = false;
        view->reloadWithSubresources();
    });
}

void WebView::reloadWithSubresources() {
    if (!loaded_ || loading_) return;
    renderer_->load(html_, style_);
    laidOutWidth_ = -1;
    relayout();
    if (auto delegate = navigationDelegate.lock()) delegate->webViewDidLoadSubresources(*this);
}

void WebView::loadHTMLString(std::string html, std::string baseURL, std::string extraStyle) {
    // A page of the same document (the same base URL, shown again) keeps the pictures had and the loads in
    // flight; failed ones are tried again. Another document ends them.
    if (baseURL.empty() || baseURL != baseURL_) {
        ++documentBase_;
        subresources_.clear();
        for (auto& [id, stop] : pendingLoads_)
            if (stop) stop();
        pendingLoads_.clear();
    }
    std::erase_if(subresources_, [](const auto& entry) { return !entry.second; });
    // Set now rather than in the block below, because resolve() passes it to the loader while the
    // new page is parsed.
    baseURL_ = std::move(baseURL);
    loading_ = true;
    unsigned generation = ++generation_;
    reloadScheduled_ = false;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async(
        [weak, generation, html = std::move(html), style = std::move(extraStyle)] {
            auto view = weak.lock();
            if (!view || view->generation_ != generation) return;  // replaced by a later load
            view->html_ = html;
            view->style_ = style;
            bool parsed = view->renderer_->load(html, style);
            view->loading_ = false;
            // After a failed parse pageHeight() is 0, so relayout() removes the tiles and empties
            // the scroll content before the delegate hears of it.
            view->loaded_ = parsed;
            view->laidOutWidth_ = -1;
            view->relayout();
            auto delegate = view->navigationDelegate.lock();
            if (!delegate) return;
            if (parsed)
                delegate->webViewDidFinishNavigation(*view);
            else
                delegate->webViewDidFailNavigation(
                    *view, base::Error{"WebKitErrorDomain", 102, "The page could not be read.", {}});
        });
}

void WebView::setPageZoom(double zoom) {
    // Zero, negative and NaN zooms become 1, which keeps the divisions by zoom_ valid. While
    // scaling to fit is on, relayout() works out its own zoom and replaces this one.
    zoom_ = zoom > 0 ? zoom : 1;
    laidOutWidth_ = -1;
    relayout();
}

void WebView::setScalesPageToFit(bool on) {
    if (on == scalesPageToFit_) return;
    scalesPageToFit_ = on;
    zoom_ = 1;
    laidOutWidth_ = -1;
    relayout();
}

double WebView::contentWidth() const {
    return loaded_ ? renderer_->contentWidth() : 0;
}

double WebView::pageHeight() const {
    return loaded_ ? renderer_->contentHeight() * zoom_ : 0;
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    scrollView_->setFrame(bounds());
    relayout();
}

void WebView::relayout() {
    double width = bounds().size.width;
    // A page that loads before the view has a width is not laid out yet; layoutSubviews() calls
    // again once there is one.
    if (loaded_ && width > 0 && width != laidOutWidth_) {
        laidOutWidth_ = width;
        if (scalesPageToFit_) {
            zoom_ = 1;
            renderer_->layout(width);
            // The content width is known only after a layout, hence the first pass at the view's
            // width. For a view 320 wide and content 640 wide, the zoom becomes 0.5 and the page
            // is laid out again at 640. The half point of slack ignores rounding.
            if (double wide = renderer_->contentWidth(); wide > width + 0.5) {
                zoom_ = width / wide;
                renderer_->layout(wide);
            }
        } else {
            renderer_->layout(width / zoom_);
        }
    }
    double height = std::max(pageHeight(), 0.0);
    documentView_->setPageSize(gfx::Size{width, height});
    scrollView_->setContentSize(gfx::Size{width, height});
}

std::shared_ptr<gfx::Image> WebView::snapshot(gfx::Size size, double scale) const {
    if (!loaded_) return nullptr;
    return renderer_->snapshot(size, scale, gfx::Point{}, zoom_);
}

std::optional<std::string> WebView::linkAtPoint(gfx::Point point) const {
    if (!loaded_) return std::nullopt;
    // The renderer works in unzoomed page points. A tap at (10, 50) with the page scrolled down
    // 200 and a zoom of 0.5 looks up (20, 500).
    gfx::Point offset = scrollView_->contentOffset();
    return renderer_->linkAt(gfx::Point{(point.x + offset.x) / zoom_, (point.y + offset.y) / zoom_});
}

bool WebView::opensExternally(const std::string& url) {
    auto colon = url.find(':');
    // A relative link has no scheme and stays inside. Schemes are compared in lower case, so
    // "HTTPS:" matches too.
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

void WebView::activateLink(const std::string& url) {
    auto delegate = navigationDelegate.lock();
    // The delegate can only narrow what opens: its consent does not get another scheme past
    // opensExternally(), and a delegate that is gone counts as consent.
    if (delegate && !delegate->webViewDecidePolicyForLink(*this, url)) return;
    if (opensExternally(url)) Application::shared().openURL(url);
}

}  // namespace views
