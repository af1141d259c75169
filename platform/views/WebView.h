// A view that shows one HTML document (gfx::HtmlRenderer) in a scroll view. Content is untrusted: nothing in it
// runs, and it loads only "data:" sub-resources and what the resource resolver gives for "cid:" links. A page
// is loaded asynchronously on the main queue and laid out for the view's width divided by the page zoom (a
// zoom of 0.5 shows a page laid out twice as wide at half size, like a viewport with that initial scale).
// A tapped link is offered to the navigation delegate; without one, or when it allows, only http, https and
// mailto links are handed to the application to open outside.
#pragma once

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
    // A tapped link: true lets the web view open it outside (still only http, https and mailto).
    virtual bool webViewDecidePolicyForLink(WebView&, const std::string& /*url*/) { return true; }
};

class WebView : public View {
public:
    explicit WebView(const gfx::Rect& frame = {});
    static std::shared_ptr<WebView> create(const gfx::Rect& frame = {});

    std::weak_ptr<WebViewNavigationDelegate> navigationDelegate;

    // Starts loading `html`; `baseURL` is kept for the owner (relative URLs load nothing). `extraStyle` is CSS
    // applied over the page's own. The delegate hears of the end on the main queue.
    void loadHTMLString(std::string html, std::string baseURL = {}, std::string extraStyle = {});
    void setResourceResolver(gfx::HtmlRenderer::ResourceResolver resolver);
    bool isLoading() const { return loading_; }
    const std::string& baseURL() const { return baseURL_; }

    void setPageZoom(double zoom);
    double pageZoom() const { return zoom_; }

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

    std::shared_ptr<gfx::HtmlRenderer> renderer_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<DocumentView> documentView_;
    std::string baseURL_;
    double zoom_ = 1;
    double laidOutWidth_ = -1;
    bool loading_ = false;
    bool loaded_ = false;
    unsigned generation_ = 0;
};

}  // namespace views
