// The content areas of the feed's cards: their heights, what they show, their layouts at two widths, and the
// music areas following the player.
#include <gtest/gtest.h>

#include "Vello/ContentManager.h"
#include "ViewControllers/feed/FeedContentAreaContactView.h"
#include "ViewControllers/feed/FeedContentAreaDocumentView.h"
#include "ViewControllers/feed/FeedContentAreaImageView.h"
#include "ViewControllers/feed/FeedContentAreaLocationView.h"
#include "ViewControllers/feed/FeedContentAreaMusicSessionView.h"
#include "ViewControllers/feed/FeedContentAreaMusicView.h"
#include "ViewControllers/feed/FeedContentAreaNoteView.h"
#include "ViewControllers/feed/FeedContentAreaSyntheticView.h"
#include "ViewControllers/feed/FeedContentAreaTextViews.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "app/StandInHooks.h"
#include "app/services/SpotifyFixture.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "model/ReverseGeolocationLookup.h"
#include "services/SpotifyMusicPlayer.h"
#include "support/FakeMusicRemote.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

// A picture of one flat colour. The tests look at its size and at which object it is, not at its
// pixels.
std::shared_ptr<gfx::Image> areaPicture(double width, double height) {
    gfx::BitmapContext context({width, height}, 1, true);
    context.setFillColor(gfx::Color(0.2, 0.4, 0.6));
    context.fillRect({0, 0, width, height});
    return context.makeImage();
}

