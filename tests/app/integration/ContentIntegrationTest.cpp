// Record content from the local backend over TLS: a photo fetched by its link and a mail body fetched by its
// digest alone, both decrypted by the content store and then answered from its cache.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "ChangeOf.h"
#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/ContentManager.h"
#include "Vello/ErrorReporter.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/feed/FeedItemData.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/older/DentView.h"
#include "ViewControllers/viewers/ContactDentViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"
#include "device/PreviewController.h"
#include "gfx/Image.h"
#include "model/DentFilter.h"
#include "model/QueryVelloRetriever.h"
#include "model/ReverseGeolocationLookup.h"
#include "services/SpotifyPlayHistoryObjectExtractor.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"
#include "views/Label.h"
#include "views/MapData.h"

namespace murvel {
namespace {

class ContentIntegrationTest : public LocalBackendTest {
protected:
    ContentIntegrationTest() : LocalBackendTest(Archive::Sample, "0F8C7A6B-1111-4222-8333-944455556677") {
        failOnReports = true;
    }

    // The first record of the filter whose "dentContentType" is `type` and that has a digest.
    DentPtr firstRecord(const DentFilterPtr& filter, const std::string& type) {
        // Looks at the first 200 matches only and returns null when none of them fits, so callers
        // have to check the result.
        auto query = QueryVelloRetriever::withQuery({*filter->urlRepresentation()}, 200, std::nullopt);
        EXPECT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
        auto items = query->items();
        if (!items) return nullptr;
        for (const auto& r : *items)
            if (r->dentContentType() == type && r->digest()) return r;
        return nullptr;
    }

    // Turns the store's callback into a blocking call. Without a URL the store has only the digest
    // to go by.
    std::optional<base::Data> fetch(const std::optional<net::URL>& url, const std::string& digest) {
        std::mutex m;
        std::condition_variable done;
        // Counts calls instead of testing the result, because the store may also answer with no
        // data, and that must end the wait too.
        int calls = 0;
        std::optional<base::Data> result;
        store->requestContentWithEitherURL(url, digest, [&](const std::optional<base::Data>& data) {
            std::lock_guard guard(m);
            ++calls;
            result = data;
            done.notify_all();
        });
        // The lock is taken only after the request is made, since a callback that runs at once on
        // this thread would otherwise block on it. An answer that came before the wait is still
        // seen, because the predicate is tested first.
        std::unique_lock guard(m);
        EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(60), [&] { return calls > 0; }));
        return result;
    }

    // One store serves all fetches of a test, which is what lets a later fetch find what an
    // earlier one left in the cache.
    std::shared_ptr<ContentManager> store = ContentManager::make();
};

TEST_F(ContentIntegrationTest, PhotoByLinkAndMailBodyByDigest) {
    auto photo = firstRecord(DentFilter::withCategories({"media"}), "image/jpeg");
    ASSERT_TRUE(photo);
    // The link is asked for by the photo's digest, and the same digest then goes along with it to
    // the store.
    auto link = StringVelloRetriever::withCommand("gettemporaryurl", {*photo->digest()});
    ASSERT_TRUE(changeOf(link, "response", [&] { link->fetch(); }));
    auto url = net::URL::parse(link->response().value_or(""));
    ASSERT_TRUE(url);
    auto bytes = fetch(url, *photo->digest());
    ASSERT_TRUE(bytes);
    // Compared with the backend's own plain copy, so content that was left encrypted or cut short
    // fails here.
    EXPECT_EQ(bytes->toString(), service().archive().plainContent(*photo->digest()));
    EXPECT_TRUE(gfx::Image::decode(*bytes));

    auto mail = firstRecord(DentFilter::withCategories({"message"}), "message/rfc822");
    ASSERT_TRUE(mail);
    auto body = fetch(std::nullopt, *mail->digest());
    ASSERT_TRUE(body);
    EXPECT_EQ(body->toString(), service().archive().plainContent(*mail->digest()));
    EXPECT_NE(body->toString().find("\r\n\r\n"), std::string::npos);  // headers, then the body

    // Both now come from the cache, with the backend gone.
    service().stop();
    // An empty result does not equal the stored body, so a failed fetch is caught as well as a
    // changed one.
    EXPECT_EQ(fetch(std::nullopt, *mail->digest()), body);
    EXPECT_EQ(fetch(url, *photo->digest()), bytes);
}

