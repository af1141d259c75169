/*
 * Decodes base64 text into bytes or into a 64-bit number and counts differing bits between byte
 * strings. Both forms of decodeBase64String share one decoder, which runs a fast loop over clean
 * groups of four letters and then a careful loop for white space, padding and errors.
 * decodeBase64Word has a shortcut of its own for the usual length and falls back on that decoder.
 * The lookup tables are built at compile time and not changed afterwards, so the functions keep no
 * state between calls.
 */
#include "services/Base64Helper.h"

#include <bit>
#include <string>
#include <vector>

#include "base/Log.h"

namespace murvel {

namespace {

bool isSkipped(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Sextets of the characters of one variant's alphabet; -1 for any other byte.
struct SextetTable {
    std::int8_t values[256];
    // Everything starts at -1, so a byte outside the alphabet is recognised by its sign. The index
    // in the letter string is the sextet: 'A' is 0, 'a' is 26, '0' is 52. The variants differ in
    // the characters for 62 and 63 alone.
    constexpr explicit SextetTable(int variant) : values() {
        for (auto& v : values) v = -1;
        const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < 62; ++i)
            values[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i);
        values[static_cast<unsigned char>(variant == Base64Helper::UrlSafe ? '-' : '+')] = 62;
        values[static_cast<unsigned char>(variant == Base64Helper::UrlSafe ? '_' : '/')] = 63;
    }
};

constexpr SextetTable kStandardSextets(Base64Helper::Standard);
constexpr SextetTable kUrlSafeSextets(Base64Helper::UrlSafe);

}  // namespace

std::optional<base::Data> Base64Helper::decodeBase64String(std::string_view text, int variant) {
    // Room for the largest possible result: three bytes for each whole group and up to two for a
    // remainder of three letters. With 11 letters that is 11 / 4 * 3 + 2 = 8 bytes, exactly what
    // they decode to. White space and padding make the result shorter, so the vector is cut to
    // size afterwards.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 2);
    auto size = decodeBase64String(text, variant, bytes.data(), bytes.size());
    if (!size) return std::nullopt;
    bytes.resize(*size);
    return base::Data(std::move(bytes));
}

// On failure `out` may already hold the bytes decoded so far, so use its content only when a size
// is returned.
std::optional<std::size_t> Base64Helper::decodeBase64String(std::string_view text, int variant,
                                                            std::uint8_t* out, std::size_t capacity) {
    std::size_t size = 0;
    std::uint32_t group = 0;
    std::size_t sextets = 0;
    // Any variant value other than UrlSafe selects the standard alphabet.
    const SextetTable& table = variant == UrlSafe ? kUrlSafeSextets : kStandardSextets;
    auto put = [&](std::uint32_t byte) {
        if (size == capacity) return false;
        out[size++] = static_cast<std::uint8_t>(byte);
        return true;
    };
    // Whole groups of four letters of the alphabet, the usual case, go four at a time; white space, padding
    // and anything else are left to the careful reading below, which starts on a group's border.
    std::size_t i = 0;
    // The capacity test covers all three bytes of a group, so the body can write without further
    // checks. When less room is left, the careful loop takes over and put() finds the exact byte
    // that no longer fits.
    for (; i + 4 <= text.size() && size + 3 <= capacity; i += 4) {
        const int a = table.values[static_cast<unsigned char>(text[i])];
        const int b = table.values[static_cast<unsigned char>(text[i + 1])];
        const int c = table.values[static_cast<unsigned char>(text[i + 2])];
        const int d = table.values[static_cast<unsigned char>(text[i + 3])];
        // A -1 sets the sign bit of the combined value, so one test covers four characters.
        // Leaving before anything is written keeps i on the group's first letter, which the
        // careful loop then reads again.
        if ((a | b | c | d) < 0) break;
        // "TWFu" gives 19, 22, 5 and 46, which join to 0x4D616E, the three bytes of "Man".
        const auto bits = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        out[size++] = static_cast<std::uint8_t>(bits >> 16);
        out[size++] = static_cast<std::uint8_t>(bits >> 8);
        out[size++] = static_cast<std::uint8_t>(bits);
    }
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (isSkipped(c)) continue;
        if (c == '=') {
            // Nothing may follow the padding, not even white space: "YQ==" passes, "YQ== " fails.
            // The count is not compared with the letters before it, so "YQ=" decodes to the same
            // byte.
            bool last = i + 1 == text.size();
            bool lastPair = i + 2 == text.size() && text[i + 1] == '=';
            if (!last && !lastPair) return std::nullopt;
            break;
        }
        int sextet = table.values[c];
        if (sextet < 0) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        // sextets counts letters only, not skipped white space, so a group may be spread over a
        // line break.
        if (++sextets % 4 == 0) {
            if (!put(group >> 16) || !put(group >> 8) || !put(group)) return std::nullopt;
            group = 0;
        }
    }
    switch (sextets % 4) {
        case 1:  // six bits cannot make a byte
            return std::nullopt;
        case 2:
            // Two letters hold 12 bits, of which the upper eight form the byte: "YQ" is 24 and 16,
            // joined 1552, and 1552 >> 4 is 97, 'a'. The lower four bits are dropped without being
            // checked.
            if (!put(group >> 4)) return std::nullopt;
            break;
        case 3:
            // Three letters hold 18 bits, enough for two bytes, and the lowest two bits are
            // dropped. "YWE" joins to 99716; shifted by 10 it gives 97, and shifted by 2 its low
            // byte is 97 again, so the result is "aa".
            if (!put(group >> 10) || !put(group >> 2)) return std::nullopt;
            break;
        default:
            break;
    }
    return size;
}

