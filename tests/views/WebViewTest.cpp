// The web view: asynchronous loads reported to the delegate, page height with the zoom, layout for the view's
// width, taps on links that open outside only when the delegate and the scheme allow it, "cid:" pictures
// loaded through the URL loading registry, and pages scaled to fit.
#include <gtest/gtest.h>

#include <thread>

#include "ViewsFixture.h"
#include "gfx/Context.h"
#include "gfx/ImageComparison.h"
#include "views/Compositor.h"
#include "views/TestDriver.h"
#include "views/WebView.h"
#include "views/Window.h"

namespace views {
namespace {

struct Recorder : WebViewNavigationDelegate {
    int finished = 0;
    int subresources = 0;
    void webViewDidLoadSubresources(WebView&) override { ++subresources; }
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
    webView->loadHTMLString(
        "<body style='margin:0;font-size:20px'><div style='height:300px'>"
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
        html += std::string("<p style='margin:0;height:100px;background-color:") +
                (i % 2 ? "#ffcccc" : "#ccccff") + "'>Paragraph " + std::to_string(i) + "</p>";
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

// A sub-resource loader that answers when the test says so.
struct HeldLoads {
    struct Load {
        std::string url, document;
        WebView::SubresourceDone done;
        bool stopped = false;
    };
    std::vector<std::shared_ptr<Load>> loads;
    WebView::SubresourceLoader loader() {
        return [this](const std::string& url, const std::string& document, WebView::SubresourceDone done) {
            auto load = std::make_shared<Load>(Load{url, document, std::move(done)});
            loads.push_back(load);
            return [load] { load->stopped = true; };
        };
    }
};

base::Data png(int width, int height) {
    auto image = gfx::Image::create(width, height);
    auto bytes = image->pngData();
    return base::Data(std::move(*bytes));
}

TEST_F(WebViewTest, CidPicturesComeFromTheLoaderAndTheDocumentIsLaidOutAgain) {
    HeldLoads registry;
    auto webView = WebView::create(gfx::Rect{0, 0, 300, 400});
    auto delegate = std::make_shared<Recorder>();
    webView->navigationDelegate = delegate;
    webView->setSubresourceLoader(registry.loader());
    webView->loadHTMLString(
        "<body style='margin:0'><img src='cid:pic-1'><br><img src='cid:pic-1'><img src='cid:gone'>"
        "<img src='https://example.com/a.png'></body>",
        "murvel-dent:42");
    runUntilIdle();
    EXPECT_EQ(delegate->finished, 1);
    // One load per link, with the page's base URL as the main document; the remote picture is refused.
    ASSERT_EQ(registry.loads.size(), 2u);
    EXPECT_EQ(registry.loads[0]->url, "cid:pic-1");
    EXPECT_EQ(registry.loads[0]->document, "murvel-dent:42");
    EXPECT_EQ(registry.loads[1]->url, "cid:gone");
    EXPECT_EQ(webView->pendingSubresourceCount(), 2u);
    double before = webView->pageHeight();

    // The picture arrives from another thread, twice (the second is ignored); the other link fails.
    auto bytes = png(40, 30);
    std::thread answer([&] {
        registry.loads[0]->done(bytes);
        registry.loads[0]->done(std::nullopt);
    });
    answer.join();
    registry.loads[1]->done(std::nullopt);
    runUntilIdle();
    EXPECT_EQ(delegate->subresources, 1);
    EXPECT_EQ(webView->pendingSubresourceCount(), 0u);
    EXPECT_EQ(webView->renderer().loadedImageCount(), 1u);
    EXPECT_GT(webView->pageHeight(), before);
    EXPECT_GE(webView->pageHeight(), 60);  // both places of the picture, on two lines
    EXPECT_EQ(registry.loads.size(), 2u);  // laid out again without asking again

    // The same document shown again keeps its picture and tries the failed link again.
    webView->loadHTMLString("<body><img src='cid:pic-1'><img src='cid:gone'></body>", "murvel-dent:42");
    runUntilIdle();
    EXPECT_EQ(webView->renderer().loadedImageCount(), 1u);
    ASSERT_EQ(registry.loads.size(), 3u);
    EXPECT_EQ(registry.loads[2]->url, "cid:gone");

    // Another document stops the loads of the one before; a late answer for it is dropped.
    webView->loadHTMLString("<body><p>Text</p></body>", "murvel-dent:44");
    EXPECT_TRUE(registry.loads[2]->stopped);
    registry.loads[2]->done(bytes);
    runUntilIdle();
    EXPECT_EQ(delegate->subresources, 1);
    EXPECT_EQ(webView->renderer().loadedImageCount(), 0u);
    EXPECT_EQ(webView->pendingSubresourceCount(), 0u);

    // Without a loader, "cid:" links load nothing.
    auto plain = WebView::create(gfx::Rect{0, 0, 300, 400});
    plain->loadHTMLString("<body><img src='cid:pic-1'></body>", "murvel-dent:42");
    runUntilIdle();
    EXPECT_EQ(registry.loads.size(), 3u);
    EXPECT_EQ(plain->pendingSubresourceCount(), 0u);
}

TEST_F(WebViewTest, APageWiderThanTheViewIsScaledToFitWhenAsked) {
    auto webView = WebView::create(gfx::Rect{0, 0, 300, 400});
    struct Case {
        const char* page;
        bool scales;
        double width, zoom, height;
    };
    const Case cases[] = {
        {"<div style='width:600px;height:200px'></div>", false, 600, 1, 200},
        {"<div style='width:600px;height:200px'></div>", true, 600, 0.5, 100},
        {"<div style='height:200px'>narrow</div>", true, 300, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.scales ? " scaled" : ""));
        webView->setScalesPageToFit(c.scales);
        webView->loadHTMLString(std::string("<body style='margin:0'>") + c.page + "</body>");
        runUntilIdle();
        EXPECT_EQ(webView->contentWidth(), c.width);
        EXPECT_DOUBLE_EQ(webView->pageZoom(), c.zoom);
        EXPECT_DOUBLE_EQ(webView->pageHeight(), c.height);
    }
}

}  // namespace
}  // namespace views