// The length is passed along with the bytes because PNG data contains zero bytes, where a plain C
// string would end.
std::string areaPngBase64(double width, double height) {
    auto png = areaPicture(width, height)->pngData();
    return base::Crypto::base64Encode(
        std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

// A record of a kind; `text` becomes its text data ("text/plain" content) when given.
DentPtr areaRecord(const std::string& category, std::optional<std::string> text = std::nullopt,
                   base::Dictionary extra = {}) {
    base::Dictionary d{{"dentId", std::int64_t(9)},
                       {"date", 1'700'000'000.0},
                       {"category", category},
                       {"title", "Jane: Mobile"}};
    // No text and empty text are different records: without text there is no content at all, while
    // "" stores content of zero length. The heights tell them apart, for an event 100 against 0.
    if (text) {
        d.set("contentType", "text/plain");
        d.set("content", base::Crypto::base64Encode(*text));
    }
    // Applied last, so an entry in `extra` also replaces a default of the same name.
    for (const auto& [key, value] : extra) d.set(std::string(key), value);
    return Dent::withDictionary(d);
}

// The kind is set apart from the record's category, so a card can be "location" or "synthetic" on
// a plain document record, or "sms-outbound" on an sms.
FeedItemData::Ptr areaCard(const std::string& kind, DentPtr dent) {
    auto c = FeedItemData::recordCard(dent);
    c->extendedCategory = kind;
    return c;
}

template <class Area>
std::shared_ptr<Area> areaShown(const FeedItemData::Ptr& c, gfx::Rect frame,
                                FeedFlow flowType = FeedFlow::Clean, std::function<void()> onSize = {}) {
    // The factory chooses the class from the card's kind, and the cast checks that it chose the
    // expected one. On a mismatch the helper reports the kind and returns null, since a fatal
    // assertion cannot be used in a function that returns a value.
    auto area = std::dynamic_pointer_cast<Area>(FeedContentAreaView::feedContentAreaViewForData(c, frame));
    EXPECT_TRUE(area) << c->extendedCategory;
    if (!area) return nullptr;
    // Configuring comes before the layout, so the layout works on the card's content. `onSize` is
    // the area's way to ask the cell for a new height later on.
    area->configureContentArea(c, std::move(onSize));
    area->layoutSubviewsForFlowType(flowType);
    return area;
}

const std::string areaLongText(700, 'w');  // wraps far beyond every limit
const std::string areaShortText = "Dentist\nBring the card";

TEST(FeedAreaHeights, PerKindAtTwoWidths) {
    // Changes the record it is given and hands it back, so it can be nested in the table's rows.
    auto withContent = [](DentPtr dent, std::string bytes) {
        dent->setContentData(base::Data::fromString(bytes));
        return dent;
    };
    // Photo cards are measured by the picture kept under "thumb". One of 200 by 100 is not
    // enlarged and stays 100 high; one of 700 by 350 shrinks to the cell's width less 40, so to
    // 350 by 175 in a cell of 390 and 280 by 140 in one of 320.
    auto thumbCard = [](double width, double height) {
        auto c = areaCard("image", areaRecord("image"));
        c->images["thumb"] = areaPicture(width, height);
        return c;
    };
    // Service-made cards are measured by `image` instead: 700 by 200 becomes 350 by 100 in the
    // wide cell and 280 by 80 in the narrow one.
    auto pictureCard = [](const std::string& kind, double width, double height) {
        auto c = areaCard(kind, areaRecord("document"));
        c->image = areaPicture(width, height);
        return c;
    };
    struct Case {
        const char* what;
        FeedItemData::Ptr card;
        double at390, at320;  // < 0: measured, checked for range below
    };
    // Texts longer than their limit stop at it, 220 for an event and 170 for an sms, whatever the
    // width. A contact grows with the bytes of its text, 40, 80 and 100 for 19, 45 and 300, and a
    // picture alone also gives 100. A photo without a thumb uses its aspect ratio: 350 / 1.5 =
    // 233.33 at 390.
    const Case cases[] = {
        {"event without text", areaCard("event", areaRecord("event")), 100, 100},
        {"event, empty text", areaCard("event", areaRecord("event", "")), 0, 0},
        {"event, long text", areaCard("event", areaRecord("event", areaLongText)), 220, 220},
        {"event, broken UTF-8", areaCard("event", areaRecord("event", "\xff\xfe")), 0, 0},
        {"call without text", areaCard("call", areaRecord("call")), 50, 50},
        {"call, empty text", areaCard("call", areaRecord("call", "")), 0, 0},
        {"call, long text", areaCard("call", areaRecord("call", areaLongText)), 50, 50},
        {"sms without text", areaCard("sms", areaRecord("sms")), 50, 50},
        {"sms, empty text", areaCard("sms", areaRecord("sms", "")), 0, 0},
        {"sms, long text", areaCard("sms", areaRecord("sms", areaLongText)), 170, 170},
        {"note without content", areaCard("note", areaRecord("note")), 50, 50},
        {"note, long content",
         areaCard("note", withContent(areaRecord("note"), "<div>" + areaLongText + "</div>")), 230, 230},
        {"contact without text", areaCard("contact", areaRecord("contact")), 40, 40},
        {"contact, 19 bytes", areaCard("contact", areaRecord("contact", std::string(19, 'a'))), 40, 40},
        {"contact, 45 bytes", areaCard("contact", areaRecord("contact", std::string(45, 'a'))), 80, 80},
        {"contact, 300 bytes", areaCard("contact", areaRecord("contact", std::string(300, 'a'))), 100, 100},
        {"contact with picture",
         areaCard("contact",
                  areaRecord("contact", "", {{"imageType", "image/png"}, {"image", areaPngBase64(4, 4)}})),
         100, 100},
        {"image, aspect 1.5", areaCard("image", areaRecord("image", std::nullopt, {{"aspectRatio", 1.5}})),
         350 / 1.5, 280 / 1.5},
        {"image, no aspect", areaCard("image", areaRecord("image", std::nullopt, {{"aspectRatio", 0.0}})),
         100, 100},
        {"image, small thumb", thumbCard(200, 100), 100, 100},
        {"image, wide thumb", thumbCard(700, 350), 175, 140},
        {"document without content", areaCard("document", areaRecord("document")), 20, 20},
        {"document with content", areaCard("document", withContent(areaRecord("document"), "%PDF")), 70, 70},
        {"location", areaCard("location", areaRecord("document")), 50, 50},
        {"service-made, no picture", areaCard("synthetic", areaRecord("document")), 100, 100},
        {"service-made with picture", pictureCard("synthetic", 700, 200), 100, 80},
        {"music", areaCard("music", areaRecord("music")), 40, 40},
        {"outbound sms without text", areaCard("sms-outbound", areaRecord("sms")), 50, 50},
    };
    // The two widths are asked for in different flows, Clean and Detailed, so each row also shows
    // that these two flows measure alike. The tolerance is for heights such as 233.33 that are not
    // whole.
    for (const auto& c : cases) {
        EXPECT_NEAR(FeedContentAreaView::heightForData(c.card, FeedFlow::Clean, 390), c.at390, 0.01)
            << c.what;
        EXPECT_NEAR(FeedContentAreaView::heightForData(c.card, FeedFlow::Detailed, 320), c.at320, 0.01)
            << c.what;
    }
    // Measured texts: their height + 20 under the limit, so a two-line event is the same at both widths
    // and less than the fixed height.
    for (const char* kind : {"event", "sms"}) {
        double h390 = FeedContentAreaView::heightForData(areaCard(kind, areaRecord(kind, areaShortText)),
                                                         FeedFlow::Clean, 390);
        double h320 = FeedContentAreaView::heightForData(areaCard(kind, areaRecord(kind, areaShortText)),
                                                         FeedFlow::Clean, 320);
        // Bounds instead of an exact number, because a measured height depends on the font.
        EXPECT_GT(h390, 50) << kind;
        EXPECT_LT(h390, 150) << kind;
        EXPECT_EQ(h390, h320) << kind;
    }
    // A text that wraps to more lines in a narrower cell is higher there.
    std::string paragraph =
        "The quarterly planning meeting moves to the big room on the third floor, bring the numbers.";
    // The paragraph has to stay below the event's limit in the wide cell; a text over the limit in
    // both would give 220 twice and hide the difference.
    EXPECT_GT(FeedContentAreaView::heightForData(areaCard("event", areaRecord("event", paragraph)),
                                                 FeedFlow::Clean, 320),
              FeedContentAreaView::heightForData(areaCard("event", areaRecord("event", paragraph)),
                                                 FeedFlow::Clean, 390));
}

TEST(FeedAreaText, FamilyFillsTextTimeAndTitle) {
    // The part after the colon counts only when there is exactly one, and the blank before it is
    // dropped. Two colons, none, or no title at all give an empty text.
    EXPECT_EQ(FeedTextFamilyAreaView::titleAfterColon("Jane: Mobile"), "Mobile");
    EXPECT_EQ(FeedTextFamilyAreaView::titleAfterColon("a: b: c"), "");
    EXPECT_EQ(FeedTextFamilyAreaView::titleAfterColon("No colon"), "");
    EXPECT_EQ(FeedTextFamilyAreaView::titleAfterColon(std::nullopt), "");

    auto call = areaShown<FeedContentAreaCallView>(areaCard("call", areaRecord("call", "Outgoing, 3 min")),
                                                   {0, 0, 93, 93}, FeedFlow::Grid);
    EXPECT_EQ(call->titleLabel()->text(), "Mobile");
    // Inside the 93-point square both labels keep 5 points from the right: 5 + 83 = 88 for the
    // title and 32 + 56 = 88 for the time. The title's lower edge, 50 + 38, ends at 88 as well.
    EXPECT_EQ(call->titleLabel()->frame(), (gfx::Rect{5, 50, 83, 38}));
    EXPECT_EQ(call->timeLabel()->frame(), (gfx::Rect{32, 7, 56, 20}));
    EXPECT_EQ(call->content()->alpha(), 0);
    // The hidden text must not take touches either, or it would swallow those meant for the card.
    EXPECT_FALSE(call->content()->isUserInteractionEnabled());
    EXPECT_FALSE(call->queryIncludeTime());
    // The time's wording depends on the zone and the locale, so only the colon between hours and
    // minutes is looked for.
    EXPECT_EQ(call->timeLabel()->text().find(':') != std::string::npos, true);

    auto event = areaShown<FeedContentAreaEventView>(areaCard("event", areaRecord("event", areaShortText)),
                                                     {0, 0, 320, 80}, FeedFlow::Clean);
    EXPECT_EQ(event->content()->text(), areaShortText);
    // The text keeps 10 points at the left, right and top and reaches the lower edge: 320 - 20 =
    // 300 wide and 80 - 10 = 70 high.
    EXPECT_EQ(event->content()->frame(), (gfx::Rect{10, 10, 300, 70}));
    EXPECT_EQ(event->titleLabel()->text(), "Jane: Mobile");
    EXPECT_EQ(event->titleLabel()->alpha(), 0);
    EXPECT_TRUE(event->queryIncludeTime());
    event->layoutSubviewsForFlowType(FeedFlow::Compressed);
    // Opacities are not negative, so a sum of 0 means that all three are hidden.
    EXPECT_EQ(event->content()->alpha() + event->timeLabel()->alpha() + event->titleLabel()->alpha(), 0);

    auto sms = areaShown<FeedContentAreaSMSView>(areaCard("sms", areaRecord("sms")), {0, 0, 390, 50});
    EXPECT_EQ(sms->content()->text(), "");

    // A contact's details leave out the first line of its text; a picture sits at the right as a circle.
    EXPECT_EQ(FeedContentAreaContactView::detailsOfText("Jane Roe\n+46 70 123\njane@example.com"),
              "+46 70 123\njane@example.com");
    // Without a line break there is nothing after the name, so the details are empty and the name
    // is not repeated.
    EXPECT_EQ(FeedContentAreaContactView::detailsOfText("Only a name"), "");
    auto contact = areaShown<FeedContentAreaContactView>(
        areaCard("contact", areaRecord("contact", "Jane Roe\n+46 70 123",
                                       {{"imageType", "image/png"}, {"image", areaPngBase64(8, 8)}})),
        {0, 0, 390, 100});
    EXPECT_EQ(contact->content()->text(), "+46 70 123");
    // The picture is as wide as the area is high and ends 10 points from the right: 390 - 10 - 100
    // = 280. The text gets what is left between two margins of 10, so 280 - 20 = 260.
    EXPECT_EQ(contact->personImage()->frame(), (gfx::Rect{280, 0, 100, 100}));
    EXPECT_EQ(contact->content()->frame(), (gfx::Rect{10, 10, 260, 90}));
    // The layout works from the current frame, so the new size is set first and the layout run
    // after it.
    contact->setFrame({0, 0, 76, 76});
    contact->layoutSubviewsForFlowType(FeedFlow::Grid);
    EXPECT_EQ(contact->personImage()->frame(), (gfx::Rect{0, 0, 76, 76}));
    EXPECT_EQ(contact->titleLabel()->alpha(), 1);
}

TEST(FeedAreaText, NoteShowsItsMarkupAsStyledText) {
    auto styled = FeedContentAreaNoteView::attributedStringFromHTMLData(
        base::Data::fromString("<div>Buy <b>milk</b></div>"));
    ASSERT_TRUE(styled);
    // The closing div ends a paragraph, which is where the line break at the end comes from.
    EXPECT_EQ(styled->string(), "Buy milk\n");
    auto dent = areaRecord("note");
    dent->setContentData(base::Data::fromString("<div>Buy <b>milk</b></div>"));
    int sizeChanges = 0;
    auto note = areaShown<FeedContentAreaNoteView>(areaCard("note", dent), {0, 0, 390, 60}, FeedFlow::Clean,
                                                   [&] { ++sizeChanges; });
    EXPECT_EQ(note->content()->text(), "Buy milk\n");
    EXPECT_EQ(note->content()->frame(), (gfx::Rect{10, 10, 370, 50}));
    EXPECT_EQ(sizeChanges, 0);  // content at hand: no new height asked for
}

// Background work and its answers run only when a test calls runUntilIdle(), so the state before
// the content arrives can be looked at.
class FeedAreaRenderTest : public support::ManualClockFixture {};

// Content that the content store delivers after the card was laid out: the area fills in and asks the cell
// for the card's new height, which the content now gives.
TEST_F(FeedAreaRenderTest, ContentArrivingLaterFillsTheAreaAndAsksForTheNewHeight) {
    // Gives the content store a folder of its own, so the cached file neither meets real data nor
    // stays behind.
    support::TempAppFolderScope folder;
    // A digest of 64 bytes whose plain content the disk cache already holds.
    const std::string digest =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-Pw";
    std::filesystem::create_directories(ContentManager::cacheURL());
    // The digest itself is the file's name in the cache, and the file has to exist before a card
    // asks for it, so that the store finds it there and needs no download.
    ASSERT_TRUE(base::Files::writeFileAtomically(ContentManager::cacheURL() / digest,
                                                 std::string_view("<div>" + areaLongText + "</div>")));
    base::Dictionary stored{{"contentURL", "https://store.example/objects/1"}, {"digest", digest}};

    int noteChanges = 0;
    auto noteCard = areaCard("note", areaRecord("note", std::nullopt, stored));
    // 50 is the height of a note without content. The card knows only where its content is kept,
    // not yet what it says.
    EXPECT_EQ(FeedContentAreaView::heightForData(noteCard, FeedFlow::Clean, 390), 50);
    auto note = areaShown<FeedContentAreaNoteView>(noteCard, {0, 0, 390, 50}, FeedFlow::Clean,
                                                   [&] { ++noteChanges; });
    // Delivery may take several turns of the queue, each started by the one before. The loop ends
    // at the first callback and gives up after four turns, so a missing callback fails the
    // expectation below and does not hang the test.
    for (int i = 0; i < 4 && !noteChanges; ++i) runUntilIdle();
    EXPECT_EQ(noteChanges, 1);
    EXPECT_EQ(note->content()->text(), areaLongText + "\n");
    // The same card now measures as in the height table: the long text is cut off at 230.
    EXPECT_EQ(FeedContentAreaView::heightForData(noteCard, FeedFlow::Clean, 390), 230);

    // The cell moved on before the content came (its area was let go): the card's height still changed, and a
    // view made for it later shows the text without asking, so the change is told all the same.
    int lateChanges = 0;
    auto lateCard = areaCard("note", areaRecord("note", std::nullopt, stored));
    // The returned area is not kept, so the test lets go of it at the end of this statement while
    // the card lives on.
    areaShown<FeedContentAreaNoteView>(lateCard, {0, 0, 390, 50}, FeedFlow::Clean, [&] { ++lateChanges; });
    for (int i = 0; i < 4 && !lateChanges; ++i) runUntilIdle();
    EXPECT_EQ(lateChanges, 1);

    int documentChanges = 0;
    auto documentCard = areaCard("document", areaRecord("document", std::nullopt, stored));
    // A document goes from 20 points without content to 70 with it, so it has to ask for a new
    // height as the note does.
    EXPECT_EQ(FeedContentAreaView::heightForData(documentCard, FeedFlow::Clean, 320), 20);
    auto document = areaShown<FeedContentAreaDocumentView>(documentCard, {0, 0, 320, 20}, FeedFlow::Clean,
                                                           [&] { ++documentChanges; });
    for (int i = 0; i < 4 && !documentChanges; ++i) runUntilIdle();
    EXPECT_EQ(documentChanges, 1);
    EXPECT_EQ(document->simpleText()->alpha(), 0);  // not a text kind of document: the icon alone
    EXPECT_EQ(FeedContentAreaView::heightForData(documentCard, FeedFlow::Clean, 320), 70);
}

TEST(FeedAreaMedia, PhotoKeepsOneResizedCopyPerWidth) {
    auto c = areaCard("image", areaRecord("image"));
    c->images["thumb"] = areaPicture(600, 400);
    auto area = areaShown<FeedContentAreaImageView>(c, {0, 0, 350, 233}, FeedFlow::Clean);
    ASSERT_TRUE(area->mainImage()->image());
    EXPECT_EQ(area->mainImage()->contentMode(), views::ContentMode::ScaleAspectFit);
    area->setFrame({0, 0, 93, 93});
    area->layoutSubviewsForFlowType(FeedFlow::Grid);
    EXPECT_EQ(area->mainImage()->contentMode(), views::ContentMode::ScaleAspectFill);
    // The thumb plus one copy for each width the photo was laid out at, under the keys "350" and
    // "93". Going back to a width can use its copy and need not resize again.
    EXPECT_EQ(c->images.size(), 3u);
    EXPECT_TRUE(c->images.count("350") && c->images.count("93") && c->images.count("thumb"));
    // The fraction stays in the key, so a width of 167.5 does not share a copy with 167.
    EXPECT_EQ(FeedContentAreaImageView::keyForWidth(167.5), "167.5");
    EXPECT_EQ(area->queryRegularTitle(), "");
}

// A photo area reused for another card (a cell scrolled on) asks for that card's picture too, instead of
// keeping the loading placeholder.
TEST_F(FeedAreaRenderTest, AReusedPhotoAreaShowsTheNextCardsPicture) {
    // Every call makes a new card with its own record, so the second one starts without a thumb.
    auto card = [] {
        return areaCard("image", areaRecord("image", std::nullopt,
                                            {{"imageType", "image/png"}, {"image", areaPngBase64(6, 4)}}));
    };
    auto first = card();
    auto area = areaShown<FeedContentAreaImageView>(first, {0, 0, 350, 233}, FeedFlow::Clean);
    runUntilIdle();
    ASSERT_TRUE(area->mainImage()->image());
    auto second = card();
    // Nothing is cleared between the two cards, just as when a cell is reused: configuring alone
    // has to make the area ask again.
    area->configureContentArea(second, [] {});
    area->layoutSubviewsForFlowType(FeedFlow::Clean);
    runUntilIdle();
    // The thumb is stored on the second card, which proves that its own picture was loaded. The
    // image view alone could still be showing the first card's.
    EXPECT_TRUE(second->images.count("thumb"));
    EXPECT_TRUE(area->mainImage()->image());
}

TEST(FeedAreaMedia, DocumentLocationAndTheirLayouts) {
    // The declared type does not say text, yet the content is shown as text because its bytes can
    // be read as such. The PDF further down shows its icon only.
    auto text = areaRecord("document", std::nullopt, {{"dentContentType", "application/octet-stream"}});
    text->setContentData(base::Data::fromString("Meeting minutes"));
    auto shownText = areaShown<FeedContentAreaDocumentView>(areaCard("document", text), {0, 0, 390, 70});
    EXPECT_EQ(shownText->simpleText()->text(), "Meeting minutes");
    EXPECT_EQ(shownText->simpleText()->alpha(), 1);
    // Margins of 15 at the sides and 10 above and below: 390 - 30 = 360 and 70 - 20 = 50. The icon
    // is centred, (390 - 50) / 2 = 170.
    EXPECT_EQ(shownText->simpleText()->frame(), (gfx::Rect{15, 10, 360, 50}));
    EXPECT_EQ(shownText->icon()->frame(), (gfx::Rect{170, 10, 50, 50}));
    auto pdf = areaRecord("document", std::nullopt, {{"dentContentType", "application/pdf"}});
    pdf->setContentData(base::Data::fromString("%PDF-1.4"));
    auto shownPdf = areaShown<FeedContentAreaDocumentView>(areaCard("document", pdf), {0, 0, 320, 70},
                                                           FeedFlow::Compressed);
    EXPECT_EQ(shownPdf->simpleText()->alpha(), 0);
    // In the compressed flow the icon moves to the right edge with 5 points to spare: 320 - 50 - 5
    // = 265.
    EXPECT_EQ(shownPdf->icon()->frame(), (gfx::Rect{265, 10, 50, 50}));

    // A place is named from the gazetteer (no geocoding server here): the nearest city and its country.
    views::MapData::City stockholm;
    stockholm.name = "Stockholm";
    stockholm.country = "SE";
    stockholm.coordinate = {59.3293, 18.0686};
    ReverseGeolocationLookup::setGazetteerForTesting(std::vector<views::MapData::City>{stockholm});
    // The country is stored as a code, and the language decides its written name. Fixing the
    // language makes "SE" read "Sweden" on any machine.
    ReverseGeolocationLookup::setLanguageSourceForTesting([] { return "en_GB"; });
    auto place = areaRecord("location", std::nullopt,
                            {{"location", base::Dictionary{{"latitude", 59.3301}, {"longitude", 18.0702}}}});
    auto c = areaCard("location", place);
    auto area = areaShown<FeedContentAreaLocationView>(c, {0, 0, 390, 50}, FeedFlow::Clean);
    // The label has its text by now, so the shared lookup can be put back. The cache is emptied as
    // well, or a later test could be given this Stockholm although its gazetteer is gone.
    ReverseGeolocationLookup::setGazetteerForTesting(std::nullopt);
    ReverseGeolocationLookup::setLanguageSourceForTesting(nullptr);
    ReverseGeolocationLookup::clearCacheForTesting();
    // The name is the nearest city's, but the numbers are the card's own position, written with
    // six decimals.
    EXPECT_EQ(area->locationLabel()->text(), "Stockholm, Sweden\n59.330100, 18.070200");
    EXPECT_EQ(area->locationLabel()->frame(), (gfx::Rect{15, 5, 360, 40}));
    area->setFrame({0, 0, 76, 76});
    area->layoutSubviewsForFlowType(FeedFlow::Grid);
    EXPECT_EQ(area->locationLabel()->frame(), (gfx::Rect{5, 35, 66, 66}));
    EXPECT_EQ(area->locationLabel()->font().pointSize(), 10);
    EXPECT_EQ(FeedContentAreaLocationView::verboseText({59.3293, 18.0686}),
              "Location:\n59.329300, 18.068600");
    EXPECT_EQ(FeedContentAreaLocationView::gridText({59.3293, 18.0686}), "lat 59.329300\nlong 18.068600");
    // An invalid position is written out with its own numbers and does not become an empty text.
    EXPECT_EQ(FeedContentAreaLocationView::gridText(Coordinate::invalid()),
              "lat -180.000000\nlong -180.000000");
    EXPECT_TRUE(area->queryIncludeTime());
}

TEST_F(FeedAreaRenderTest, ServiceMadePageBecomesThePicture) {
    auto dent = areaRecord("document", "Your month in review\nmore", {});
    dent->setContentData(base::Data::fromString(
        "<html><body><h1>Your month</h1><script>document.write('x')</script></body></html>"));
    auto c = areaCard("synthetic", dent);
    int sizeChanges = 0;
    auto area =
        areaShown<FeedContentAreaSyntheticView>(c, {0, 0, 350, 100}, FeedFlow::Clean, [&] { ++sizeChanges; });
    // The title comes from the first line of the record's text data, not from the heading of the
    // page.
    EXPECT_EQ(area->queryCompressedTitle(), "Your month in review");
    // Rendering the page takes some turns of the queue; the loop waits until the picture is on the
    // card, four turns at most.
    for (int i = 0; i < 4 && !c->image; ++i) runUntilIdle();
    ASSERT_TRUE(c->image);
    EXPECT_EQ(area->mainImage()->image(), c->image);
    EXPECT_EQ(sizeChanges, 1);
    // The page was rendered for an area of 350 points, the width a cell of 390 leaves, so the
    // picture's height is used without scaling.
    EXPECT_NEAR(FeedContentAreaView::heightForData(c, FeedFlow::Clean, 390), c->image->size().height, 0.01);

    // Shown again, the kept picture comes at once and no new height is asked for.
    auto again =
        areaShown<FeedContentAreaSyntheticView>(c, {0, 0, 350, 200}, FeedFlow::Grid, [&] { ++sizeChanges; });
    EXPECT_EQ(again->mainImage()->image(), c->image);
    EXPECT_EQ(again->mainImage()->contentMode(), views::ContentMode::ScaleAspectFill);
    // Gives a second rendering the chance to report itself. Without this turn the unchanged count
    // below would prove nothing.
    runUntilIdle();
    EXPECT_EQ(sizeChanges, 1);
    // The renderer is shared by all areas of this kind, so it is let go here and does not live on
    // into other tests.
    FeedContentAreaSyntheticView::renderer().reset();
}

// The music areas against the player: its notifications drive the play and pause images of every card.
class FeedMusicAreaTest : public SpotifyFixture {
protected:
    void SetUp() override {
        SpotifyFixture::SetUp();
        support::FakeMusicRemote::install();
        // Starts from the hooks installed now, so a test can replace a single one and keep the
        // others. Emptying the optional in TearDown ends the replacement.
        screenHooks.emplace(ScreenHooks::installed());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the hooks were put in place last and go first.
        screenHooks.reset();
        support::FakeMusicRemote::uninstall();
        SpotifyFixture::TearDown();
    }
    // A played song with its track named in the JSON content and a cover already on the card, so
    // nothing has to be fetched. The number among the artists is there on purpose, to show that
    // entries which are not text are left out.
    static FeedItemData::Ptr play(int id, const std::string& uri) {
        auto dent = Dent::withDictionary(base::Dictionary{
            {"dentId", std::int64_t(id)},
            {"date", 1'700'000'000.0},
            {"category", "music"},
            {"title", "Song " + std::to_string(id)},
            {"artists", base::Array{base::Value("Anna Ek"), base::Value(3), base::Value("Bo Lund")}}});
        dent->setContentData(base::Data::fromString(R"({"track": {"uri": ")" + uri + R"("}})"));
        auto c = FeedItemData::recordCard(dent);
        c->extendedCategory = "music";
        c->image = areaPicture(64, 64);
        return c;
    }
    // `uris` without a value means that the session's tracks are not known yet, which is not the
    // same as an empty list. The count of 12 comes from the dictionary and does not depend on the
    // list.
    static FeedItemData::Ptr session(std::optional<std::vector<std::string>> uris, bool expanded) {
        auto item = MusicSessionItem::createFromDictionary(
            base::Dictionary{{"start", 100},
                             {"stop", 200},
                             {"count", 12},
                             {"artists", base::Array{base::Value("Anna Ek"), base::Value("Bo Lund")}}});
        item->uris = std::move(uris);
        auto first = Dent::withDictionary(
            base::Dictionary{{"dentId", std::int64_t(1)}, {"date", 150.0}, {"category", "music"}});
        return FeedItemData::sessionCard(item, first, expanded);
    }
    // Stands in for the player's own report, with the track under "trackUri", where the areas look
    // for it.
    static void post(const char* name, const std::string& uri) {
        base::NotificationCenter::defaultCenter().post(name, nullptr,
                                                       base::Dictionary{{"trackUri", base::Value(uri)}});
    }
    std::optional<test::HooksInPlace<ScreenHooks>> screenHooks;
};

TEST_F(FeedMusicAreaTest, PlayAndPauseFollowThePlayerAcrossCards) {
    auto moon = areaShown<FeedContentAreaMusicView>(play(1, "spotify:track:moon"), {0, 0, 390, 110});
    auto sun = areaShown<FeedContentAreaMusicView>(play(2, "spotify:track:sun"), {0, 0, 390, 110});
    // This session holds sun but not moon, which makes it the counterexample when moon plays
    // further down.
    auto sessionArea = areaShown<FeedContentAreaMusicSessionView>(
        session(std::vector<std::string>{"spotify:track:sun", "spotify:track:rain"}, false),
        {0, 0, 390, 110});
    ASSERT_TRUE(moon && sun && sessionArea);
    EXPECT_EQ(moon->artistLabel()->text(), "Anna Ek, Bo Lund");  // the number is skipped
    EXPECT_TRUE(moon->playButton()->isEnabled());
    EXPECT_TRUE(sessionArea->playButton()->isEnabled());
    EXPECT_FALSE(moon->showsPauseImage() || sun->showsPauseImage() || sessionArea->showsPauseImage());

    // Started elsewhere (another card, the wheel): the playing card shows pause, the others play.
    post(SpotifyMusicPlayer::StartedNotification, "spotify:track:moon");
    EXPECT_TRUE(moon->showsPauseImage());
    EXPECT_FALSE(sun->showsPauseImage());
    post(SpotifyMusicPlayer::StoppedNotification, "spotify:track:sun");  // another track's stop: no change
    EXPECT_TRUE(moon->showsPauseImage());
    // No stop is reported for moon first: the start of another track alone has to put its play
    // image back.
    post(SpotifyMusicPlayer::StartedNotification, "spotify:track:sun");
    EXPECT_FALSE(moon->showsPauseImage());
    EXPECT_TRUE(sun->showsPauseImage());
    post(SpotifyMusicPlayer::StoppedNotification, "spotify:track:sun");
    EXPECT_FALSE(sun->showsPauseImage());

    // Pressing play on a card shows pause at once and starts its track; the player's report moves the other
    // cards and the session that holds the track along.
    moon->playPauseButtonPressed();
    // Checked before the queue runs, so the image changes with the press and does not wait for the
    // player.
    EXPECT_TRUE(moon->showsPauseImage());
    runUntilIdle();
    auto remote = support::FakeMusicRemote::last();
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->calls.back(), "authorize spotify:track:moon");
    // Made before the player reports anything, so its change to pause comes from the report and
    // not from its creation.
    auto holding = areaShown<FeedContentAreaMusicSessionView>(
        session(std::vector<std::string>{"spotify:track:rain", "spotify:track:moon"}, false),
        {0, 0, 320, 110});
    // The second argument says whether the track is paused: false here for playing, and true
    // further down for stopped.
    remote->reportState("spotify:track:moon", false);
    EXPECT_TRUE(moon->showsPauseImage());
    EXPECT_FALSE(sun->showsPauseImage());
    EXPECT_TRUE(holding->isPlaying());
    EXPECT_TRUE(holding->showsPauseImage());
    EXPECT_FALSE(sessionArea->showsPauseImage());
    // A card made while the track plays shows pause from the start.
    auto later = areaShown<FeedContentAreaMusicView>(play(3, "spotify:track:moon"), {0, 0, 320, 110});
    // No report comes after this card was made, so it must have asked the player for the current
    // track itself.
    EXPECT_TRUE(later->showsPauseImage());

    // Pressing again pauses; the player's stop puts the play image on every card.
    moon->playPauseButtonPressed();
    // The press only sends the command. The images are checked after the player's report, which
    // reaches every card that holds the track.
    EXPECT_EQ(remote->calls.back(), "pause");
    remote->reportState("spotify:track:moon", true);
    EXPECT_FALSE(moon->showsPauseImage());
    EXPECT_FALSE(later->showsPauseImage());
    EXPECT_FALSE(holding->showsPauseImage());
}

TEST_F(FeedMusicAreaTest, SessionWithoutTracksPutsThePlayImageBack) {
    // Answers at once and without a list, as when the lookup of the session's tracks gives
    // nothing.
    ScreenHooks::installed().musicTrackUrisOf =
        [](const DentFilterPtr&, MusicSessionItem::UrisHandler handler) { handler(std::nullopt); };
    auto area = areaShown<FeedContentAreaMusicSessionView>(session(std::nullopt, false), {0, 0, 390, 110});
    EXPECT_FALSE(area->playButton()->isEnabled());
    // The button is disabled, so the press is made by calling the method. Pressing shows the pause
    // image at once elsewhere, so here the answer without tracks has to end with the play image
    // again.
    area->playPauseButtonPressed();
    EXPECT_FALSE(area->showsPauseImage());
    // An empty list is an answer too, but it holds no track to start, so it must end the same way.
    ScreenHooks::installed().musicTrackUrisOf = [](const DentFilterPtr&,
                                                   MusicSessionItem::UrisHandler handler) {
        handler(std::vector<std::string>{});
    };
    area->playPauseButtonPressed();
    EXPECT_FALSE(area->showsPauseImage());
}

TEST_F(FeedMusicAreaTest, LayoutsAtTwoWidths) {
    for (double w : {390.0, 320.0}) {
        // A folded session: text up to 100 points from the right, the collage and its button at the right.
        auto folded =
            areaShown<FeedContentAreaMusicSessionView>(session(std::nullopt, false), {0, 0, w, 110});
        EXPECT_EQ(folded->titleLabel()->text(), "> 12 songs");
        // From 50 the line is w - 170 long, so it ends at 270 in a cell of 390, which leaves 20
        // points to the cover at 290. In a cell of 320 it ends at 200, before a cover at 220.
        EXPECT_EQ(folded->dividerLineView()->frame(), (gfx::Rect{50, 45, w - 170, 0.5}));
        EXPECT_EQ(folded->albumArtImageView()->frame(), (gfx::Rect{w - 100, 15, 85, 85}));
        // The button covers the whole cover, so a tap anywhere on it plays.
        EXPECT_EQ(folded->playButton()->frame(), folded->albumArtImageView()->frame());
        // The small image is centred on the cover: (85 - 25) / 2 = 30 from its left and upper
        // edge, which gives w - 100 + 30 and 15 + 30 = 45.
        EXPECT_EQ(folded->playButtonImage()->frame(), (gfx::Rect{w - 100 + 30, 45, 25, 25}));
        EXPECT_EQ(folded->sideBarView()->frame(), (gfx::Rect{w - 5, 0, 5, 125}));
        EXPECT_EQ(folded->titleLabel()->frame().y(), 50);
        // The title's height is measured, so the artists are placed relative to its lower edge and
        // not at a fixed height.
        EXPECT_NEAR(folded->artistLabel()->frame().y(), folded->titleLabel()->frame().maxY() + 2, 1e-9);
        EXPECT_TRUE(folded->queryContentAreaShouldIncludeHeader());
        // The session draws its own heading inside the area, so the title it gives to the cell is
        // empty.
        EXPECT_EQ(folded->queryTitle(), "");

        // Expanded: no cover, no button, text to 15 points from the right.
        auto open = areaShown<FeedContentAreaMusicSessionView>(session(std::nullopt, true), {0, 0, w, 110});
        // The sign before the count shows the state, ">" for folded and a downward wedge for
        // expanded.
        EXPECT_EQ(open->titleLabel()->text(), "\u2228 12 songs");
        EXPECT_TRUE(open->albumArtImageView()->isHidden());
        EXPECT_TRUE(open->playButton()->isHidden());
        // Without a cover the line runs further: it ends at w - 35, so at 355 in a cell of 390,
        // where the folded session's ends at 270.
        EXPECT_EQ(open->dividerLineView()->frame().maxX(), w - 15 - 70 + 50);

        // A play: title and artists beside the cover; in the grid the bar runs along the bottom.
        auto song = areaShown<FeedContentAreaMusicView>(play(1, "spotify:track:moon"), {0, 0, w, 110});
        EXPECT_EQ(song->titleLabel()->frame().width(), w - 170);
        EXPECT_EQ(song->albumArtImageView()->frame(), (gfx::Rect{w - 100, 15, 85, 85}));
        EXPECT_TRUE(song->sideBarView()->isHidden());
        song->setFrame({0, 0, 93, 93});
        song->layoutSubviewsForFlowType(FeedFlow::Grid);
        // The bar takes the lowest 24 points of the square, from 93 - 24 = 69.
        EXPECT_EQ(song->sideBarView()->frame(), (gfx::Rect{0, 69, 93, 24}));
        EXPECT_EQ(song->playButton()->alpha(), 0);
        EXPECT_EQ(song->titleLabel()->alpha(), 0);
        song->setFrame({0, 0, 62, 62});
        song->layoutSubviewsForFlowType(FeedFlow::Compressed);
        // The title lies to the left of its own small area, from -255 to 62 - 80 = -18, because in
        // the list the space for text is beside the picture and not in it.
        EXPECT_EQ(song->titleLabel()->frame().x(), -255);
        EXPECT_EQ(song->titleLabel()->frame().maxX(), 62 - 60 - 20);
        EXPECT_EQ(song->albumArtImageView()->frame(), (gfx::Rect{2, 5, 50, 50}));
    }
    // In the list cell (70 points, clipping) the title's line hangs below the 62-point area and stays whole
    // inside the cell; with room below it keeps its place 40 points down.
    for (double cellHeight : {70.0, 200.0}) {
        auto cell = views::View::create();
        cell->setFrame({0, 0, 390, cellHeight});
        cell->setClipsToBounds(true);
        auto main = views::View::create();
        // Placed as in the list: 4 points below the cell's upper edge and, in a cell of 70, 4
        // above its lower edge, as 4 + 62 = 66.
        main->setFrame({390 - 70, 4, 62, 62});
        cell->addSubview(main);
        auto listed = areaShown<FeedContentAreaMusicView>(play(5, "spotify:track:y"), {0, 0, 62, 62});
        main->addSubview(listed);
        // Laid out again once the area is inside the cell, because the room below the title can
        // only be found from the views around it.
        listed->layoutSubviewsForFlowType(FeedFlow::Compressed);
        // The title's frame is given in the area's coordinates, so it is converted before it is
        // compared with the cell's height.
        gfx::Rect title = listed->convertRectTo(listed->titleLabel()->frame(), cell.get());
        // The cell clips, so any part of the title below its edge would be cut off.
        EXPECT_LE(title.maxY(), cellHeight);
        // The 4 is the offset of the area in the cell: the title may move up to stay inside, but
        // not above 30 in its own area.
        EXPECT_GE(title.y(), 4 + 30.0);
        if (cellHeight > 100) {
            EXPECT_EQ(listed->titleLabel()->frame().y(), 40);
        }
    }
    // A play inside an expanded session shows its bar and no category icons.
    auto inside = play(4, "spotify:track:x");
    // Set before the area is made, since configuring and laying it out read the flag.
    inside->isPartOfOpenSession = true;
    auto area = areaShown<FeedContentAreaMusicView>(inside, {0, 0, 390, 110});
    EXPECT_FALSE(area->sideBarView()->isHidden());
    EXPECT_FALSE(area->queryShowCategoryImages());
}

TEST_F(FeedMusicAreaTest, CoverThatCannotBeFetchedKeepsThePlaceholder) {
    auto c = play(5, "spotify:track:y");
    c->image = nullptr;  // no cover kept, and the record names none
    // Capturing starts before the area exists, so that the message is caught however early the
    // fetch fails.
    base::Log::Capture log;
    auto area = areaShown<FeedContentAreaMusicView>(c, {0, 0, 390, 110});
    runUntilIdle();
    ASSERT_TRUE(area->loadingImage());
    EXPECT_FALSE(area->loadingImage()->isHidden());
    // The placeholder of 60 is centred on the cover of 85: (85 - 60) / 2 = 12.5, which added to
    // 290 and 15 gives 302.5 and 27.5.
    EXPECT_EQ(area->loadingImage()->frame(), (gfx::Rect{390 - 100 + 12.5, 27.5, 60, 60}));
    EXPECT_TRUE(log.contains("[FeedContentAreaMusicView]: Failed to get image"));
}

}  // namespace
}  // namespace murvel