std::optional<std::uint64_t> Base64Helper::decodeBase64Word(std::string_view text, int variant) {
    // Eleven letters of the alphabet (with one "=" or none), the usual form, go straight into the number: ten
    // whole sextets and the high four bits of the last. Anything else is left to the general reading.
    if (text.size() == 11 || (text.size() == 12 && text[11] == '=')) {
        const SextetTable& table = variant == UrlSafe ? kUrlSafeSextets : kStandardSextets;
        std::uint64_t word = 0;
        int invalid = 0;
        for (std::size_t i = 0; i < 10; ++i) {
            const int sextet = table.values[static_cast<unsigned char>(text[i])];
            // Collects the sign of all ten sextets, so a single check after the loop is enough.
            // The mask with 63 keeps a -1 from flooding the word, which is discarded in that case
            // anyway.
            invalid |= sextet;
            word = word << 6 | static_cast<std::uint64_t>(sextet & 63);
        }
        const int last = table.values[static_cast<unsigned char>(text[10])];
        // Ten sextets fill 60 bits, and the last letter supplies the missing four. In
        // "AAAAAAAAAAE" the last sextet is 4, and 4 >> 2 makes the number 1. Its two lowest bits
        // are ignored, just as the general decoder does.
        if ((invalid | last) >= 0) return word << 4 | static_cast<std::uint64_t>(last >> 2);
    }
    // One byte more than needed, so a text of nine bytes decodes and is then turned down by its
    // size; a longer one fails for lack of room.
    std::uint8_t bytes[9];
    if (decodeBase64String(text, variant, bytes, sizeof bytes) != 8u) return std::nullopt;
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word = word << 8 | bytes[i];
    return word;
}

// Exclusive or leaves a 1 wherever the bytes differ: 0x0F and 0x3C give 0x33, so the distance is
// 4. The cast is needed because std::popcount accepts unsigned types only.
unsigned Base64Helper::hammingDistanceByte(std::uint8_t byte1, std::uint8_t byte2) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned>(byte1 ^ byte2)));
}

std::uint64_t Base64Helper::hammingDistanceData(std::string_view data1, std::string_view data2) {
    std::size_t common = std::min(data1.size(), data2.size());
    // The surplus is counted up front: "abc" against "a" starts at 8 * 2 = 16, and the equal first
    // byte adds nothing. Two empty strings have distance 0.
    std::uint64_t distance = 8 * static_cast<std::uint64_t>(std::max(data1.size(), data2.size()) - common);
    for (std::size_t i = 0; i < common; ++i)
        distance +=
            hammingDistanceByte(static_cast<std::uint8_t>(data1[i]), static_cast<std::uint8_t>(data2[i]));
    return distance;
}

