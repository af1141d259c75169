// The mail card's content area: the body clean-ups, the prepared body of a raw-record answer, the disk cache,
// the picture and its fade, and the text shown when the body or its picture cannot be had.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "../Vello/VelloFixture.h"
#include "ViewControllers/feed/FeedContentAreaMailView.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "gfx/Image.h"
#include "services/PersistentDataCacheManager.h"
#include "support/TempAppFolder.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/AnimationEngine.h"
#include "views/ImageView.h"

namespace murvel {
namespace {

using Area = FeedContentAreaMailView;
using support::FakeTransport;

std::string cleaned(const std::string& html) {
    return Area::removeSubjectAndDateFromHtmlData(Area::removeBackgroundColorFromHtmlData(base::Data(html)))
        .toString();
}
std::string plainPage(const std::string& text) {
    return Area::encloseInHtml(Area::addMurvelHeaderToTextData(base::Data(text))).toString();
}

TEST(FeedMailBodyTest, NearWhiteBackgroundsAreCutOtherColoursStay) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(<td bgcolor="#FFFFFF">x</td>)", "<td >x</td>"},
        {R"(<td BGCOLOR = 'f0f0f0' width=3>)", "<td  width=3>"},
        {R"(<td bgcolor="#EEEEEE">)", R"(<td bgcolor="#EEEEEE">)"},  // 238 is not near white
        {R"(<p style="background-color: #fafafa; color: red">)", R"(<p style="; color: red">)"},
        {R"(<p style="background-color:#fff;">)",
         R"(<p style="background-color:#fff;">)"},  // three digits stay
        {R"(<p style="background-color: white">)", R"(<p style="background-color: white">)"},
        {R"(<p style="x-background-color:#F0FFF0">)", R"(<p style="x-">)"},  // found inside other words too
        {"bgcolor", "bgcolor"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Area::removeBackgroundColorFromHtmlData(base::Data(in)).toString(), out) << in;
    }
}

TEST(FeedMailBodyTest, SubjectAndDateRowsLeaveTheHeaderBlock) {
    const std::string from = "<div><b>From:</b> Ann</div>", to = "<div><b>To:</b> Bo</div>";
    // The smaller division ends where the last dropped row was: From inside it, To after it.
    EXPECT_EQ(cleaned("<body><x-murvel-headers>" + from + "<div><b>Date:</b> today</div>" + to +
                      "</x-murvel-headers><p>Hi</p></body>"),
              "<body><x-murvel-headers><div style=\"font-size: 90%\">" + from + "<br/></div>" + to +
                  "</x-murvel-headers><p>Hi</p></body>");
    // Letters compare without case; with nothing dropped every row follows the division.
    EXPECT_EQ(cleaned("<X-MURVEL-HEADERS><DIV><B>subject:</B> s</div>" + to + "</X-Murvel-Headers>"),
              "<X-MURVEL-HEADERS><div style=\"font-size: 90%\"><br/></div>" + to + "</X-Murvel-Headers>");
    EXPECT_EQ(cleaned("<x-murvel-headers>" + to + "</x-murvel-headers>"),
              "<x-murvel-headers><div style=\"font-size: 90%\"><br/></div>" + to + "</x-murvel-headers>");
    // Without a block nothing changes; an unclosed block leaves the division open.
    EXPECT_EQ(cleaned("<p>no headers</p>"), "<p>no headers</p>");
    EXPECT_EQ(cleaned("<x-murvel-headers>" + from),
              "<x-murvel-headers><div style=\"font-size: 90%\">" + from);
}

TEST(FeedMailBodyTest, PlainTextBecomesAnEscapedPageWithItsHeaderBlock) {
    // The Subject row goes when trimming; every line end of the body gets a break.
    EXPECT_EQ(cleaned(plainPage("From: Ann <ann@example.com>\r\nSubject: Hi\r\n\r\nOne & two\r\n")),
              "<html><head></head><body><x-murvel-headers><div style=\"font-size: 90%\">"
              "<div><b>From:</b> Ann &lt;ann@example.com&gt;</div><br/></div></x-murvel-headers></br>\r\n"
              "One &amp; two</br>\r\n</br></body></html>");
    struct Case {
        const char* text;
        const char* page;
    };
    const Case cases[] = {
        // A folded header is one row.
        {"Subject: a long\r\n\tsubject\r\nTo: b\r\n\r\nx",
         "<x-murvel-headers><div><b>Subject:</b> a long\tsubject</div><div><b>To:</b> "
         "b</div></x-murvel-headers></br>\r\nx"},
        // Text without headers is all kept, and markup in it is only text.
        {"Hello there\r\n<script>x()</script>",
         "<x-murvel-headers></x-murvel-headers>Hello there</br>\r\n&lt;script&gt;x()&lt;/script&gt;"},
        // Header lines without the empty line, the last one unterminated.
        {"From: a\r\nTo: b",
         "<x-murvel-headers><div><b>From:</b> a</div><div><b>To:</b> b</div></x-murvel-headers>"},
        {"", "<x-murvel-headers></x-murvel-headers>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plainPage(c.text),
                  std::string("<html><head></head><body>") + c.page + "</br></body></html>")
            << c.text;
    }
}

TEST(FeedMailBodyTest, PreparedBodyOfARawRecordAnswer) {
    auto record = [](const char* type, const std::string& text) {
        return base::Value(base::Dictionary{{"dentId", std::int64_t(3)},
                                            {"contentType", type},
                                            {"content", base::Crypto::base64Encode(text)}});
    };
    // HTML as it stands, in a list or alone; other text as an escaped page.
    EXPECT_EQ(
        Area::preparedBodyOfAnswer(base::Value(base::Array{record("text/HTML", "<p>x</p>")}))->toString(),
        "<p>x</p>");
    EXPECT_EQ(Area::preparedBodyOfAnswer(record("text/plain", "a<b"))->toString(),
              "<html><head></head><body><x-murvel-headers></x-murvel-headers>a&lt;b</br></body></html>");
    EXPECT_EQ(Area::preparedBodyOfAnswer(record("message/rfc822", "From: x\r\n\r\nbody"))->toString(),
              "<html><head></head><body><x-murvel-headers></x-murvel-headers></br></body></html>");
    EXPECT_FALSE(Area::preparedBodyOfAnswer(base::Value(base::Array{})));
    EXPECT_FALSE(Area::preparedBodyOfAnswer(base::Value("text")));
}

// Loads pages that never finish: every job ends by the renderer's time-out.
class StallingRenderer : public WebViewRenderer {
protected:
    void loadJob(const base::Data&) override {}
};

class FeedMailAreaTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        Area::setSharedRenderer(nullptr);
    }
    void TearDown() override {
        Area::setSharedRenderer(nullptr);
        views::AnimationEngine::shared().reset();
        VelloFixture::TearDown();
    }

    static FeedItemData::Ptr mailCard(std::int64_t id, base::Dictionary extra = {}) {
        base::Dictionary d{{"dentId", id},
                           {"date", 1000.0},
                           {"category", "mail"},
                           {"title", "Dinner"},
                           {"contentType", "message/rfc822"}};
        for (const auto& [key, value] : extra) d.set(std::string(key), value);
        return FeedItemData::recordCard(Dent::withDictionary(d));
    }
    std::shared_ptr<Area> show(const FeedItemData::Ptr& card) {
        auto area = std::make_shared<Area>(gfx::Rect{0, 0, 350, 200});
        area->setMaximumRenderWidth(350);
        area->configureContentArea(card, [this] { ++sizeChanges; });
        area->layoutSubviewsForFlowType(FeedFlow::Clean);
        return area;
    }
    static std::string rawAnswer(const std::string& type, const std::string& text) {
        return R"([{"dentId":41,"contentType":")" + type + R"(","content":")" +
               base::Crypto::base64Encode(text) + R"("}])";
    }
    static std::filesystem::path keptFile(const std::string& key) {
        return PersistentDataCacheManager::getSingletonInstance().urlByAddingAccountName(
            Session::current().username(), PersistentDataCacheManager::ProtocolVersion, key);
    }

    support::TempAppFolderScope folder;
    int sizeChanges = 0;
};

