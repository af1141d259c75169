// The MIME header and body parsers: header lines, content fields and parameters, encoded words, header
// length, parts, unfolding, quoted-printable, base64 and charsets.
#include <gtest/gtest.h>

#include "ViewControllers/viewers/MailMessageBodyParser.h"
#include "ViewControllers/viewers/MailMessageHeaderParser.h"

namespace murvel {
namespace {

using Header = MailMessageHeaderParser;

// Parses a header block on its own. Nothing is added to the text, so a case has to bring its own
// CR LF line ends and, if it wants one, its own empty line.
Header header(const std::string& text) {
    return Header(base::Data(text));
}

TEST(MimeHeaderTest, SplitsLinesAtCrLfAndKeepsFoldedLinesWhole) {
    // The empty line ends the block, so "ignored: body" is no header line although it has the
    // shape of one. The CR LF before " two" is followed by a space and so is a fold: it stays in
    // the stored line and goes only when the value is decoded, leaving one space.
    auto h = header("Subject: one\r\n two\r\nFrom: a@b\r\n\r\nignored: body\r\n");
    ASSERT_EQ(h.headerLines().size(), 2u);
    EXPECT_EQ(h.headerLines()[0], "Subject: one\r\n two");
    EXPECT_EQ(h.headerLines()[1], "From: a@b");
    EXPECT_EQ(decodeMimeHeaderValue(h.headerLines()[0]), "one two");

    // A lone LF is ordinary data: one line, and no content field unless it begins the block.
    auto lf = header("From: a\nContent-Type: text/html\n");
    EXPECT_EQ(lf.headerLines().size(), 1u);
    // The Content-Type text is part of the value of From here, so type and charset are those of a
    // block with no content field at all.
    EXPECT_EQ(lf.contentType(), Header::OctetStream);
    EXPECT_EQ(lf.contentCharset(), "us-ascii");

    auto last = header("To: x\r");  // a CR as the last byte is not part of the line
    ASSERT_EQ(last.headerLines().size(), 1u);
    EXPECT_EQ(last.headerLines()[0], "To: x");
}

TEST(MimeHeaderTest, ContentFieldsAndParameters) {
    // What one block must give. A boundary of nullopt means none was kept, while an empty string
    // is a boundary that is present but empty; the checks tell the two apart.
    struct Case {
        std::string block;
        int type;
        std::string charset;
        std::optional<std::string> boundary;
    };
    // The charset is us-ascii only where no Content-Type was recognised, as with the space before
    // the colon; a recognised one without a charset gives an empty string. text/plainish still
    // reads as TextPlain, but its charset is not taken. Unquoted, a=b is cut to "a"; quoted, it
    // stays whole. The parameters after "(comment)" are not read, and a quote that is never closed
    // leaves an empty boundary and swallows the charset behind it. A second, malformed
    // Content-Type does not disturb the first.
    const std::vector<Case> cases = {
        {"Content-Type: text/html\r\n", Header::TextHtml, "", std::nullopt},
        {"From: x\r\n", Header::OctetStream, "us-ascii", std::nullopt},
        {"Content-Type: application/pdf; name=\"a.pdf\"\r\n", Header::OctetStream, "", std::nullopt},
        {"Content-Type: text/plainish; charset=utf-8\r\n", Header::TextPlain, "", std::nullopt},
        {"CONTENT-TYPE:  TEXT/PLAIN ; Charset = \"ISO-8859-1\"\r\n", Header::TextPlain, "ISO-8859-1",
         std::nullopt},
        {"Content-Type : text/html\r\n", Header::OctetStream, "us-ascii", std::nullopt},
        {"Content-Type: multipart/mixed; boundary=\"a=b\"\r\n", Header::MultipartMixed, "", "a=b"},
        {"Content-Type: multipart/mixed; boundary=a=b\r\n", Header::MultipartMixed, "", "a"},
        {"Content-Type: text/plain; charset=utf-8 (comment); format=flowed; boundary=x\r\n",
         Header::TextPlain, "utf-8", std::nullopt},
        {"Content-Type: text/plain; boundary=\"open; charset=utf-8\r\n", Header::TextPlain, "", ""},
        {"Content-Type: multipart/related;\r\n\tboundary=\"b1\"; type=\"text/html\"\r\n",
         Header::MultipartRelated, "", "b1"},
        {"Content-Type: image/png\r\nContent-Type: garbage\r\n", Header::ImagePng, "", std::nullopt},
        // Every multipart subtype keeps its boundary; those other than alternative and related read as mixed.
        {"Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; boundary=\"s1\"\r\n",
         Header::MultipartMixed, "", "s1"},
        {"Content-Type: Multipart/Report; report-type=delivery-status; boundary=r\r\n",
         Header::MultipartMixed, "", "r"},
        {"Content-Type: multipart/digest; boundary=d\r\n", Header::MultipartMixed, "", "d"},
        {"Content-Type: multipart/x-made-up;boundary=u\r\n", Header::MultipartMixed, "", "u"},
        {"Content-Type: multipart/alternativeish; boundary=v\r\n", Header::MultipartMixed, "", "v"},
    };
    for (const auto& c : cases) {
        auto h = header(c.block);
        EXPECT_EQ(h.contentType(), c.type) << c.block;
        EXPECT_EQ(h.contentCharset(), c.charset) << c.block;
        EXPECT_EQ(h.multipartDelimiter(), c.boundary) << c.block;
        // Being multipart follows from having a boundary, not from the type: the text/plain row
        // with the open quote has an empty boundary and counts as multipart.
        EXPECT_EQ(h.isMultipart(), c.boundary.has_value()) << c.block;
    }
    // The type folds digest into MultipartMixed, so the subtype is what still tells them apart. It
    // comes back in lower case, and empty when the type is not multipart.
    EXPECT_EQ(header("Content-Type: multipart/Digest; boundary=d\r\n").multipartSubtype(), "digest");
    EXPECT_EQ(header("Content-Type: multipart/related; boundary=d\r\n").multipartSubtype(), "related");
    EXPECT_EQ(header("Content-Type: text/plain\r\n").multipartSubtype(), "");
    auto pdf = header("Content-Type: application/pdf; name=\"a.pdf\"\r\n");
    // For a type read as octet stream the parameters are there but empty, so the name is dropped,
    // and the type string is the general one instead of application/pdf.
    EXPECT_TRUE(pdf.contentTypeParameters()->empty());
    EXPECT_EQ(pdf.contentTypeString(), "application/octet-stream");

    // Encoding and disposition match in any letter case, and the id loses its angle brackets.
    auto part = header(
        "Content-Transfer-Encoding: Quoted-Printable\r\nContent-ID: <img1@x>\r\n"
        "Content-Disposition: ATTACHMENT; filename=a\r\nContent-Type: image/gif\r\n");
    EXPECT_EQ(part.contentEncodingType(), Header::QuotedPrintable);
    EXPECT_EQ(part.contentEncodingTypeString(), "quoted-printable");
    EXPECT_EQ(part.contentId(), "img1@x");
    EXPECT_EQ(part.contentDisposition(), Header::Attachment);
    EXPECT_EQ(part.contentTypeString(), "image/gif");
    auto bare = header("Content-ID: img1@x\r\nContent-Transfer-Encoding: x-uue\r\n");
    // An id without angle brackets counts as none, and an unknown transfer encoding falls back to
    // 7bit instead of reporting its own name.
    EXPECT_EQ(bare.contentId(), std::nullopt);
    EXPECT_EQ(bare.contentEncodingType(), Header::SevenBit);
    EXPECT_EQ(bare.contentEncodingTypeString(), "7bit");
}

TEST(MimeHeaderTest, DecodesEncodedWords) {
    struct Case {
        std::string line;
        std::string value;
    };
    // White space between two encoded words disappears, while a space beside plain text stays. An
    // unknown charset is read as UTF-8, but an unknown encoding letter or bad base64 leaves the
    // word as written. A raw byte outside ASCII ends the value, and the space before it is
    // trimmed: "keep this " becomes "keep this".
    const std::vector<Case> cases = {
        {"Subject: =?UTF-8?Q?Gr=C3=BC?= =?utf-8?q?=C3=9Fe_dich?=", "Grüße dich"},
        {"Subject: plain =?ISO-8859-1?B?5GJj?= word", "plain äbc word"},
        {"Subject: =?x-unknown?Q?caf=C3=A9?=", "café"},
        {"Subject: =?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"Subject: =?UTF-8?B?not*base64?=", "=?UTF-8?B?not*base64?="},
        {"Subject: keep this \xC3\xA9t\xC3\xA9 gone", "keep this"},
        {"Subject: ab\xC3\xA9 gone", "ab"},
        {"Subject:", ""},
        {"no colon here", ""},
        {"From: \"Ann\" <ann@example.com>", "\"Ann\" <ann@example.com>"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeMimeHeaderValue(c.line), c.value) << c.line;
    // The name keeps its letter case, so a lookup has to compare without case. With no colon the
    // whole line is the name, although its value above is empty.
    EXPECT_EQ(mimeHeaderFieldName("FROM: a"), "FROM");
    EXPECT_EQ(mimeHeaderFieldName("no colon here"), "no colon here");
    EXPECT_EQ(Header::stringEncodingFromCharset("nonsense-set"), "utf-8");
    EXPECT_EQ(Header::stringEncodingFromCharset(""), "utf-8");
}

TEST(MimeBodyTest, HeaderLengthBodyAndParts) {
    // An entity that begins with the empty line has an empty header section, that line alone; its body begins
    // after it.
    struct Leading {
        const char* entity;
        const char* body;
    };
    // The second entity is the telling one: taking its later CR LF CR LF as the end of the header
    // would make "body" a header line. The CR LF at the very start has to win, which gives length
    // 2.
    for (const Leading& c : std::initializer_list<Leading>{
             {"\r\n\r\nbody", "\r\nbody"}, {"\r\nbody\r\n\r\nmore", "body\r\n\r\nmore"}, {"\r\n", ""}}) {
        MailMessageBodyParser entity{base::Data(std::string(c.entity))};
        EXPECT_EQ(entity.findHeaderLength(), 2) << c.entity;
        EXPECT_TRUE(entity.header().headerLines().empty()) << c.entity;
        EXPECT_EQ(entity.body(), c.body) << c.entity;
        EXPECT_EQ(entity.unfoldAndDecodeMessageBody(), c.body) << c.entity;
    }
    // With no empty line the entity is all header: the body is empty, and for "ab" the header
    // length is the full size, 2.
    MailMessageBodyParser noBreak(base::Data("Subject: x\r\n"));
    EXPECT_EQ(noBreak.body(), "");
    MailMessageBodyParser tiny(base::Data("ab"));
    EXPECT_EQ(tiny.findHeaderLength(), 2);

    MailMessageBodyParser mail(
        base::Data("Content-Type: multipart/mixed; boundary=b\r\n\r\npreamble\r\n--b\r\n"
                   "Content-Type: text/plain\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--\r\nepilogue"));
    // After real header lines the body starts with the CR LF of the empty line itself, unlike in
    // the entities above, where that line belongs to the header.
    EXPECT_EQ(mail.body().substr(0, 2), "\r\n");
    // Preamble and epilogue are dropped, and the CR LF before a delimiter belongs to the
    // delimiter, so the first part ends in "one" with no line break.
    auto parts = mail.bodyParts("b");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->data(), "Content-Type: text/plain\r\n\r\none");
    EXPECT_EQ(parts[0]->header().contentType(), Header::TextPlain);
    // A part without header lines keeps its leading empty line, which tells its parser that "two"
    // is body.
    EXPECT_EQ(parts[1]->data(), "\r\ntwo");
    EXPECT_TRUE(mail.bodyParts("zz").empty());
}

TEST(MimeBodyTest, TransferEncodingsAndCharsets) {
    // Only =41 is decoded. The lower-case =4a and the cut-off =4 stay as written instead of
    // failing.
    EXPECT_EQ(MailMessageBodyParser::decodeQuotedPrintable("=41=4a=4", false), "A=4a=4");
    EXPECT_EQ(MailMessageBodyParser::decodeQuotedPrintable("a_b", true), "a b");
    EXPECT_EQ(MailMessageBodyParser::decodeQuotedPrintable("a_b", false), "a_b");
    EXPECT_EQ(MailMessageBodyParser::decodeQuotedPrintable("=", false), "=");

    // Adds the empty line, so the headers passed in must end in CR LF themselves. The body starts
    // with that CR LF, hence the leading line break in the results that are not base64.
    auto decode = [](const std::string& headers, const std::string& body) {
        MailMessageBodyParser p(base::Data(headers + "\r\n" + body));
        return p.unfoldAndDecodeMessageBody();
    };
    EXPECT_EQ(
        decode("Content-Transfer-Encoding: quoted-printable\r\nContent-Type: text/plain; charset=utf-8\r\n",
               "soft=\r\nbreak caf=C3=A9"),
        "\r\nsoftbreak café");
    std::string text = "The quick brown fox jumps over the lazy dog, and then over the lazy dog again!!";
    std::string b64 =
        "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZywgYW5kIHRoZW4gb3Zl\r\n"
        "ciB0aGUgbGF6eSBkb2cgYWdhaW4hIQ==\r\n";
    // The first encoded line has 76 characters, or 57 bytes, so its break falls inside the word
    // "over". The decoder must pass over that break and over the CR LF that starts the body.
    EXPECT_EQ(decode("Content-Transfer-Encoding: base64\r\n", b64), text);
    EXPECT_EQ(decode("Content-Type: text/plain; charset=iso-8859-1\r\n", "caf\xE9"), "\r\ncaf\xC3\xA9");
    EXPECT_EQ(decode("Content-Type: text/plain; charset=x-made-up\r\n", "caf\xC3\xA9"), "\r\ncaf\xC3\xA9");
    // Bytes that do not fit a known charset give no text at all, not a shortened one.
    EXPECT_EQ(decode("Content-Type: text/plain; charset=utf-8\r\n", "bad \xFF"), std::nullopt);
}

}  // namespace
}  // namespace murvel
