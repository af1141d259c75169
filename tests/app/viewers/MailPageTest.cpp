// A mail into its page: the structure chosen for alternative, related and mixed messages and for every other
// multipart subtype, parts without header fields, inline images as data URLs, an enclosed message, the header
// table, and a hostile mail that renders with nothing run or fetched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ViewControllers/viewers/MailDentViewController.h"
#include "ViewControllers/viewers/MailMessageParser.h"
#include "base/Crypto.h"
#include "gfx/HtmlRenderer.h"
#include "support/SourceTree.h"

namespace murvel {
namespace {

using Header = MailMessageHeaderParser;

// Reads the named file in binary mode, so its line endings and any bytes that are not text reach
// the parser as stored. A file that can't be opened gives an empty string rather than an error, so
// a caller has to check for that itself.
std::string fixture(const std::string& name) {
    std::ifstream in(support::sourceTree() / "tests/app/viewers/fixtures" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A message of CR LF lines.
base::Data mail(std::string text) {
    // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The tests therefore write their
    // messages with bare LF; text that already had CR LF would end up with CR CR LF.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return base::Data(out);
}

// Parses and returns the page in one step. A caller that also wants to ask about attachments or
// embedded files passes its own parser, which is still filled after the return; otherwise a local
// one is used and dropped. No value means the message has no page, which is different from an
// empty page.
std::optional<std::string> page(const base::Data& message, MailMessageParser* out = nullptr) {
    MailMessageParser local;
    MailMessageParser& parser = out ? *out : local;
    parser.parseMessage(message);
    return parser.pageHtml();
}

// Kept as one unbroken string because the tests use it twice, as the body of a base64 part and as
// the text expected inside the data URL. A match shows that the encoded text arrives there
// unchanged.
const char* const kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Each case checks the page text exactly and the attachment count with it, since a part that is
// not shown may still have to be counted, such as the signature of a signed message.
TEST(MailPageTest, ChoosesThePrimaryBodyByStructure) {
    struct Case {
        const char* name;
        std::string message;
        // Empty optional and empty string are separate results: an alternative with nothing but an
        // image has no page, while a message that is itself an image has a page of no characters.
        std::optional<std::string> page;
        std::int64_t attachments;
    };
    // In the expected pages, text from a part with header fields starts with "\r\n", because the
    // line break of the blank line after the fields stays in the body; text from a part without
    // fields starts at once, as in "<pre>plain words</pre>". The html and body wrapper appears for
    // mixed and for the subtypes read like it, but not for a lone text part or an alternative at
    // the top.
    const std::vector<Case> cases = {
        {"plain text is escaped and preformatted", "Content-Type: text/plain\n\na <b> & c",
         "<pre>\r\na &lt;b&gt; &amp; c</pre>", 0},
        {"alternative: the later html wins",
         "Content-Type: multipart/alternative; boundary=x\n\n--x\nContent-Type: text/plain\n\nplain\n--x\n"
         "Content-Type: text/html\n\n<p>html</p>\n--x--\n",
         "\r\n<p>html</p>", 0},
        {"alternative: the later plain text wins",
         "Content-Type: multipart/alternative; boundary=x\n\n--x\nContent-Type: "
         "text/html\n\n<p>html</p>\n--x\n"
         "Content-Type: text/plain\n\nplain\n--x--\n",
         "<pre>\r\nplain</pre>", 0},
        {"alternative: a nested related is passed over",
         "Content-Type: multipart/alternative; boundary=x\n\n--x\nContent-Type: text/plain\n\nplain\n--x\n"
         "Content-Type: multipart/related; boundary=y\n\n--y\nContent-Type: "
         "text/html\n\n<p>h</p>\n--y--\n--x--\n",
         "<pre>\r\nplain</pre>", 0},
        {"alternative without text: no page",
         "Content-Type: multipart/alternative; boundary=x\n\n--x\nContent-Type: image/png\n\nxx\n--x--\n",
         std::nullopt, 0},
        {"mixed: text, an attached image and a pdf",
         "Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/plain\n\nhello\n--x\n"
         "Content-Type: image/png\nContent-Disposition: attachment\n\nxx\n--x\n"
         "Content-Type: application/pdf\n\n%PDF\n--x--\n",
         "\r\n<html><head></head><body><pre>\r\nhello</pre></body></html>", 2},
        {"mixed: html and an inline image",
         std::string(
             "Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/html\n\n<p>hi</p>\n--x\n"
             "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\n") +
             kPngBase64 + "\n--x--\n",
         std::string("\r\n<html><head></head><body>\r\n<p>hi</p><img src='data:image/png;base64,") +
             kPngBase64 + "'></body></html>",
         0},
        {"mixed: an alternative without text counts as an attachment",
         "Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: multipart/alternative; "
         "boundary=y\n\n"
         "--y\nContent-Type: image/gif\n\nxx\n--y--\n--x\nContent-Type: text/plain\n\nt\n--x--\n",
         "\r\n<html><head></head><body><pre>\r\nt</pre></body></html>", 1},
        {"an image as the whole message gives an empty page", "Content-Type: image/png\n\n\x89PNG\x01\xff",
         "", 0},
        {"an enclosed message is shown itself",
         "Content-Type: message/rfc822\n\nSubject: inner\nContent-Type: text/html\n\n<p>inner</p>",
         "\r\n<p>inner</p>", 0},
        {"a part without header fields is plain text",
         "Content-Type: multipart/mixed; boundary=x\n\n--x\n\nno header here\n--x--\n",
         "\r\n<html><head></head><body><pre>no header here</pre></body></html>", 0},
        {"a message without header fields is its own text", "\nplain words", "<pre>plain words</pre>", 0},
        {"an enclosed message without header fields", "Content-Type: message/rfc822\n\n\ninner words",
         "<pre>inner words</pre>", 0},
        {"signed: the content is shown, the signature is not",
         "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; boundary=s\n\n--s\n"
         "Content-Type: text/plain\n\nsigned words\n--s\nContent-Type: application/pgp-signature\n\n"
         "-----BEGIN PGP SIGNATURE-----\n--s--\n",
         "\r\n<html><head></head><body><pre>\r\nsigned words</pre></body></html>", 1},
        {"signed around an alternative",
         "Content-Type: multipart/signed; boundary=s\n\n--s\nContent-Type: multipart/alternative; "
         "boundary=a\n\n"
         "--a\nContent-Type: text/plain\n\nplain\n--a\nContent-Type: text/html\n\n<p>rich</p>\n--a--\n--s\n"
         "Content-Type: application/pkcs7-signature\n\nMIIB\n--s--\n",
         "\r\n<html><head></head><body>\r\n<p>rich</p></body></html>", 1},
        {"report: the human-readable part",
         "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n\n--r\n"
         "Content-Type: text/plain\n\nnot delivered\n--r\nContent-Type: message/delivery-status\n\n"
         "Status: 5.0.0\n--r--\n",
         "\r\n<html><head></head><body><pre>\r\nnot delivered</pre></body></html>", 1},
        {"digest: a part without header fields is an enclosed message",
         "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: one\n\nfirst\n--d\n"
         "Content-Type: text/plain\n\nnote\n--d--\n",
         "\r\n<html><head></head><body><pre>\r\nnote</pre></body></html>", 1},
        {"an unknown subtype reads as mixed",
         "Content-Type: multipart/x-unknown; boundary=u\n\n--u\nContent-Type: "
         "text/html\n\n<b>shown</b>\n--u--\n",
         "\r\n<html><head></head><body>\r\n<b>shown</b></body></html>", 0},
    };
    for (const auto& c : cases) {
        // A new parser for each case keeps the count of one message from reaching the next.
        MailMessageParser parser;
        // This call does the parsing, so it has to come before the attachment count is read. Both
        // checks let the loop go on after a mismatch, and the case name tells which message it
        // was.
        EXPECT_EQ(page(mail(c.message), &parser), c.page) << c.name;
        EXPECT_EQ(parser.attachmentCount(), c.attachments) << c.name;
    }
}

TEST(MailPageTest, RelatedImagesBecomeDataURLsFromTheMessage) {
    std::string message = fixture("sample-mail.eml");
    // A fixture that can't be read stops the test here instead of showing up as a puzzling parser
    // failure below.
    ASSERT_FALSE(message.empty());
    MailMessageParser parser;
    // The fixture goes in as stored, without the line ending conversion that the inline messages
    // get.
    auto html = page(base::Data(message), &parser);
    ASSERT_TRUE(html);
    ASSERT_EQ(parser.embeddedFiles().size(), 2u);
    EXPECT_EQ(parser.primaryBody()->header().contentType(), Header::TextHtml);
    EXPECT_EQ(html->find("cid:"), std::string::npos);
    auto at = html->find("src=\"data:image/png;base64,iVBORw0KGgo");
    // The position is used for offsets below, so the test can't go on without it.
    ASSERT_NE(at, std::string::npos);
    // The data is the image's base64 text in one piece.
    auto end = html->find('"', at + 5);
    // The offsets skip the 5 characters of src=" and the 22 of "data:image/png;base64,", which
    // leaves only the base64 text up to the closing quote. The search for that quote also starts 5
    // characters in, or it would stop at the opening one.
    auto bytes = base::Crypto::base64Decode(html->substr(at + 5 + 22, end - at - 5 - 22));
    ASSERT_TRUE(bytes);
    // The first byte of a PNG signature is not a letter, so the readable name is at bytes 1 to 3.
    EXPECT_EQ(bytes->view().substr(1, 3), "PNG");

    // Links to ids that are not in the message stay; an id that begins a longer one does not break it.
    MailMessageParser related;
    related.parseMessage(
        mail(std::string("Content-Type: multipart/related; boundary=x\n\n--x\nContent-Type: text/html\n\n"
                         "<img src=\"cid:a\"><img src=\"cid:ab\"><img src=\"cid:zz\">\n--x\n"
                         "Content-Type: image/png\nContent-ID: <a>\nContent-Transfer-Encoding: base64\n\n") +
             kPngBase64 +
             "\n--x\nContent-Type: image/gif\nContent-ID: <ab>\n\nGIF89a\n--x\n"
             "Content-Type: image/png\n\nno id\n--x--\n"));
    // Three images are in the message, but the one without a Content-ID is not counted, as no link
    // could name it.
    EXPECT_EQ(related.embeddedFiles().size(), 2u);
    auto injected = *related.pageHtml();
    EXPECT_NE(injected.find(std::string("<img src=\"data:image/png;base64,") + kPngBase64 + "\">"),
              std::string::npos);
    // This part has no transfer encoding, so its six bytes "GIF89a" are encoded for the URL: "GIF"
    // gives "R0lG" and "89a" gives "ODlh". The line breaks around the body are not part of the
    // data. Had "cid:a" been replaced inside "cid:ab", a stray "b" would follow the wrong image's
    // data and this search would fail.
    EXPECT_NE(injected.find("<img src=\"data:image/gif;base64,R0lGODlh\">"), std::string::npos);
    EXPECT_NE(injected.find("cid:zz"), std::string::npos);
}

TEST(MailPageTest, HeaderTableShowsTheLastOfEachShownHeaderEscaped) {
    MailMessageParser parser;
    parser.parseMessage(
        mail("FROM: Ann <ann@example.com>\nTo: first@example.com\nX-Other: hidden\n"
             "To: second@example.com\nSubject: <script>alert(1)</script> & =?UTF-8?Q?caf=C3=A9?=\n"
             "Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/plain\n\nt\n--x\n"
             "Content-Type: application/zip\n\nPK\n--x--\n"));
    std::string table = MailDentViewController::createHtmlHeader(parser);
    // Two To fields are in the message and only the later one may show.
    EXPECT_EQ(table.find("first@example.com"), std::string::npos);
    EXPECT_NE(table.find("second@example.com"), std::string::npos);
    EXPECT_EQ(table.find("hidden"), std::string::npos);
    EXPECT_NE(table.find("<b>FROM:</b>"), std::string::npos);
    // The encoded word in the subject is decoded to "café", and the markup beside it comes out as
    // entities.
    EXPECT_NE(table.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; café"), std::string::npos);
    EXPECT_EQ(table.find("<script>"), std::string::npos);
    // The paperclip ends the From row; From comes first, Subject last.
    EXPECT_NE(table.find("Ann &lt;ann@example.com&gt;</td><td>\U0001F4CE</td>"), std::string::npos);
    // A label that is not found gives npos, the largest position, so a missing FROM or To fails
    // one of these two comparisons as well.
    EXPECT_LT(table.find("FROM:"), table.find("To:"));
    EXPECT_LT(table.find("To:"), table.find("Subject:"));

    MailMessageParser noFrom;
    noFrom.parseMessage(
        mail("To: a@b\nContent-Type: multipart/mixed; boundary=x\n\n--x\n"
             "Content-Type: application/zip\n\nPK\n--x--\n"));
    // The zip part is an attachment here too, but without a From row there is no place for the
    // paperclip.
    EXPECT_EQ(MailDentViewController::createHtmlHeader(noFrom).find("\U0001F4CE"), std::string::npos);

    EXPECT_EQ(MailDentViewController::encodeHtmlString("plain text"), "plain text");
    // The ampersands that escaping itself adds are not escaped again: "<" gives "&lt;" and not
    // "&amp;lt;".
    EXPECT_EQ(MailDentViewController::encodeHtmlString("\"&'<>"), "&quot;&amp;&#x27;&lt;&gt;");
}

TEST(MailPageTest, AMessageWithoutTextShowsTheHeaderAboveTheFixedPage) {
    std::string html = MailDentViewController::pageForMessage(
        mail("From: a@b\nContent-Type: multipart/alternative; boundary=x\n\n--x\nContent-Type: "
             "image/png\n\nxx\n--x--\n"));
    auto table = html.find("<table");
    auto body = html.find("<body>");
    // Without this check a missing tag would give npos, and adding 6 to it would wrap round to a
    // small number.
    ASSERT_NE(body, std::string::npos);
    // "<body>" is 6 characters long, so the header table has to follow the tag directly.
    EXPECT_EQ(table, body + 6);
    EXPECT_NE(html.find("Unable to decode mail content"), std::string::npos);
    // No content at all: an empty table and an empty body.
    EXPECT_EQ(MailDentViewController::pageForMessage(base::Data()),
              "<table style=\"width:98%; background-color:#f0f0f0\"></table><br/><pre></pre>");
}

TEST(MailPageTest, AHostileMailRendersWithNothingRunOrFetched) {
    std::string message =
        "From: =?UTF-8?Q?<img_src=3Dx_onerror=3Dalert(1)>?= <evil@example.com>\n"
        "Subject: <b onmouseover=alert(1)>Hi</b>\n"
        "Content-Type: text/html; charset=utf-8\n\n"
        "<html><head><script src=\"https://evil.example/x.js\"></script>"
        "<link rel=stylesheet href=\"https://evil.example/s.css\">"
        "<style>@import url(https://evil.example/i.css); "
        "body{background:url(https://evil.example/b.png)}</style>"
        "</head><body onload=\"document.location='https://evil.example/'\">"
        "<script>document.write('<img src=https://evil.example/w.png>')</script>"
        "<img src=\"https://evil.example/pixel.gif\" onerror=\"alert(1)\">"
        "<iframe src=\"https://evil.example/frame\"></iframe>"
        "<a href=\"javascript:alert(1)\">click</a> <a href=\"murvel:dent/1\">own</a></body></html>";
    // In the From field "_" stands for a space and "=3D" for "=", so the image tag only appears
    // once the encoded word is decoded. Escaping before decoding would let it into the page as
    // markup.
    std::string html = MailDentViewController::pageForMessage(mail(message));
    // The header values are escaped before they reach the page.
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;b onmouseover=alert(1)&gt;Hi&lt;/b&gt;"), std::string::npos);

    gfx::HtmlRenderer renderer;
    int resolved = 0;
    // Counts each request for a resource and supplies nothing, so the count shows whether the page
    // asked for one at all.
    renderer.setResourceResolver([&](std::string_view) -> std::optional<base::Data> {
        ++resolved;
        return std::nullopt;
    });
    ASSERT_TRUE(renderer.load(html));
    renderer.layout(390);
    // Layout at a width comes first, then the drawing, so that loads put off until either step
    // would be noticed by the checks that follow.
    ASSERT_TRUE(renderer.snapshot(gfx::Size{390, 400}, 1));
    EXPECT_EQ(renderer.loadedImageCount(), 0u);
    EXPECT_EQ(resolved, 0);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. An empty list passes too; what matters is that nothing else was refused.
    for (const auto& url : renderer.refusedURLs())
        EXPECT_EQ(url.rfind("https://evil.example/", 0), 0u) << url;
    // The two links in the mail body use these first two schemes, and neither may be handed to the
    // system. The upper-case address below shows that the scheme is compared without regard to
    // case.
    EXPECT_FALSE(views::WebView::opensExternally("javascript:alert(1)"));
    EXPECT_FALSE(views::WebView::opensExternally("murvel:dent/1"));
    EXPECT_FALSE(views::WebView::opensExternally("file:///etc/passwd"));
    EXPECT_TRUE(views::WebView::opensExternally("HTTPS://example.com"));
    EXPECT_TRUE(views::WebView::opensExternally("mailto:a@b"));
}

}  // namespace
}  // namespace murvel