TEST_F(FeedMailAreaTest, FirstAppearanceFetchesKeepsAndRendersThenTheDiskAnswers) {
    fake->respond("GET", "/Vello/query/", 200,
                  rawAnswer("text/plain", "From: Ann\r\nSubject: Hi\r\n\r\nSee you at eight."));
    auto card = mailCard(41, {{"content", base::Crypto::base64Encode("Dinner?\r\nSecond line")}});
    card->dent->setValues([&] {
        auto v = card->dent->values();
        v.set("contentType", "text/plain");
        return v;
    }());
    auto area = show(card);
    EXPECT_EQ(area->queryCompressedTitle(), "Dinner?");
    EXPECT_TRUE(area->activityIndicator()->isAnimating());
    runUntilIdle();
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(sentPath(0), "query/session-1234/when/get/41/raw/0/1/time");

    // The picture: 10 points narrower than the render width, 200 high; it fades in and the indicator stops.
    ASSERT_TRUE(card->image);
    EXPECT_EQ(card->image->size(), (gfx::Size{340, 200}));
    EXPECT_EQ(area->mainImage()->image(), card->image);
    EXPECT_EQ(area->mainImage()->alpha(), 1);
    EXPECT_TRUE(area->activityIndicator()->isAnimating());
    advance(Area::kFadeDuration);
    runUntilIdle();
    EXPECT_FALSE(area->activityIndicator()->isAnimating());
    EXPECT_EQ(sizeChanges, 0);

    // The prepared body is kept before the clean-ups, private to the user.
    auto file = keptFile("41");
    EXPECT_EQ(
        base::Files::readFile(file)->toString(),
        "<html><head></head><body><x-murvel-headers><div><b>From:</b> Ann</div><div><b>Subject:</b> Hi</div>"
        "</x-murvel-headers></br>\r\nSee you at eight.</br></body></html>");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A new card of the same record is rendered from the disk without asking the backend.
    auto again = mailCard(41);
    auto second = show(again);
    runUntilIdle();
    EXPECT_EQ(sent(), 1u);
    ASSERT_TRUE(again->image);
    EXPECT_EQ(second->queryCompressedTitle(), std::nullopt);

    // A card that has its picture shows it at once: no spinner, no fade, no lookup, no job.
    auto renderer = Area::sharedRenderer();
    auto third = show(again);
    EXPECT_EQ(third->mainImage()->image(), again->image);
    EXPECT_EQ(third->mainImage()->alpha(), 1);
    EXPECT_FALSE(third->activityIndicator()->isAnimating());
    EXPECT_EQ(renderer->queuedJobs(), 0u);
    EXPECT_EQ(Area::heightForData(again, FeedFlow::Clean, 390), 200);
    EXPECT_DOUBLE_EQ(Area::heightForData(again, FeedFlow::Grid, 210),
                     200.0 * 170 / 340);  // wider than the cell: scaled
    EXPECT_EQ(Area::heightForData(mailCard(5), FeedFlow::Detailed, 390), Area::kHeightWithoutPicture);

    // Signing out removes what was kept.
    LoginController::controller().setLoggedOut();
    runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// All cards share one budget of picture memory: the card whose picture was kept longest ago lets it go (it is
// made again when the card shows) and keeps its height.
TEST_F(FeedMailAreaTest, CardsOverThePictureBudgetLetTheOldestGoAndKeepTheirHeights) {
    constexpr int kSide = 1024;  // pictures of 1024 x 512 pixels: 2 MB each
    const auto fit = static_cast<int>(FeedItemData::PictureBudget / (std::size_t(kSide) * (kSide / 2) * 4));
    std::vector<FeedItemData::Ptr> cards;
    for (int i = 0; i <= fit; ++i) {
        auto card = mailCard(900 + i);
        card->image = gfx::Image::create(kSide, kSide / 2, 1);
        card->picturesChanged();
        cards.push_back(card);
    }
    EXPECT_EQ(cards.front()->image, nullptr);
    for (std::size_t i = 1; i < cards.size(); ++i) EXPECT_NE(cards[i]->image, nullptr) << i;
    for (const auto& card : {cards.front(), cards.back()}) {
        EXPECT_DOUBLE_EQ(Area::heightForData(card, FeedFlow::Clean, 390), 350.0 * (kSide / 2) / kSide);
        EXPECT_EQ(card->pictureSize(), (gfx::Size{kSide, kSide / 2}));
    }
}

TEST_F(FeedMailAreaTest, AStalledRenderOrAFailedRequestShowsTheText) {
    Area::setSharedRenderer(std::make_shared<StallingRenderer>());
    fake->respond("GET", "/Vello/query/", 200, rawAnswer("text/html", "<p>never drawn</p>"));
    auto card = mailCard(41, {{"summary", "Dinner on Friday at eight"}});
    auto area = show(card);
    runUntilIdle();
    EXPECT_FALSE(area->showsText());
    advance(WebViewRenderer::kJobTimeout);  // the warm-up job
    runUntilIdle();
    advance(WebViewRenderer::kJobTimeout);  // the card's own
    runUntilIdle();
    EXPECT_FALSE(card->image);
    EXPECT_TRUE(area->showsText());
    EXPECT_FALSE(area->activityIndicator()->isAnimating());
    EXPECT_TRUE(std::filesystem::exists(keptFile("41")));  // the body was good: it stays kept

    // A body request that fails: nothing kept, the text shows at once.
    Area::setSharedRenderer(nullptr);
    fake->respond("GET", "/Vello/query/", 500, "");
    auto failed = show(mailCard(42));
    runUntilIdle();
    EXPECT_TRUE(failed->showsText());
    EXPECT_FALSE(failed->activityIndicator()->isAnimating());
    EXPECT_EQ(failed->dentRetriever(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(keptFile("42")));
}

TEST_F(FeedMailAreaTest, AnAreaReleasedBeforeTheAnswerNeitherKeepsNorRenders) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto card = mailCard(43);
    auto area = show(card);
    runUntilIdle();
    ASSERT_EQ(fake->pendingCount(), 1u);
    area.reset();
    fake->enqueue(FakeTransport::answer(200, rawAnswer("text/html", "<p>late</p>")));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_FALSE(card->image);
    EXPECT_FALSE(std::filesystem::exists(keptFile("43")));
}

}  // namespace
}  // namespace murvel
