// Categories, icons, colours and summaries of records.
#include <gtest/gtest.h>

#include "base/Crypto.h"
#include "base/Json.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "model/HTMLColor.h"

namespace murvel {
namespace {

Dent dent(std::string_view json) {
    return Dent(*base::Json::parse(json).value().getDictionary());
}

// A record whose "content" is the base64 of `content`.
Dent withContent(const std::string& contentType, std::string_view content, std::string_view extra = "") {
    // The pieces are joined as plain text. Base64 contains no quotes or backslashes, so the
    // content needs no escaping and may hold bytes that are not UTF-8. `extra` lands right after
    // the closing quote and must therefore start with a comma.
    std::string json = R"({"contentType":")" + contentType + R"(","content":")" +
                       base::Crypto::base64Encode(content) + "\"" + std::string(extra) + "}";
    return dent(json);
}

// The colour of a disc icon, read near its top edge (the glyph sits in the middle).
std::string discColour(const std::shared_ptr<gfx::Image>& image) {
    // A missing image becomes a text that matches no colour, so the test fails with a readable
    // message instead of dereferencing null.
    if (!image) return "none";
    // Samples halfway across and a tenth of the way down; for an image of 90 by 90 pixels that is
    // the point (45, 9).
    auto c = image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 10);
    return HTMLColor::htmlColor(c);
}

// Compares the encoded PNG bytes, because equal pictures may be separate objects. A null on either
// side gives false, so a true result also proves that both images exist.
bool samePicture(const std::shared_ptr<gfx::Image>& a, const std::shared_ptr<gfx::Image>& b) {
    return a && b && a->pngData() == b->pngData();
}

// The extended category picks the icon and can differ from the plain one. An outbound flag wins
// over the content type, so an outbound GPX record is "document-outbound" and not "location".
// "synthetic" needs the XHTML type and no provider name. A record without a category reads as a
// document.
TEST(DentPresentation, ExtendedCategoryAndProviderName) {
    struct Case {
        const char* json;
        const char* extended;
        const char* category;
    } cases[] = {
        {R"({"category":"sms","outbound":true})", "sms-outbound", "sms"},
        {R"({"category":"contact","outbound":true})", "contact-outbound", "contact"},
        {R"({"outbound":true,"contentType":"application/gpx+xml"})", "document-outbound", "document"},
        {R"({"outbound":true,"dentContentType":"application/xhtml+xml"})", "document-outbound", "document"},
        {R"({"category":"note","dentContentType":"application/xhtml+xml"})", "synthetic", "note"},
        {R"({"category":"note","dentContentType":"application/xhtml+xml","providerTypeName":"Notes"})",
         "note", "note"},
        {R"({"category":"document","contentType":"application/gpx+xml"})", "location", "document"},
        {R"({"category":"music","contentType":"application/x.spotify.play-history-object"})", "music",
         "music"},
        {R"({"contentType":"application/x.listening.vnd.spotify.play-history-object"})", "music", "document"},
        {R"({"category":"mail","outbound":false})", "mail", "mail"},
        {R"({})", "document", "document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto d = dent(c.json);
        EXPECT_EQ(d.extendedCategory(), c.extended);
        EXPECT_EQ(d.category(), c.category);
    }
    auto system = dent(R"({"dentContentType":"application/xhtml+xml"})");
    EXPECT_TRUE(system.isMurvelSystemDent());
    EXPECT_EQ(system.providerTypeName(), "Murvel");
    // A provider name stored in the record wins over the built-in one; a record with neither has
    // none.
    EXPECT_EQ(
        dent(R"({"dentContentType":"application/xhtml+xml","providerTypeName":"Gmail"})").providerTypeName(),
        "Gmail");
    EXPECT_FALSE(dent("{}").providerTypeName());
}

// feedFields collects in one go what the single accessors return one by one, so both ways have to
// agree on every value and on how wrong types are treated.
TEST(DentPresentation, FeedFieldsInOnePass) {
    auto full =
        dent(R"({"date":1700000000.5,"digest":"d1","perceptualHash":"AAAA","outbound":true,"category":"sms",
                         "searchTokens":[{"name":"tagfenro"}],"dentId":7})");
    auto fields = full.feedFields();
    // The fields are optional and are dereferenced below, so the test stops here if one is
    // missing.
    ASSERT_TRUE(fields.digest && fields.perceptualHash && fields.searchTokens);
    EXPECT_EQ(*fields.digest, "d1");
    EXPECT_EQ(*fields.perceptualHash, "AAAA");
    EXPECT_EQ(fields.searchTokens->array().size(), 1u);
    EXPECT_EQ(fields.timestamp, full.timestamp());
    EXPECT_EQ(fields.extendedCategory, "sms-outbound");
    // Values of another type count as absent, as they do for the single look-ups.
    auto odd = dent(R"({"digest":5,"perceptualHash":[],"dentContentType":"application/xhtml+xml",
                        "providerTypeName":3})")
                   .feedFields();
    EXPECT_FALSE(odd.digest || odd.perceptualHash || odd.searchTokens || odd.timestamp);
    // The number stored under providerTypeName does not count as a name, so the record still
    // qualifies as synthetic.
    EXPECT_EQ(odd.extendedCategory, "synthetic");
}