bool Base64Helper::validate() {
    static constexpr std::string_view ascii =
        "0123456789 !#$%&/()=?"
        "?>>>-.,_:;'*^";
    struct Vector {
        std::string_view encoded;
        std::string_view plain;
    };
    // Several plain texts appear both with and without padding, because both spellings must decode
    // alike. The lengths cover remainders of zero, two and three letters.
    static constexpr Vector standard[] = {
        {"TWFuIGlzIGRpc3Rpbmd1aXNoZWQsIG5vdCBvbmx5IGJ5IGhpcyByZWFzb24sIGJ1dCBieSB0aGlzIHNpbmd1bGFyIHBhc3Npb24"
         "gZnJv"
         "bSBvdGhlciBhbmltYWxzLCB3aGljaCBpcyBhIGx1c3Qgb2YgdGhlIG1pbmQsIHRoYXQgYnkgYSBwZXJzZXZlcmFuY2Ugb2YgZGV"
         "saWdo"
         "dCBpbiB0aGUgY29udGludWVkIGFuZCBpbmRlZmF0aWdhYmxlIGdlbmVyYXRpb24gb2Yga25vd2xlZGdlLCBleGNlZWRzIHRoZSB"
         "zaG9y"
         "dCB2ZWhlbWVuY2Ugb2YgYW55IGNhcm5hbCBwbGVhc3VyZS4=",
         "Man is distinguished, not only by his reason, but by this singular passion from other animals, "
         "which is a "
         "lust of the mind, that by a perseverance of delight in the continued and indefatigable generation "
         "of "
         "knowledge, exceeds the short vehemence of any carnal pleasure."},
        {"YW55IGNhcm5hbCBwbGVhcw==", "any carnal pleas"},
        {"YW55IGNhcm5hbCBwbGVhcw", "any carnal pleas"},
        {"YW55IGNhcm5hbCBwbGVhc3U=", "any carnal pleasu"},
        {"YW55IGNhcm5hbCBwbGVhc3U", "any carnal pleasu"},
        {"YW55IGNhcm5hbCBwbGVhc3Vy", "any carnal pleasur"},
        {"YW55IGNhcm5hbCBwbGVhc3VyZQ==", "any carnal pleasure"},
        {"YW55IGNhcm5hbCBwbGVhc3VyZQ", "any carnal pleasure"},
        {"YW55IGNhcm5hbCBwbGVhc3VyZS4=", "any carnal pleasure."},
        {"YW55IGNhcm5hbCBwbGVhc3VyZS4", "any carnal pleasure."},
        {"VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIGEgbGF6eSBkb2cu",
         "The quick brown fox jumps over a lazy dog."},
        {"VEhFIFFVSUNLIEJST1dOIEZPWCBKVU1QUyBPVkVSIEEgTEFaWSBET0cu",
         "THE QUICK BROWN FOX JUMPS OVER A LAZY DOG."},
        {"MDEyMzQ1Njc4OSAhIyQlJi8oKT0/Pz4+Pi0uLF86OycqXg==", ascii},
    };
    for (std::size_t i = 0; i < std::size(standard); ++i) {
        auto decoded = decodeBase64String(standard[i].encoded, Standard);
        if (!decoded || decoded->view() != standard[i].plain) {
            base::Log::error("[Base64Helper]: Failed validation test 0:%d", static_cast<int>(i));
            return false;
        }
    }
    // The same plain text as the last standard vector, but with '-' and '_' in place of '+' and
    // '/', so a mix-up of the tables shows here.
    auto urlSafe = decodeBase64String("MDEyMzQ1Njc4OSAhIyQlJi8oKT0_Pz4-Pi0uLF86OycqXg", UrlSafe);
    if (!urlSafe || urlSafe->view() != ascii) {
        base::Log::error("[Base64Helper]: Failed validation test 1:%d", 0);
        return false;
    }
    // Each of these has to be refused by the standard alphabet, for three '=' at the end or for a
    // '-' that belongs to the URL-safe one. A decoded result is therefore the failure. The number
    // after the colon in the log is the index in this list.
    static constexpr std::string_view invalid[] = {"YW55IGNhcm5hbCBwbGVhcw===", "YW55IGNhcm5h-CBwbGVhcw",
                                                   "YW55IGNhcm5h-CBwbGV_cw===", "YW55IGNhcm5h-CBwbGV_c"};
    for (std::size_t i = 0; i < std::size(invalid); ++i) {
        if (decodeBase64String(invalid[i], Standard)) {
            base::Log::error("[Base64Helper]: Failed validation test 2:%d", static_cast<int>(i));
            return false;
        }
    }
    return true;
}

}  // namespace murvel
