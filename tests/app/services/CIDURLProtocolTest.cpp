// "cid:" links of mail: which loads the protocol takes, the backend request it sends, and what the web view
// hears for each answer; a mail card expanded to its HTML draws its inline picture, and a page wider than the
// card is shown again zoomed out, its pictures still there.
#include <gtest/gtest.h>

#include "ViewControllers/older/DentView.h"
#include "app/Vello/VelloFixture.h"
#include "base/Settings.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "services/CIDURLProtocol.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Writes down what a load tells its client, in order, so a test can compare the full sequence of
// response, data, end or error. Data is appended, so content delivered in pieces would still read
// as one string. The length starts at -2, which no test expects, so a response that never came
// cannot pass for an empty one with length 0. An error is kept as its domain and code, as in
// "NSCocoaErrorDomain 4".
struct RecordingClient : net::URLProtocol::Client {
    std::vector<std::string> events;
    std::string mimeType;
    long long length = -2;
    std::string bytes;
    void didReceiveResponse(const net::URLProtocol::LoadResponse& r) override {
        events.push_back("response");
        mimeType = r.mimeType;
        length = r.expectedContentLength;
    }
    void didLoadData(const base::Data& d) override {
        events.push_back("data");
        bytes += d.toString();
    }
    void didFinishLoading() override { events.push_back("finished"); }
    void didFailWithError(const base::Error& e) override {
        events.push_back(e.domain + " " + std::to_string(e.code));
    }
};

class CIDURLProtocolTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        // Sets the scheme of the base URL that ties a page to its record, as in
        // "murvel-dent:1234". TearDown reloads the settings to undo this.
        base::Settings::setForTesting(base::Dictionary{{"recordURLScheme", "murvel-dent"}});
        CIDURLProtocol::registerProtocol();
        // Stands in for downloading and decrypting the content: it notes the address and digest,
        // then completes at once with whatever the test has put in "content". It captures the
        // fixture, so TearDown has to remove it.
        CIDURLProtocol::setContentFetcher([this](const net::URL& url, const std::string& digest,
                                                 CIDURLProtocol::ContentCompletion completion) {
            fetched.push_back(url.absoluteString() + " " + digest);
            completion(content);
        });
    }
    void TearDown() override {
        CIDURLProtocol::setContentFetcher(nullptr);
        base::Settings::reload();
        VelloFixture::TearDown();
    }
    // Runs one load to its end and returns what the client heard. The link must parse, as it is
    // dereferenced unchecked, while an empty document stands for a page without a base URL. The
    // protocol lives only in this function, so a test that wants to stop a load has to create its
    // own.
    std::shared_ptr<RecordingClient> load(const std::string& link, const std::string& document) {
        auto client = std::make_shared<RecordingClient>();
        net::URLProtocol::LoadRequest request{*net::URL::parse(link), net::URL::parse(document)};
        auto protocol = net::URLProtocol::protocolForRequest(request, client);
        EXPECT_NE(protocol, nullptr) << link;
        if (protocol) protocol->startLoading();
        runUntilIdle();
        return client;
    }

    std::vector<std::string> fetched;
    // What the fetcher hands over; nothing stands for content that could not be decrypted.
    std::optional<base::Data> content = base::Data("JPEGBYTES");
};

