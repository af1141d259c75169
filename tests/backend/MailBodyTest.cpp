// The prepared body of a stored mail: the HTML part with the header block, else the plain text after the
// shown header lines.
#include <gtest/gtest.h>

#include "ContentCipher.h"
#include "MailBody.h"

namespace {

// Feeds whole mails to MailBody::prepare and compares the content type and text it returns. One
// test covers a multipart mail with an HTML part, the other a plain text mail and one with nothing
// to show.
TEST(MailBodyTest, HtmlPartWithItsHeaderBlock) {
    std::string mail =
        "Received: x\r\nFrom: Ann <ann@example.com>\r\nSubject: Long\r\n subject\r\n"
        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\npreamble\r\n--b1\r\n"
        "Content-Type: text/plain\r\n\r\nplain\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n<html><BODY class=3D\"m\"><p>Hi=\r\n "
        "there</p></body></html>\r\n--b1--\r\n";
    auto body = backend::MailBody::prepare(mail);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->contentType, "text/html");
    // The folded subject is joined, "=3D" becomes "=", and the soft break after "Hi" vanishes. The
    // Received line is left out, and the address is escaped.
    EXPECT_EQ(body->text,
              "<html><BODY class=\"m\"><x-murvel-headers><div><b>From:</b> Ann &lt;ann@example.com&gt;</div>"
              "<div><b>Subject:</b> Long subject</div></x-murvel-headers><p>Hi there</p></body></html>");
}

TEST(MailBodyTest, PlainTextAfterItsHeaderLines) {
    std::string mail =
        "To: Bo\r\nDate: Mon, 1 Jan 2024\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n" +
        backend::ContentCipher::base64("Line one\r\nLine two");
    auto body = backend::MailBody::prepare(mail);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->contentType, "text/plain");
    // The base64 body is decoded, and the Content lines are dropped from the headers.
    EXPECT_EQ(body->text, "To: Bo\r\nDate: Mon, 1 Jan 2024\r\n\r\nLine one\r\nLine two");
    // An image alone yields no body.
    EXPECT_FALSE(backend::MailBody::prepare("Content-Type: image/png\r\n\r\nPNG"));
}

}  // namespace
