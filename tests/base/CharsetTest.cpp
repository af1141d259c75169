/*
 * Checks conversion between UTF-8 and named charsets in both directions, with bytes written as
 * escapes so that the source file's own encoding plays no part. Strict conversion yields no text
 * for bad input or an unknown charset, while Replace puts a substitute in place of what cannot be
 * converted.
 */
#include "base/Charset.h"

#include <gtest/gtest.h>

using base::Charset;

TEST(CharsetTest, DecodesNamedCharsets) {
    struct Case {
        const char* charset;
        std::string bytes;
        // Empty when strict decoding must fail; an empty input, by contrast, decodes to an empty
        // string.
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"iso-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"ISO-8859-1", "\xA3", "\xC2\xA3"},
        {"latin1", "\xFF", "\xC3\xBF"},
        {"windows-1252", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"shift_jis", "\x82\xA0", "\xE3\x81\x82"},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"UTF-8", "bad\xFF", std::nullopt},
        {"us-ascii", "plain", "plain"},
        {"us-ascii", "8bit\xE9", std::nullopt},
        {"shift_jis", "\x82", std::nullopt},  // truncated double-byte character
        {"utf-16le", std::string("h\0i\0", 4), "hi"},
        {"iso-8859-1", "", ""},
        {"x-klingon", "abc", std::nullopt},
        {"", "abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Charset::toUTF8(c.bytes, c.charset), c.text) << c.charset << " " << c.bytes;

    // EF BF BD is U+FFFD, the Unicode replacement character.
    EXPECT_EQ(Charset::toUTF8("bad\xFF", "utf-8", Charset::Invalid::Replace), "bad\xEF\xBF\xBD");
    EXPECT_EQ(Charset::toUTF8("a\xE9", "us-ascii", Charset::Invalid::Replace), "a\xEF\xBF\xBD");
    EXPECT_TRUE(Charset::isKnown("Windows-1252"));
    EXPECT_FALSE(Charset::isKnown("x-klingon"));
}

TEST(CharsetTest, EncodesToNamedCharsets) {
    EXPECT_EQ(Charset::fromUTF8("caf\xC3\xA9", "iso-8859-1"), "caf\xE9");
    // Windows-1252 has the euro sign at 0x80, so three UTF-8 bytes become one.
    EXPECT_EQ(Charset::fromUTF8("\xE2\x82\xAC", "windows-1252"), "\x80");
    EXPECT_EQ(Charset::fromUTF8("\xE2\x82\xAC", "iso-8859-1"), std::nullopt);  // no euro sign in Latin-1
    // A single-byte charset cannot hold U+FFFD, so the substitute is the control character 0x1A.
    EXPECT_EQ(Charset::fromUTF8("\xE2\x82\xAC", "iso-8859-1", Charset::Invalid::Replace), "\x1A");
    EXPECT_EQ(Charset::fromUTF8("x", "x-klingon"), std::nullopt);
}
