// Layout and drawing of HTML: sub-resources come only from data: URLs and the owner's resolver, nothing in
// the page runs, links are found by position.
#include "gfx/HtmlRenderer.h"

#include <gtest/gtest.h>

#include "base/Crypto.h"
#include "gfx/Context.h"
#include "gfx/ImageComparison.h"

using namespace gfx;

namespace {

// A 4 x 4 PNG of one colour.
std::string pngOf(Color color) {
    BitmapContext context(Size{4, 4}, 1, true);
    context.setFillColor(color);
    context.fillRect(Rect{0, 0, 4, 4});
    auto png = context.makeImage()->pngData();
    return std::string(png->begin(), png->end());
}

bool isNear(Color a, Color b) {
    return std::abs(a.red - b.red) < 0.05 && std::abs(a.green - b.green) < 0.05 &&
           std::abs(a.blue - b.blue) < 0.05;
}

}  // namespace

TEST(HtmlRendererTest, LaysOutBlocksTablesAndTextAndDrawsThem) {
    HtmlRenderer renderer;
    ASSERT_TRUE(
        renderer.load("<html><head><title>T</title><style>p{margin:0}</style></head><body style='margin:0'>"
                      "<div style='background-color:#ff0000;height:20px'></div>"
                      "<table style='width:100%'><tr><td>one</td><td>two</td></tr></table>"
                      "<p>Some text that wraps over more than one line at this narrow width.</p>"
                      "</body></html>"));
    // Drawing at another scale first must not change how text is measured afterwards.
    renderer.layout(600);
    renderer.snapshot(Size{600, 100}, 3);
    double narrow = renderer.layout(80);
    double wide = renderer.layout(600);
    EXPECT_GT(narrow, wide);  // the paragraph wraps at 80 points
    EXPECT_GT(wide, 20 + 16);
    EXPECT_EQ(renderer.title(), "T");
    auto picture = renderer.snapshot(Size{600, wide}, 2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 1200);
    EXPECT_TRUE(isNear(picture->pixelAt(20, 20), Color{1, 0, 0}));
    // Below the red block something dark (text) is drawn somewhere on the table's row.
    bool ink = false;
    for (int x = 0; x < 600 && !ink; ++x)
        for (int y = 42; y < 72 && !ink; ++y) ink = picture->pixelAt(x, y).red < 0.5;
    EXPECT_TRUE(ink);
}

TEST(HtmlRendererTest, LoadsOnlyDataAndResolvedImagesAndRefusesEverythingElse) {
    std::string green = base::Crypto::base64Encode(pngOf(Color{0, 1, 0}));
    std::string blue = pngOf(Color{0, 0, 1});
    HtmlRenderer renderer;
    std::vector<std::string> asked;
    renderer.setResourceResolver([&](std::string_view id) -> std::optional<base::Data> {
        asked.emplace_back(id);
        if (id == "blue@x") return base::Data(blue);
        return std::nullopt;
    });
    ASSERT_TRUE(
        renderer.load("<body style='margin:0'>"
                      "<img src='data:image/png;base64," +
                      green.substr(0, 10) + "\n" + green.substr(10) +
                      "' width=40 height=40 style='display:block'>"
                      "<img src='cid:blue@x' width=40 height=40 style='display:block'>"
                      "<img src='https://tracker.example/pixel.gif' width=40 height=40>"
                      "<img src='file:///etc/passwd'><img src='local.png'>"
                      "<link rel=stylesheet href='https://example.com/a.css'>"
                      "<div style=\"background-image:url('http://example.com/bg.png')\">x</div></body>"));
    renderer.layout(200);
    auto picture = renderer.snapshot(Size{200, 100}, 1);
    EXPECT_TRUE(isNear(picture->pixelAt(10, 10), Color{0, 1, 0}));
    EXPECT_TRUE(isNear(picture->pixelAt(10, 50), Color{0, 0, 1}));
    EXPECT_EQ(asked, std::vector<std::string>{"blue@x"});
    EXPECT_EQ(renderer.loadedImageCount(), 2u);
    auto refused = renderer.refusedURLs();
    for (const char* url : {"https://tracker.example/pixel.gif", "file:///etc/passwd", "local.png"})
        EXPECT_NE(std::find(refused.begin(), refused.end(), url), refused.end()) << url;
}