TEST(DentPresentation, IconsFromTheResources) {
    // The record icons are discs in the category's colour, so the colour shows which file was taken.
    auto smsOut = dent(R"({"category":"sms","outbound":true})").dentIcon();
    // Must be an ASSERT, as the next line dereferences the image.
    ASSERT_TRUE(smsOut);
    EXPECT_EQ(smsOut->scale(), 3);
    // Compares pointers, and the icon is asked of a new record, so the cache is shared between
    // records and not held by one.
    EXPECT_EQ(dent(R"({"category":"sms","outbound":true})").dentIcon(), smsOut);  // cached
    EXPECT_FALSE(samePicture(smsOut, dent(R"({"category":"sms"})").dentIcon()));
    EXPECT_EQ(discColour(dent(R"({"category":"contact","outbound":true})").dentIcon()), "#7CB93C");
    EXPECT_EQ(discColour(dent(R"({"dentContentType":"application/xhtml+xml"})").dentIcon()), "#36314C");
    EXPECT_EQ(discColour(dent(R"({"category":"note"})").dentIcon()), "#54BBB6");
    EXPECT_EQ(discColour(dent(R"({"contentType":"application/gpx+xml"})").dentIcon()), "#F4BA38");
    // An unknown or empty category gives no icon at all, whereas a missing category is treated as
    // a document.
    EXPECT_FALSE(dent(R"({"category":"weird"})").dentIcon());
    EXPECT_FALSE(dent(R"({"category":""})").dentIcon());

    auto documentIcon = [](const char* type) {
        return dent(std::string(R"({"contentType":")") + type + "\"}").documentIcon();
    };
    // The picture for a type without an icon of its own serves as the baseline for the comparisons
    // below.
    auto generic = documentIcon("application/octet-stream");
    ASSERT_TRUE(generic);
    EXPECT_FALSE(samePicture(documentIcon("application/pdf"), generic));
    EXPECT_FALSE(samePicture(documentIcon("text/plain"), generic));
    // An unknown subtype, a type without a slash and an empty type all take the generic icon. The
    // path-like value must not pick up a picture from another icon folder.
    for (const char* other : {"text/unknown", "plain", "../../DentIcons/mail", ""}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(samePicture(documentIcon(other), generic));
    }

    // Four entries give three icons: the number 7 is skipped because it is not a string, while the
    // unknown name keeps its place with a fallback icon. Positions therefore need not match those
    // in the record.
    auto subIcons = dent(R"({"subCategories":["mail","pdf","nothing-like-it",7]})").subCategoriesIcons();
    ASSERT_EQ(subIcons.size(), 3u);
    EXPECT_EQ(discColour(subIcons[0]), "#D53668");
    EXPECT_EQ(discColour(subIcons[2]), "#54BBB6");  // falls back to the document icon
    EXPECT_TRUE(dent("{}").subCategoriesIcons().empty());

    EXPECT_TRUE(dent(R"({"category":"music"})").titleIcon());
    EXPECT_TRUE(dent(R"({"category":"image"})").titleIcon());
    EXPECT_FALSE(dent(R"({"category":"sms"})").titleIcon());
    EXPECT_FALSE(dent(R"({"category":"mail"})").itemIcon());
}

