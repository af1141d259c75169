// The web view: asynchronous loads reported to the delegate, page height with the zoom, layout for the view's
// width, and taps on links that open outside only when the delegate and the scheme allow it.
#include <gtest/gtest.h>

#include "gfx/Context.h"
#include "gfx/ImageComparison.h"
#include "views/Compositor.h"
#include "views/TestDriver.h"
#include "views/Window.h"
#include "views/WebView.h"
#include "ViewsFixture.h"

namespace views {
namespace {

struct Recorder : WebViewNavigationDelegate {
    int finished = 0;
    std::vector<std::string> asked;
    bool allow = true;
    void webViewDidFinishNavigation(WebView&) override { ++finished; }
    bool webViewDecidePolicyForLink(WebView&, const std::string& url) override {
        asked.push_back(url);
        return allow;
    }
};

class WebViewTest : public test::ViewsTest {};

TEST_F(WebViewTest, LoadsLaysOutAndOpensOnlySafeLinks) {
    auto window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto webView = WebView::create(gfx::Rect{0, 0, 390, 400});
    window->addSubview(webView);
    auto delegate = std::make_shared<Recorder>();
    webView->navigationDelegate = delegate;
    webView->loadHTMLString("<body style='margin:0;font-size:20px'><div style='height:300px'>"
                            "<a href='https://example.com/a'>a</a></div><a href='javascript:x()'>js</a>"
                            "<p>one two three four five six seven eight nine ten eleven twelve</p></body>");
    EXPECT_TRUE(webView->isLoading());
    EXPECT_EQ(webView->pageHeight(), 0);
    runUntilIdle();
    EXPECT_EQ(delegate->finished, 1);
    double wide = webView->pageHeight();
    EXPECT_GT(wide, 300);
    EXPECT_EQ(webView->scrollView()->contentSize().height, wide);
    webView->setFrame(gfx::Rect{0, 0, 120, 400});
    webView->layoutSubviews();
    EXPECT_GT(webView->pageHeight(), wide);  // the paragraph wraps
    webView->setPageZoom(0.5);
    EXPECT_LT(webView->pageHeight(), wide);

    webView->setPageZoom(1);
    webView->setFrame(gfx::Rect{0, 0, 390, 400});
    webView->layoutSubviews();
    EXPECT_EQ(webView->linkAtPoint(gfx::Point{4, 10}), "https://example.com/a");
    TestDriver driver(window);
    driver.tap(gfx::Point{4, 10});
    driver.tap(gfx::Point{4, 310});
    runUntilIdle();
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"https://example.com/a", "javascript:x()"}));
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"https://example.com/a"});
    delegate->allow = false;
    webView->activateLink("https://example.com/b");
    EXPECT_EQ(Application::shared().openedURLs().size(), 1u);

    // Scrolled down, a point of the view finds the link under it in the page.
    webView->scrollView()->setContentOffset(gfx::Point{0, 300});
    EXPECT_EQ(webView->linkAtPoint(gfx::Point{4, 10}), "javascript:x()");
}

// A long page is drawn in bands: a frame draws only the part the window shows, and what it shows is the
// page as one drawing of it looks there.
TEST_F(WebViewTest, ALongPageDrawsOnlyWhatTheWindowShows) {
    auto root = View::create(gfx::Rect{0, 0, 200, 300});
    auto webView = WebView::create(gfx::Rect{0, 0, 200, 300});
    root->addSubview(webView);
    std::string html = "<body style='margin:0'>";
    for (int i = 0; i < 60; ++i) {
        html += std::string("<p style='margin:0;height:100px;background-color:") + (i % 2 ? "#ffcccc" : "#ccccff") +
                "'>Paragraph " + std::to_string(i) + "</p>";
    }
    webView->loadHTMLString(html);
    runUntilIdle();
    ASSERT_EQ(webView->pageHeight(), 6000);
    gfx::BitmapContext target(gfx::Size{200, 300}, 2, true);
    Compositor compositor;
    for (double offset : {0.0, 2900.0}) {
        SCOPED_TRACE(offset);
        webView->scrollView()->setContentOffset(gfx::Point{0, offset});
        root->layoutIfNeeded();
        compositor.renderFrame(*root->layer(), target);
        // The top band first; the bands further down when they come into view.
        if (offset == 0) {
            EXPECT_EQ(compositor.lastStats().storesDrawn, 1u);
        } else {
            EXPECT_GE(compositor.lastStats().storesDrawn, 1u);
            EXPECT_LE(compositor.lastStats().storesDrawn, 2u);
        }
        auto page = webView->renderer().snapshot(gfx::Size{200, 300}, 2, gfx::Point{0, offset});
        ASSERT_TRUE(page);
        // Scroll indicators aside, the same pixels.
        EXPECT_TRUE(gfx::ImageComparison::matches(*target.makeImage(), *page, 0, 0.02))
            << gfx::ImageComparison::compare(*target.makeImage(), *page, 0).description();
    }
}

}  // namespace
}  // namespace views