// Every kind of record of the sample archive opens into its own content: the viewer (or the page, preview,
// place or summary it shows) carries the kind's own fields and none of its raw markup.
TEST_F(ContentIntegrationTest, EveryKindOfTheSampleArchiveOpensIntoItsOwnContent) {
    // Asks for up to 4000 records in one page, so that the cases below can search a large part of
    // the archive without paging.
    auto query =
        QueryVelloRetriever::withQuery({*DentFilter::emptyFilter()->urlRepresentation()}, 4000, std::nullopt);
    ASSERT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
    auto items = query->items();
    ASSERT_TRUE(items);
    const auto& records = *items;
    ASSERT_GT(records.size(), 2000u);
    // Tells whether a text still shows the markup it was stored as. One marker is enough, be it
    // JSON, XML, a vCard, a mail header or a PDF.
    auto raw = [](const std::string& text) {
        for (const char* marker :
             {"{\"", "\":", "<?xml", "<gpx", "BEGIN:VCARD", "[\"vcard\"", "Content-Type:", "%PDF"})
            if (text.find(marker) != std::string::npos) return true;
        return false;
    };
    // A record without a digest has no content to fetch and gives an empty optional. The note page
    // takes that as it is; the other kinds assert that bytes are there.
    auto content = [&](const DentPtr& r) {
        return r->digest() ? fetch(std::nullopt, *r->digest()) : std::nullopt;
    };
    // Shared by the kinds that are shown as text: the card must lead nowhere, and both the summary
    // and the expanded body must be readable.
    auto textCard = [&](const DentPtr& r) {
        EXPECT_EQ(FeedV2ViewController::routeForCard(*FeedItemData::recordCard(r)),
                  FeedV2ViewController::Route::Nothing);
        // The fallback is itself one of the markers, so a record without a summary fails the check
        // instead of passing as an empty text.
        auto summary = r->summary().value_or("{\"");
        EXPECT_FALSE(raw(summary)) << summary;
        auto body = DentView::expandedBody(*r);
        EXPECT_TRUE(body.plainText) << body.contentType;
        EXPECT_FALSE(body.text.empty());
        EXPECT_FALSE(raw(body.text)) << body.text;
    };
    // One kind of record: is picks the records that belong to it, and check examines one of them.
    // The checks capture the test's locals by reference and run before it ends.
    struct Case {
        const char* kind;
        std::function<bool(const Dent&)> is;
        std::function<void(const DentPtr&)> check;
    };
    const Case cases[] = {
        {"contact", [](const Dent& r) { return r.category() == "contact"; },
         [&](const DentPtr& r) {
             auto viewer = std::make_shared<ContactDentViewController>();
             // The record is set before the view is loaded, so that loading can fill the labels
             // from it.
             viewer->dent = r;
             viewer->loadViewIfNeeded();
             // The viewer holds its views through weak pointers, so each is locked for reading
             // while the viewer is alive.
             std::string details = viewer->contactTextView.lock()->text();
             EXPECT_NE(details.find("+46 7"), std::string::npos) << details;  // a phone
             EXPECT_NE(details.find('@'), std::string::npos) << details;      // an e-mail address
             EXPECT_EQ(viewer->nameLabel.lock()->text(), r->title().value_or("?"));
             EXPECT_FALSE(raw(details)) << details;
         }},
        {"note", [](const Dent& r) { return r.category() == "note"; },
         [&](const DentPtr& r) {
             auto page = HtmlDentViewController::pageForNote(content(r), r);
             EXPECT_NE(page.find(HtmlDentViewController::noteHeader(*r)), std::string::npos);
             EXPECT_NE(page.find(r->providerTypeName().value_or("?")), std::string::npos) << page;
             // A missing title turns into "?", so the page is still searched for something
             // definite; an empty string would be found in any page.
             EXPECT_NE(page.find(r->title().value_or("?")), std::string::npos) << page;
         }},
        {"document", [](const Dent& r) { return r.dentContentType() == "application/pdf"; },
         [&](const DentPtr& r) {
             auto bytes = content(r);
             // Inside a lambda a fatal assertion leaves only the lambda, so the loop below goes on
             // with the next record.
             ASSERT_TRUE(bytes);
             auto path = folder.root() / "document.pdf";
             // Written in binary mode and with an explicit size, so zero bytes in the PDF are
             // kept. The stream closes with the statement, before the preview reads the file.
             std::ofstream(path, std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes->bytes()),
                        static_cast<std::streamsize>(bytes->size()));
             EXPECT_EQ(device::PreviewController::kindOfFile(path), device::PreviewController::Kind::Pdf);
             EXPECT_GE(device::PreviewController::pdfPageCount(path), 1);
             EXPECT_TRUE(device::PreviewController::renderPdfPage(path, 0, 100, 1));
             EXPECT_EQ(r->actionTitle(), r->title().value_or("?"));  // the preview's title
         }},
        {"stay",
         [](const Dent& r) { return r.extendedCategory() == "location" && r.title() == "Stay in Stockholm"; },
         [&](const DentPtr& r) {
             EXPECT_EQ(FeedV2ViewController::routeForCard(*FeedItemData::recordCard(r)),
                       FeedV2ViewController::Route::Place);
             // The coordinate is used only after the record is known to have a location.
             ASSERT_TRUE(r->hasLocation());
             auto c = r->coordinate();
             // The name comes from the city list of the map data, so a coordinate in the city must
             // resolve to the city and its country.
             auto named =
                 ReverseGeolocationLookup::gazetteerResult(c, c, views::MapData::shared().cities(), "en");
             ASSERT_TRUE(named);
             EXPECT_EQ(*named->getString("display_name"), "Stockholm, Sweden");
         }},
        {"music", [](const Dent& r) { return r.category() == "music"; },
         [&](const DentPtr& r) {
             auto summary = r->summary().value_or("");
             // Searching backwards from position 0 can match only at the very start, so this tests
             // that the summary begins with the title. The track link below is checked in the same
             // way.
             EXPECT_EQ(summary.rfind(r->title().value_or("?"), 0), 0u) << summary;
             EXPECT_FALSE(raw(summary)) << summary;
             auto bytes = content(r);
             ASSERT_TRUE(bytes);
             SpotifyPlayHistoryObjectExtractor play(*bytes);
             EXPECT_TRUE(play.extractDuration()) << bytes->toString();
             EXPECT_TRUE(play.extractAlbumName());
             EXPECT_EQ(
                 play.extractExternalTrackURI().value_or("").rfind("https://open.spotify.com/track/", 0), 0u);
         }},
        {"mail", [](const Dent& r) { return r.category() == "mail"; },
         [&](const DentPtr& r) {
             auto bytes = content(r);
             ASSERT_TRUE(bytes);
             auto page = MailDentViewController::pageForMessage(*bytes);
             // The page must show the subject under a label of its own, while the message's raw
             // Content-Type header must be gone.
             EXPECT_NE(page.find("<b>Subject:</b>"), std::string::npos);
             EXPECT_EQ(page.find("Content-Type:"), std::string::npos) << page;
             // The summary is dereferenced only when the check fails, and then it exists, because
             // the empty fallback contains no marker.
             EXPECT_FALSE(raw(r->summary().value_or(""))) << *r->summary();
         }},
        // Messages, calls and events show on their cards (a tap opens nothing more) and expand in the older
        // list: both as their text, in either form they are kept in.
        {"sms", [](const Dent& r) { return r.category() == "sms"; }, textCard},
        {"call", [](const Dent& r) { return r.category() == "call"; }, textCard},
        {"event", [](const Dent& r) { return r.category() == "event"; }, textCard},
        {"service-made", [](const Dent& r) { return r.extendedCategory() == "synthetic"; },
         [&](const DentPtr& r) {
             EXPECT_EQ(FeedV2ViewController::routeForCard(*FeedItemData::recordCard(r)),
                       FeedV2ViewController::Route::DocumentPreview);
             auto bytes = content(r);
             ASSERT_TRUE(bytes);
             // The file name has no extension, so the kind has to be recognised from the bytes.
             auto path = folder.root() / "review";
             std::ofstream(path, std::ios::binary) << bytes->toString();
             EXPECT_EQ(device::PreviewController::kindOfFile(path), device::PreviewController::Kind::Html);
         }},
        {"photo", [](const Dent& r) { return r.category() == "image"; },
         [&](const DentPtr& r) {
             auto bytes = content(r);
             ASSERT_TRUE(bytes);
             EXPECT_TRUE(gfx::Image::decode(*bytes));
         }},
    };
    // Each kind once in every form the archive keeps it in (a message as text and in its structured form...).
    for (const auto& c : cases) {
        // Kind and form are added to each failure message from the checks, which would otherwise
        // not tell the cases apart.
        SCOPED_TRACE(c.kind);
        std::set<std::string> forms;
        for (const auto& r : records) {
            std::string form = r->contentType().value_or("");
            // The kind is tested before the form is recorded. The other way round, a text/plain
            // note would use up that form in the sms case, and the first real text message would
            // be skipped.
            if (!c.is(*r) || !forms.insert(form).second) continue;
            SCOPED_TRACE(form);
            c.check(r);
        }
        // A kind without a single matching record fails here, since its check would otherwise
        // never have run and gone unnoticed.
        EXPECT_FALSE(forms.empty());
    }
}

}  // namespace
}  // namespace murvel