TEST(DentPresentation, ColoursAndTitles) {
    // The colour object is turned back into text, which here has a leading '#' and capital
    // letters, unlike the hex text of filters.
    auto colour = [](const char* json) { return HTMLColor::htmlColor(dent(json).defaultColor()); };
    EXPECT_EQ(colour(R"({"category":"call"})"), "#D53668");
    EXPECT_EQ(colour(R"({"category":"note"})"), "#54BBB6");
    EXPECT_EQ(colour(R"({"category":"image"})"), "#993B9B");
    EXPECT_EQ(colour(R"({"category":"event"})"), "#EA5B1D");
    EXPECT_EQ(colour(R"({"category":"contact"})"), "#7CB93C");
    EXPECT_EQ(colour("{}"), "#54BBB6");  // no category reads as a document
    // Music has no colour of its own among these and gets the stock light gray, compared as a
    // colour object.
    EXPECT_EQ(dent(R"({"category":"music"})").defaultColor(), gfx::Color::lightGray());

    EXPECT_EQ(dent(R"({"category":"mail"})").kindString(), "MAIL");
    EXPECT_EQ(dent(R"({"category":"weird"})").kindString(), "DOC");
    EXPECT_EQ(dent(R"({"category":"weird"})").itemTitle(), "document");
    // The record's own title is preferred; without one, the action title equals the item title, as
    // the next check shows.
    EXPECT_EQ(dent(R"({"category":"weird","title":"Trip"})").actionTitle(), "Trip");
    EXPECT_EQ(dent(R"({"category":"contact"})").actionTitle(), dent(R"({"category":"contact"})").itemTitle());
}

// A mail summary is the decoded subject followed by at most three lines from a plain-text part,
// counted afresh after a blank line.
TEST(DentPresentation, MailSummary) {
    const std::string mail =
        "Delivered-To: me@example.com\r\n"
        "Subject: Hello =?UTF-8?Q?J=C3=B6rg?=\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Lunch at the caf=C3=A9\r\n"
        "second line\r\n"
        "third line\r\n"
        "fourth line\r\n";
    auto d = withContent("message/rfc822", mail);
    // The space after "Subject:" is kept, the encoded word and the =C3=A9 are decoded, and the
    // fourth body line falls outside the budget.
    EXPECT_EQ(d.summary(), " Hello Jörg\nLunch at the café\nsecond line\nthird line");
    EXPECT_TRUE(d.isIncoming());

    // A soft line break splits the two bytes of one character, =C3 and =A5. Each line is decoded
    // by itself, so neither half is valid UTF-8, and the second line keeps even its complete
    // =C3=A9 in raw form.
    const std::string accented =
        "Subject: Hi\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: "
        "quoted-printable\r\n\r\nsmörg=C3=\r\n=A5sbord ends =C3=A9\r\n";
    // Lines that do not decode to UTF-8 are kept as they came.
    EXPECT_EQ(withContent("message/rfc822", accented).summary(), " Hi\nsmörg=C3=\n=A5sbord ends =C3=A9");

    // Blank lines inside the part restart the budget; headers of other parts do not start one.
    const std::string parts =
        "Content-Type: text/html\r\n\r\n<p>html</p>\r\nContent-Type: text/plain\r\n\r\n"
        "a\r\n\r\nb\r\nc\r\nd\r\ne\r\n";
    // The blank line after "a" restarts the count, so b, c and d still fit and e does not. The
    // HTML part contributes nothing.
    EXPECT_EQ(withContent("message/rfc822", parts).summary(), "a\nb\nc\nd");

    // With a bare LF and no CRLF this counts as a single line, so the whole text comes back,
    // header names included.
    const std::string oneLine = "From: someone\nSubject: none";
    EXPECT_EQ(withContent("message/rfc822", oneLine).summary(), oneLine);
    EXPECT_FALSE(withContent("message/rfc822", oneLine).isIncoming());
    EXPECT_FALSE(dent(R"({"contentType":"message/rfc822"})").summary());
    // Content that is not base64 is read as the text itself.
    EXPECT_EQ(dent(R"({"contentType":"text/plain","content":"Hello"})").summary(), "Hello");
    // These two bytes are not valid UTF-8, so there is no summary rather than a garbled one.
    EXPECT_FALSE(withContent("text/plain", "\xff\xfe").summary());
}

