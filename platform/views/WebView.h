// A view that shows one HTML document (gfx::HtmlRenderer) in a scroll view. Content is untrusted: nothing in
// it runs, and it loads only "data:" sub-resources and, for "cid:" links, what the resource resolver gives or
// what the owner's sub-resource loader answers for the link with the page's base URL as the main document;
// those loads are asynchronous and the page is laid out and drawn again as they arrive. A page is loaded
// asynchronously on the main queue and laid out for the view's width divided by the page zoom (a zoom of 0.5
// shows a page laid out twice as wide at half size, like a viewport with that initial scale). A tapped link
// is offered to the navigation delegate; without one, or when it allows, only http, https and mailto links
// are handed to the application to open outside.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "gfx/HtmlRenderer.h"
#include "views/ScrollView.h"

namespace views {

class WebView;

class WebViewNavigationDelegate {
public:
    virtual ~WebViewNavigationDelegate() = default;
    virtual void webViewDidFinishNavigation(WebView&) {}
    virtual void webViewDidFailNavigation(WebView&, const base::Error&) {}
    // Sub-resources that arrived after the load finished changed the page (laid out again, new height).
    virtual void webViewDidLoadSubresources(WebView&) {}
    // A tapped link: true lets the web view open it outside (still only http, https and mailto).
    virtual bool webViewDecidePolicyForLink(WebView&, const std::string& /*url*/) { return true; }
};

class WebView : public View {
public:
    explicit WebView(const gfx::Rect& frame = {});
    ~WebView() override;
    static std::shared_ptr<WebView> create(const gfx::Rect& frame = {});

    std::weak_ptr<WebViewNavigationDelegate> navigationDelegate;

    // Starts loading `html`; `baseURL` is kept for the owner (relative URLs load nothing). `extraStyle` is
    // CSS applied over the page's own. The delegate hears of the end on the main queue.
    void loadHTMLString(std::string html, std::string baseURL = {}, std::string extraStyle = {});
    void setResourceResolver(gfx::HtmlRenderer::ResourceResolver resolver);
    // Starts loading a "cid:" link (`url`) of the document at `mainDocumentURL`; calls `done` once, on any
    // thread, with the bytes or with nothing on failure. Answers what stops the load (then `done` may not
    // come).
    using SubresourceDone = std::function<void(std::optional<base::Data> bytes)>;
    using SubresourceLoader = std::function<std::function<void()>(
        const std::string& url, const std::string& mainDocumentURL, SubresourceDone done)>;
    // "cid:" links that the resolver does not answer go to the loader, once per link and page.
    void setSubresourceLoader(SubresourceLoader loader) { loader_ = std::move(loader); }
    // "cid:" loads started for the current page and not yet answered.
    std::size_t pendingSubresourceCount() const { return pendingLoads_.size(); }
    // The most bytes one sub-resource may have; a longer one counts as failed.
    static constexpr std::size_t kMaxSubresourceBytes = 16 << 20;
    bool isLoading() const { return loading_; }
    const std::string& baseURL() const { return baseURL_; }

    void setPageZoom(double zoom);
    double pageZoom() const { return zoom_; }
    // Page scaling: a page laid out wider than the view (a fixed-width table, a wide picture) is shown whole,
    // zoomed out to the view's width. Off by default.
    void setScalesPageToFit(bool on);
    bool scalesPageToFit() const { return scalesPageToFit_; }
    // The laid-out page's width in page points, before the zoom (the body's scroll width); 0 before a load.
    double contentWidth() const;

    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    // The laid-out page's height in view points (after the zoom); 0 before a load has finished.
    double pageHeight() const;
    // A picture of the top `size` points of the page (from the scroll view's content origin) at `scale`.
    std::shared_ptr<gfx::Image> snapshot(gfx::Size size, double scale) const;
    // The link at a point of the view, if any.
    std::optional<std::string> linkAtPoint(gfx::Point point) const;
    // What a tap on a link does: asks the delegate, then opens http, https and mailto links outside.
    void activateLink(const std::string& url);
    static bool opensExternally(const std::string& url);

    gfx::HtmlRenderer& renderer() { return *renderer_; }

    void layoutSubviews() override;

private:
    class DocumentView;
    void relayout();
    std::optional<base::Data> resolve(std::string_view contentId);
    void subresourceArrived(unsigned documentBase, const std::string& contentId,
                            std::optional<base::Data> bytes);
    void reloadWithSubresources();

    std::shared_ptr<gfx::HtmlRenderer> renderer_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<DocumentView> documentView_;
    std::string baseURL_;
    double zoom_ = 1;
    double laidOutWidth_ = -1;
    bool loading_ = false;
    bool loaded_ = false;
    unsigned generation_ = 0;
    unsigned documentBase_ = 0;  // counts the changes of document (base URL)
    // The page as last loaded, parsed again when sub-resources arrive.
    std::string html_, style_;
    gfx::HtmlRenderer::ResourceResolver ownerResolver_;
    SubresourceLoader loader_;
    bool scalesPageToFit_ = false;
    bool reloadScheduled_ = false;
    std::map<std::string, std::optional<base::Data>, std::less<>> subresources_;
    std::map<std::string, std::function<void()>, std::less<>> pendingLoads_;  // content id to its stop
};

}  // namespace views