TEST(HtmlRendererTest, ScriptsAndHiddenElementsTakeNoSpaceAndLinksAreFoundByPosition) {
    HtmlRenderer renderer;
    ASSERT_TRUE(
        renderer.load("<body style='margin:0' onload='alert(1)'><script>document.write('x'.repeat(5000))"
                      "</script><noscript>no</noscript>"));
    EXPECT_LT(renderer.layout(300), 1);

    ASSERT_TRUE(
        renderer.load("<body style='margin:0;font-size:20px'><a href='https://example.com/x'>link</a><br>"
                      "<a href='javascript:alert(1)'><b>bad</b></a><p style='margin:0'>plain</p>"));
    double height = renderer.layout(300);
    EXPECT_GT(height, 40);
    EXPECT_EQ(renderer.linkAt(Point{5, 10}), "https://example.com/x");
    EXPECT_EQ(renderer.linkAt(Point{5, 38}),
              "javascript:alert(1)");  // the viewer decides what a tap may open
    EXPECT_EQ(renderer.linkAt(Point{5, height - 5}), std::nullopt);
    EXPECT_EQ(renderer.linkAt(Point{250, 10}), std::nullopt);
}

TEST(HtmlRendererTest, MalformedInputStillLoads) {
    HtmlRenderer renderer;
    std::string bytes = "<table><tr><td>\xff\xfe<b>open<i>nested</td></span></table></div>";
    bytes.push_back('\0');
    bytes += "after";
    EXPECT_TRUE(renderer.load(bytes));
    EXPECT_GT(renderer.layout(100), 0);
    EXPECT_TRUE(renderer.snapshot(Size{100, 50}, 1));
    EXPECT_TRUE(renderer.load(""));
    EXPECT_GE(renderer.layout(100), 0);
}

// Every name the user-agent sheet mentions outside its declarations, as tags in a comment: the page looks
// the same with it, but none of the sheet's rules is left out for it.
std::string commentNamingEveryUserAgentTag() {
    std::string comment = "<!--", name;
    int depth = 0;
    for (const char* c = HtmlRenderer::userAgentStyleSheet(); *c; ++c) {
        if (*c == '{') ++depth;
        if (*c == '}') --depth;
        if (depth == 0 && std::isalnum(static_cast<unsigned char>(*c))) {
            name.push_back(*c);
        } else if (!name.empty()) {
            comment += " <" + name + ">";
            name.clear();
        }
    }
    return comment + " -->";
}

// One renderer is used for document after document: the fonts, measured widths, the owner's style and the
// user-agent rules it keeps from earlier documents must not change how a later one looks, nor may the rules
// it leaves out for a document (elements the HTML parser adds on its own included).
TEST(HtmlRendererTest, ARendererReusedForManyDocumentsDrawsEachAsAFreshOneDoes) {
    struct Page {
        std::string html;
        std::string style;
    };
    const std::vector<Page> pages = {
        {"<p>Plain words in a paragraph, <b>some bold</b>.</p>", "body { color: #333333; }"},
        {"<h1>Heading</h1><ul><li>one</li><li>two</li></ul><pre>mono  spaced</pre><p>Plain words again</p>",
         "body { color: #333333; }"},
        {"<table border=\"1\"><td>implied row</td><td><u>underlined</u> <s>struck</s></td></table>"
         "<blockquote><i>Plain words</i> quoted</blockquote>",
         "body { background-color: #eeeeff; font-size: 20px; }"},
        {"<p>Plain words in a paragraph, <b>some bold</b>.</p></p><center>centred</center>", ""},
    };
    HtmlRenderer reused;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        HtmlRenderer fresh;
        ASSERT_TRUE(fresh.load(pages[i].html, pages[i].style));
        ASSERT_TRUE(reused.load(pages[i].html, pages[i].style));
        double height = fresh.layout(300);
        EXPECT_EQ(reused.layout(300), height);
        auto expected = fresh.snapshot(Size{300, height}, 2);
        auto actual = reused.snapshot(Size{300, height}, 2);
        HtmlRenderer allRules;
        ASSERT_TRUE(allRules.load(pages[i].html + commentNamingEveryUserAgentTag(), pages[i].style));
        EXPECT_EQ(allRules.layout(300), height);
        auto full = allRules.snapshot(Size{300, height}, 2);
        ASSERT_TRUE(expected && actual && full);
        for (auto& picture : {actual, full}) {
            auto result = ImageComparison::compare(*picture, *expected, 0);
            EXPECT_TRUE(result.sameSize);
            EXPECT_EQ(result.differingPixels, 0) << result.description();
        }
    }
}