// The call type chooses the wording: 1 incoming, 2 outbound, 3 missed, and an unknown type such as
// 9 reads "Incoming with". Of these, type 2 alone counts as not incoming. Call content that is
// valid JSON but not an object still gives a summary with a blank peer and 0 seconds, while an SMS
// that is not JSON gives none.
TEST(DentPresentation, MessageAndCallSummaries) {
    struct Case {
        const char* type;
        std::string content;
        // Optional, so that a record without a summary is told apart from one with an empty text.
        std::optional<std::string> summary;
        bool incoming;
    } cases[] = {
        {"application/x.sms", R"({"content":"See you","inbound":true})", "See you", true},
        {"application/x.sms", R"({"content":"On my way","inbound":false})", "On my way", false},
        {"application/x.sms", "not json", std::nullopt, false},
        {"application/x.call-log", R"({"type":3,"peer":"Ann","duration":0})", "Missed from Ann, 0s", true},
        {"application/x.call-log", R"({"type":2,"peer":"Bo","duration":61})", "Outbound to Bo, 61s", false},
        {"application/x.call-log", R"({"type":1,"peer":"Cy","duration":5})", "Incoming from Cy, 5s", true},
        {"application/x.call-log", R"({"type":9,"peer":"Di","duration":7})", "Incoming with Di, 7s", true},
        {"application/x.call-log", "[1,2]", "Incoming with , 0s", true},
        {"image/jpeg", "\xff\xd8\xff", std::nullopt, false},
        {"text/plain", "a note", "a note", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto d = withContent(c.type, c.content);
        EXPECT_EQ(d.summary(), c.summary);
        EXPECT_EQ(d.isIncoming(), c.incoming);
    }
    // Characters outside the base64 alphabet are skipped when the content is decoded.
    auto sms = dent(R"({"contentType":"application/x.sms","content":"eyJjb250ZW50Ijoi\nSGkifQ=="})");
    EXPECT_EQ(sms.summary(), "Hi");
    EXPECT_FALSE(dent(R"({"contentType":"application/x.call-log"})").callContent());
}

TEST(DentPresentation, HeaderValuesAndQuotedPrintable) {
    // The byte E9 is é in ISO-8859-1 and is converted to UTF-8. The value starts right after the
    // colon, so its leading space stays.
    EXPECT_EQ(Dent::headerValueFromLine("Subject: =?ISO-8859-1?Q?caf=E9?= time"), " café time");
    // The split is at the first colon, so later colons and double spaces survive.
    EXPECT_EQ(Dent::headerValueFromLine("Subject: a:b  c"), " a:b  c");
    EXPECT_EQ(Dent::headerValueFromLine("no colon"), "no colon");
    // An encoded word with an unknown charset and encoding is left as written.
    EXPECT_EQ(Dent::headerValueFromLine("Subject: =?bogus?X?abc?="), " =?bogus?X?abc?=");

    // Both =3D and =3d become "=", so hex digits may be in either case.
    EXPECT_EQ(Dent::parseQuotedPrintableString("a=3Db=3db"), "a=b=b");
    EXPECT_EQ(Dent::parseQuotedPrintableString("soft break="), "soft break=");
    // An equals sign not followed by two hex digits is kept as plain text.
    EXPECT_EQ(Dent::parseQuotedPrintableString("=G1 and =4"), "=G1 and =4");
    // This input already holds a non-ASCII character and comes back unchanged, escape included.
    // The ASCII input on the next line is decoded instead, ends in a lone C3 byte that is not
    // valid UTF-8, and so gives no result.
    EXPECT_EQ(Dent::parseQuotedPrintableString("already ö =C3"), "already ö =C3");
    EXPECT_FALSE(Dent::parseQuotedPrintableString("broken =C3"));
}

}  // namespace
}  // namespace murvel
