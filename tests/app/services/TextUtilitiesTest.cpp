// base64 decoders and encoder, bit distances, MIME encoded words, JSON and XML date texts, HTML and XML
// escapes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Date.h"
#include "base/Locale.h"
#include "base/TimeZone.h"
#include "model/MimeEncodedWord.h"
#include "model/QSStrings.h"
#include "services/Base64Helper.h"
#include "services/JSONDate.h"

namespace murvel {
namespace {

// Checks the text decoders and encoders mostly with tables of input and expected output. strict()
// and lenient() wrap the two base64 decoders and turn their bytes into optional text, so that a
// refused input (nothing) stays distinct from an empty result. The decoder for eight-byte words is
// held against the general one, which serves as its reference. Time zone and locale are shared by
// the whole process, so the date tests set them and put the default back afterwards.
std::optional<std::string> strict(std::string_view text, int variant = Base64Helper::Standard) {
    auto data = Base64Helper::decodeBase64String(text, variant);
    return data ? std::optional<std::string>(data->toString()) : std::nullopt;
}

// Has the same form as strict() so the two can be compared: "QUJDR" gives nothing there and "ABC"
// here.
std::optional<std::string> lenient(std::string_view text) {
    auto data = QSStrings::decodeBase64WithString(text);
    return data ? std::optional<std::string>(data->toString()) : std::nullopt;
}

TEST(Base64HelperTest, StrictDecodingAcceptsMissingPaddingAndWhiteSpace) {
    // Four letters give three bytes, three give two and two give one. A single letter left over
    // holds only six bits, too few for a byte, and makes the text invalid. One "=" after a whole
    // group passes, but three after "QQ" do not.
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI", "AB"},
        {"QQ", "A"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"Q U\nJ\tD\r\n", "ABC"},
        {"QUJD=", "ABC"},
        {"Q", std::nullopt},
        {"QUJDR", std::nullopt},  // one dangling character
        {"QQ=A", std::nullopt},
        {"QQ===", std::nullopt},
        {"QQ= ", std::nullopt},  // "=" only at the end
        {"QU-D", std::nullopt},
        {"QUJ\xC3\xA9", std::nullopt},  // outside the alphabet
        {"", ""},
        // Longer texts: whole groups first, then whatever follows them.
        {"QUJDREVG", "ABCDEF"},
        {"QUJD REVG", "ABCDEF"},
        {"QUJDRA==", "ABCD"},
        {"QUJDREU", "ABCDE"},
        {"QUJDR", std::nullopt},
        {"QUJD=QUJD", std::nullopt},
        {"QUJDRE-G", std::nullopt},
        {"QUJDQU\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(strict(c.text), c.expected) << c.text;
    // Into a buffer: what does not fit fails.
    std::uint8_t out[3];
    // Returns the number of bytes written. A buffer of exactly the right size is enough, and one
    // byte less fails instead of giving a shortened result.
    EXPECT_EQ(Base64Helper::decodeBase64String("QUJD", Base64Helper::Standard, out, 3), 3u);
    EXPECT_EQ(Base64Helper::decodeBase64String("QUJD", Base64Helper::Standard, out, 2), std::nullopt);
    EXPECT_EQ(Base64Helper::decodeBase64String("QUI", Base64Helper::Standard, out, 1), std::nullopt);
    std::uint8_t six[6];
    // The same rule for a text of two whole groups: six bytes fit into six and are refused for
    // five.
    EXPECT_EQ(Base64Helper::decodeBase64String("QUJDREVG", Base64Helper::Standard, six, 6), 6u);
    EXPECT_EQ(Base64Helper::decodeBase64String("QUJDREVG", Base64Helper::Standard, six, 5), std::nullopt);
}

// Eight bytes as one number: the usual eleven letters read directly, and every other form as the general
// decoder reads it.
TEST(Base64HelperTest, EightBytesAsOneWord) {
    const auto word = [](std::string_view text, int variant = Base64Helper::UrlSafe) {
        return Base64Helper::decodeBase64Word(text, variant);
    };
    // Eight bytes are 64 bits, while eleven letters carry 66, so the last letter has two bits to
    // spare. The first byte becomes the highest one of the number.
    EXPECT_EQ(word("ASNFZ4mrze8"), 0x0123456789abcdefULL);
    EXPECT_EQ(word("-_-_7_v_v-8="), 0xfbffbfeffbffbfefULL);
    EXPECT_EQ(word("+/+/7/v/v+8", Base64Helper::Standard), 0xfbffbfeffbffbfefULL);
    // "8" stands for 111100 and "_" for 111111. Their upper four bits are equal, and only those
    // reach the last byte.
    EXPECT_EQ(word("ASNFZ4mrze_"), 0x0123456789abcdefULL);  // the last letter's two low bits are no byte's
    // The forms differ in white space, padding, length and alphabet. The expected value is worked
    // out with the general decoder, so the two cannot drift apart unnoticed.
    for (const char* text : {"ASNFZ4mrze8", "ASNF Z4mrze8", "ASNFZ4mrze8==", "ASNFZ4mrze8\n", "ASNFZ4mrz e8",
                             "ASNFZ4mrze", "ASNFZ4mrze8A", "ASNFZ4mrzA==", "ASNFZ4mr+e8", "ASNFZ4mrze8!",
                             "ASNFZ4mr=e8", "ASNFZ4mr\xC3\xA9", "ASNFZ4mrze8AAAA", ""}) {
        std::optional<std::uint64_t> expected;
        // Nine bytes leave room for one too many: "ASNFZ4mrze8A" decodes to nine and is told apart
        // from eight. The text with four extra letters would need eleven and fails for lack of
        // room.
        std::uint8_t bytes[9];
        if (Base64Helper::decodeBase64String(text, Base64Helper::UrlSafe, bytes, sizeof bytes) == 8u) {
            expected = 0;
            for (std::size_t i = 0; i < 8; ++i) *expected = *expected << 8 | bytes[i];
        }
        EXPECT_EQ(word(text), expected) << text;
    }
    // Two of the forms again with fixed answers, since a mistake shared by both decoders would
    // pass the comparison above.
    EXPECT_EQ(word("ASNF Z4mrze8"), 0x0123456789abcdefULL);
    EXPECT_EQ(word("ASNFZ4mr+e8"), std::nullopt);
}

TEST(Base64HelperTest, UrlSafeVariantSwapsTheTwoLastLetters) {
    // The letters stand for 62, 63 and 60, in bits 111110 111111 111100. The first sixteen bits
    // are fb ff and the last two are dropped.
    EXPECT_EQ(strict("-_8", Base64Helper::UrlSafe), std::string("\xfb\xff"));
    EXPECT_EQ(strict("+/8", Base64Helper::UrlSafe), std::nullopt);
    EXPECT_EQ(strict("+/8", Base64Helper::Standard), std::string("\xfb\xff"));
    EXPECT_TRUE(Base64Helper::validate());
}

TEST(Base64HelperTest, HammingDistances) {
    // Bytes that only the longer side has count as eight differing bits each, even when they are
    // zero.
    EXPECT_EQ(Base64Helper::hammingDistanceData(std::string(8, '\0'), std::string(9, '\0')), 8u);
    EXPECT_EQ(Base64Helper::hammingDistanceData("\x0f", "\xf0"), 8u);
    EXPECT_EQ(Base64Helper::hammingDistanceData("abc", "abc"), 0u);
    EXPECT_EQ(Base64Helper::hammingDistanceData("", "xy"), 16u);
    // 01 against 00 differs in one bit and 03 against 00 in two; the third byte has no partner and
    // adds eight. The lengths are given because a plain literal would end at its first zero byte.
    EXPECT_EQ(Base64Helper::hammingDistanceData(std::string_view("\x01\x03", 2),
                                                std::string_view("\x00\x00\xff", 3)),
              3u + 8u);
    EXPECT_EQ(Base64Helper::hammingDistanceByte(0xff, 0x7f), 1u);
}

TEST(QSStringsTest, LenientDecodingPassesOverPadding) {
    EXPECT_EQ(lenient("QUJD"), "ABC");
    EXPECT_EQ(lenient(" QU\nJD "), "ABC");
    // With the padding skipped the letters are QQQUJD. QQQU gives 41 04 14 in hex, JD gives 24,
    // which is "$", and the four bits left over are dropped.
    EXPECT_EQ(lenient("QQ==QUJD"), "A\x04\x14$");  // padding inside the text does not end the stream
    EXPECT_EQ(lenient("QUJDR"), "ABC");            // a dangling character is dropped
    EXPECT_EQ(lenient("QUJDR=Q"), std::nullopt);   // "=" that leaves one sextet and no second "="
    EXPECT_EQ(lenient("QU==JD"), "ABC");
    EXPECT_EQ(lenient("QU-D"), std::nullopt);
    EXPECT_EQ(lenient("QUJ\xC3\xA9"), std::nullopt);
}

TEST(QSStringsTest, EncodingPadsToFourCharacters) {
    EXPECT_EQ(QSStrings::encodeBase64WithData("a"), "YQ==");
    EXPECT_EQ(QSStrings::encodeBase64WithData("ab"), "YWI=");
    EXPECT_EQ(QSStrings::encodeBase64WithData("abc"), "YWJj");
    // Empty input gives nothing, not an empty text.
    EXPECT_EQ(QSStrings::encodeBase64WithData(""), std::nullopt);
    // Works on the characters alone: "+" becomes "-", "/" becomes "_" and the "=" at the end go.
    EXPECT_EQ(QSStrings::encodeBase64UrlWithBase64("+/8+Pz4=="), "-_8-Pz4");
}

TEST(QSStringsTest, JoiningTrimmingAndEscaping) {
    EXPECT_EQ(QSStrings::implodeArray({"a", "b", "c"}, ", "), "a, b, c");
    // An empty list gives nothing, so callers can tell it from a list whose joined text is empty.
    EXPECT_EQ(QSStrings::implodeArray({}, ", "), std::nullopt);
    EXPECT_EQ(QSStrings::implodeObjectArray<int>(
                  {1, 2}, [](const int& i) { return std::to_string(i * 10); }, "+"),
              "10+20");
    EXPECT_EQ(QSStrings::trimString(" \n\tab c \r\n"), "ab c");
    // The "&" of the input must be replaced before or together with the other characters, or the
    // "&lt;" just written would turn into "&amp;lt;".
    EXPECT_EQ(QSStrings::htmlEntities("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(QSStrings::htmlEntities(std::nullopt), "");
    // "]]>" would end the CDATA section early, so it is split: "]]" closes the first section and
    // ">" opens the second.
    EXPECT_EQ(QSStrings::escapeForXml("a]]>b"), "<![CDATA[a]]]]><![CDATA[>b]]>");
    EXPECT_EQ(QSStrings::escapeForXml(std::nullopt), "");
}

// Sets the zone of the whole process for one block. The end goes back to the default, not to the
// zone set before, so nested scopes would not restore the outer one.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) { base::TimeZone::setCurrent(base::TimeZone::named(zone)); }
    ~ZoneScope() { base::TimeZone::setCurrent(std::nullopt); }
};

TEST(QSStringsTest, XmlDateLeavesOutMidnight) {
    ZoneScope zone("Europe/Berlin");
    base::Locale::setCurrent(base::Locale("en_US"));
    // 2024-05-01 00:00 in Berlin is 2024-04-30 22:00 UTC.
    EXPECT_EQ(QSStrings::xmlDateStringForDate(base::Date(1714514400)), "2024-05-01");
    // One hour and five seconds after midnight the time is written as well. Only the first 19
    // characters, date and time, are compared.
    auto withTime = QSStrings::xmlDateStringForDate(base::Date(1714514400 + 3600 + 5));
    EXPECT_EQ(withTime.substr(0, 19), "2024-05-01 01:00:05");
    EXPECT_EQ(QSStrings::xmlDateStringForDate(std::nullopt), "");
    // Undone by hand, unlike the zone, so this line has to be reached; the checks above do not
    // leave the test early.
    base::Locale::setCurrent(std::nullopt);
}

TEST(JSONDateTest, SameTextInEveryTimeZone) {
    // A quarter of a second is exact in binary, so the milliseconds come out as 250 without
    // rounding. The zones lie at, behind and ahead of UTC, one of them by a half hour.
    const base::Date instant(1714552200.25);  // 2024-05-01T08:30:00.250Z
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Kolkata"}) {
        ZoneScope scope(zone);
        EXPECT_EQ(JSONDate::jsonDateString(instant), "2024-05-01T08:30:00.250Z") << zone;
    }
}

TEST(MimeEncodedWordTest, DecodesQAndBWords) {
    // In Q words "_" is a space and "=" with two hex digits is a byte, read in the charset the
    // word names. E9 alone is "é" in ISO-8859-1, while C3 alone is an unfinished UTF-8 sequence. B
    // words may lack their padding.
    struct Case {
        const char* word;
        std::optional<std::string> expected;
    } cases[] = {
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "Grüße aus Köln"},
        {"=?ISO-8859-1?q?caf=E9?=", "café"},  // lower-case letter, another charset
        {"=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße"},
        {"=?utf-8?b?R3LDvMOfZQ?=", "Grüße"},
        {"=?utf-8?X?abc?=", std::nullopt},  // neither Q nor B
        {"=?utf-8?Q?=ZZ?=", std::nullopt},  // not a percent sequence
        {"=?no-such-charset?Q?abc?=", std::nullopt},
        {"=?utf-8?Q?=C3?=", std::nullopt},  // bytes that are not UTF-8
        {"=?utf-8?=", std::nullopt},        // too few parts
    };
    for (const auto& c : cases)
        EXPECT_EQ(MimeEncodedWord::stringWithMimeEncodedWord(c.word), c.expected) << c.word;
    EXPECT_TRUE(MimeEncodedWord::isMimeEncodedWord("=?a?Q?b?="));
    EXPECT_FALSE(MimeEncodedWord::isMimeEncodedWord("Subject =?a?Q?b?="));
    // The opening "=?" and the closing "?=" share one "?" here, so looking at the start and the
    // end alone would accept it.
    EXPECT_FALSE(MimeEncodedWord::isMimeEncodedWord("=?="));
}

}  // namespace
}  // namespace murvel