TEST(HtmlRendererTest, HostileDocumentsAreCutAtTheirBounds) {
    auto repeat = [](std::string_view piece, std::size_t n) {
        std::string out;
        out.reserve(piece.size() * n);
        for (std::size_t i = 0; i < n; ++i) out += piece;
        return out;
    };
    struct Case {
        const char* what;
        std::string html;
    };
    // The smallest pages past each bound; each alone drove the renderer to gigabytes.
    const Case cases[] = {
        {"nesting", repeat("<div>", HtmlRenderer::kMaxNesting + 1) + "deep"},
        {"markup size", "<p>" + repeat("x", HtmlRenderer::kMaxDocumentBytes)},
        {"words", repeat("a ", HtmlRenderer::kMaxWords + 1)},
        {"elements", repeat("<b></b>", HtmlRenderer::kMaxElements + 1)},
        {"one huge tag", "<p title='" + repeat("t", HtmlRenderer::kMaxDocumentBytes) + "'>x</p>"},
        {"style size",
         "<style>" + repeat("p{color:red}", HtmlRenderer::kMaxStyleBytes / 12 + 1) + "</style><p>x</p>"},
    };
    for (const auto& c : cases) {
        bool bounded = false;
        std::string markup = HtmlRenderer::boundedMarkup(c.html, bounded);
        EXPECT_TRUE(bounded) << c.what;
        EXPECT_LE(markup.size(), HtmlRenderer::kMaxDocumentBytes + 16) << c.what;
        EXPECT_EQ(markup.find("<style"), std::string::npos) << c.what;
    }
    // Just within every bound, nothing is touched.
    bool bounded = true;
    std::string fine = "<style>p{margin:0}</style>" + repeat("<div>", HtmlRenderer::kMaxNesting) +
                       "<p>a b<br>c</p>" + repeat("</div>", HtmlRenderer::kMaxNesting) +
                       "<!-- <div><div> --><script><div></script>";
    EXPECT_EQ(HtmlRenderer::boundedMarkup(fine, bounded), fine);
    EXPECT_FALSE(bounded);

    // The full load of the deepest case stays small and quick, and shows its start.
    HtmlRenderer renderer;
    ASSERT_TRUE(renderer.load(repeat("<div>", 100000) + "deep"));
    EXPECT_TRUE(renderer.wasBounded());
    EXPECT_GT(renderer.layout(300), 0);
}

TEST(HtmlRendererTest, PicturesPastThePixelBudgetAreNeverDecoded) {
    std::string small = pngOf(Color{0, 1, 0});
    // The same picture with a header that claims 7000 x 7000 pixels: refused from its header alone.
    std::string huge = small;
    for (int at : {16, 20}) {
        huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = char(7000 >> 8), huge[at + 3] = char(7000 & 0xFF);
    }
    auto span = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(Image::pixelCount(span(small)), 16);
    EXPECT_EQ(Image::pixelCount(span(huge)), 49'000'000);
    EXPECT_EQ(Image::pixelCount(span(std::string("GIF89a\x10\x00\x20\x00", 10))), 16 * 32);
    EXPECT_FALSE(Image::pixelCount(span(std::string("\x89PNG\r\n\x1a\n", 8))));

    HtmlRenderer renderer;
    renderer.setResourceResolver([&](std::string_view id) -> std::optional<base::Data> {
        return base::Data(id.starts_with("huge") ? huge : small);
    });
    std::string page;
    for (int i = 0; i < 12; ++i)
        page += "<img src='cid:huge' width=10 height=10><img src='cid:huge#" + std::to_string(i) + "'>";
    page += "<img src='cid:small'>";
    ASSERT_TRUE(renderer.load(page));
    renderer.layout(200);
    EXPECT_EQ(renderer.loadedImageCount(), 1u);
}