TEST_F(CIDURLProtocolTest, APartOfAMailIsAskedForAndServed) {
    fake->respond("GET", "/Vello/gettemporaryurlforsubdent/", 200,
                  R"({"url":"https://a.example:8443/content/t1","digest":"D1","contentType":"image/jpeg"})");
    auto client = load("cid:img-1@murvel.local", "murvel-dent:1234");
    // The record number comes from the document's base URL and the content id from the link,
    // without its "cid:".
    EXPECT_EQ(sentPath(0), "gettemporaryurlforsubdent/session-1234/1234/contentId/img-1@murvel.local");
    EXPECT_EQ(fetched, std::vector<std::string>{"https://a.example:8443/content/t1 D1"});
    EXPECT_EQ(client->events, (std::vector<std::string>{"response", "data", "finished"}));
    EXPECT_EQ(client->mimeType, "image/jpeg");
    // The nine bytes of "JPEGBYTES".
    EXPECT_EQ(client->length, 9);
    EXPECT_EQ(client->bytes, "JPEGBYTES");

    // A content id outside the safe characters reaches the backend escaped.
    fake->respond("GET", "/Vello/gettemporaryurlforsubdent/", 200, "{}");
    // The escapes already in the link must not be escaped again, as %20 would become %2520, yet
    // the bare slash has to become %2F. Only the request is checked here; the result of the "{}"
    // answer is ignored.
    load("cid:a%20b/c%C3%A9", "murvel-dent:1234");
    EXPECT_EQ(sentPath(1), "gettemporaryurlforsubdent/session-1234/1234/contentId/a%20b%2Fc%C3%A9");

    // Content that could not be decrypted: an empty response, then the end.
    content.reset();
    fake->respond("GET", "/Vello/gettemporaryurlforsubdent/", 200,
                  R"({"url":"https://a.example:8443/content/t2","digest":"D2","contentType":"image/png"})");
    client = load("cid:img-2", "murvel-dent:1234");
    // No data event is sent for missing content, and the load still finishes without an error.
    EXPECT_EQ(client->events, (std::vector<std::string>{"response", "finished"}));
    EXPECT_EQ(client->length, 0);
}

TEST_F(CIDURLProtocolTest, LinksOutsideAMailAndUnusableAnswersFail) {
    const std::string notFound = "NSCocoaErrorDomain 4";
    struct Case {
        const char* name;
        const char* link;
        const char* document;
        // An empty string means that the request is sent and answered with a 500; other text is
        // the body of a 200.
        std::optional<std::string> answer;  // nothing: no request expected
    };
    // In the first four rows the protocol accepts the load, since load() expects one, but fails it
    // before asking the backend. In the other four the request goes out and its answer is
    // unusable.
    const Case cases[] = {
        {"another base URL", "cid:img-1", "https://example.com/mail", std::nullopt},
        {"no base URL", "cid:img-1", "", std::nullopt},
        {"record id that is no number", "cid:img-1", "murvel-dent:../x", std::nullopt},
        {"the record scheme itself", "murvel-dent:1234", "murvel-dent:1234", std::nullopt},
        {"failed request", "cid:img-1", "murvel-dent:1", std::string("")},
        {"missing digest", "cid:img-1", "murvel-dent:1",
         std::string(R"({"url":"https://h/c","contentType":"image/jpeg"})")},
        {"not https", "cid:img-1", "murvel-dent:1",
         std::string(R"({"url":"http://h/c","digest":"D","contentType":"image/jpeg"})")},
        {"not an object", "cid:img-1", "murvel-dent:1", std::string("[1]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the journal so that sent() counts the requests of this row alone.
        fake->clearJournal();
        fetched.clear();
        if (c.answer) {
            if (c.answer->empty())
                fake->enqueue(FakeTransport::answer(500, "boom"));
            else
                fake->enqueue(FakeTransport::answer(200, *c.answer));
        }
        auto client = load(c.link, c.document);
        // The error is the only event: no response may come before it.
        EXPECT_EQ(client->events, std::vector<std::string>{notFound});
        EXPECT_EQ(sent(), c.answer ? 1u : 0u);
        EXPECT_TRUE(fetched.empty());
    }
    // An ordinary https picture is not taken by this protocol at all, so no instance is returned.
    EXPECT_FALSE(net::URLProtocol::protocolForRequest(
        {*net::URL::parse("https://example.com/a.png"), std::nullopt}, std::make_shared<RecordingClient>()));
}

TEST_F(CIDURLProtocolTest, AStoppedLoadHearsNothing) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto client = std::make_shared<RecordingClient>();
    // Created directly rather than through load(), because the test needs the protocol itself to
    // stop it between request and answer.
    auto protocol = net::URLProtocol::protocolForRequest(
        {*net::URL::parse("cid:img-1"), net::URL::parse(CIDURLProtocol::baseURLForDent(base::Value(77)))},
        client);
    protocol->startLoading();
    runUntilIdle();
    EXPECT_EQ(sentPath(0), "gettemporaryurlforsubdent/session-1234/77/contentId/img-1");
    protocol->stopLoading();
    // This answer has all three fields, so the silence afterwards comes from the stop and not from
    // a bad answer.
    fake->enqueue(
        FakeTransport::answer(200, R"({"url":"https://h/c","digest":"D","contentType":"image/jpeg"})"));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_TRUE(client->events.empty());
    EXPECT_TRUE(fetched.empty());
}

TEST_F(CIDURLProtocolTest, AMailCardDrawsItsInlinePictureAndFitsAWidePage) {
    // Unlike the placeholder bytes elsewhere, this is a real PNG, as the page has to decode it to
    // count it as loaded.
    auto picture = gfx::Image::create(48, 32)->pngData();
    content = base::Data(std::move(*picture));
    // The card is 374 wide, so the 700 wide table in the second row overflows it and the first row
    // does not.
    auto card = DentView::create({0, 0, 374, 300});
    card->setDent(
        Dent::withDictionary(base::Dictionary{{"dentId", 1234}, {"category", "mail"}, {"title", "Photos"}}));
    struct Case {
        const char* name;
        std::string body;
        bool scaled;
    };
    const Case cases[] = {
        {"narrow", "<p>Look:</p><img src=\"cid:img-1@murvel.local\">", false},
        {"wider than the card",
         "<table width=\"700\"><tr><td>Look:</td></tr></table><img src=\"cid:img-2@murvel.local\">", true},
    };
    // Both rows use the same card, so the second also shows that new HTML replaces the old page.
    // Its picture has another content id, which tells its request from the first one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->clearJournal();
        fetched.clear();
        fake->respond(
            "GET", "/Vello/gettemporaryurlforsubdent/", 200,
            R"({"url":"https://a.example:8443/content/t1","digest":"D1","contentType":"image/png"})");
        card->showHtml(c.body, "text/html");
        runUntilIdle();
        // Moves the test clock on between two idle runs, so that work waiting for time can start
        // and then finish before the page is examined.
        advance(0.5);
        runUntilIdle();
        auto& page = *card->htmlView();
        ASSERT_TRUE(card->isExpandedAsHtml());
        EXPECT_EQ(page.baseURL(), "murvel-dent:1234");
        EXPECT_EQ(page.scalesPageToFit(), c.scaled);
        if (c.scaled) {
            EXPECT_LT(page.pageZoom(), 1);
        }
        // The part was asked for once (the page shown again keeps it) by the record and its content id, and
        // the picture is in the page.
        EXPECT_EQ(sent(), 1u);
        EXPECT_EQ(sentPath(0), std::string("gettemporaryurlforsubdent/session-1234/1234/contentId/img-") +
                                   (c.scaled ? "2" : "1") + "@murvel.local");
        EXPECT_EQ(page.renderer().loadedImageCount(), 1u);
        // The picture is 32 high, so even a zoomed-out page must be at least that height times the
        // zoom.
        EXPECT_GE(page.pageHeight(), 32 * page.pageZoom());
        // No picture load may be left hanging, including after the page was shown again.
        EXPECT_EQ(page.pendingSubresourceCount(), 0u);
    }
}

}  // namespace
}  // namespace murvel
