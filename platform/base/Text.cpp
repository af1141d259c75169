/*
 * Decodes, converts, compares, cuts and escapes UTF-8 text. The character functions rest on
 * decodeUTF8, which moves an offset past one character and turns ill-formed bytes into U+FFFD, so
 * loops over it end and need no error path. Case mapping goes through UTF-16 and ICU. UTF-16
 * offsets are turned into byte offsets by walking from the start, while splitting, replacing and
 * percent coding work on plain bytes.
 */
#include "base/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace base {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool inRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

// Runs an ICU string mapping (case folding, lower or upper case) over the UTF-16 form of `text`.
template <typename Fn>
std::u16string mapUtf16(std::string_view text, Fn fn) {
    const std::u16string source = utf8ToUtf16(text);
    // Mapping can lengthen a text, as when upper-casing ß gives SS, so the first try has 8 spare
    // units.
    std::u16string out(source.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = fn(out.data(), static_cast<int32_t>(out.size()), source.data(),
                                  static_cast<int32_t>(source.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU answers the length it needs; one more unit leaves room for its
            // terminator, and the second try fits.
            out.assign(static_cast<std::size_t>(length) + 1, u'\0');
            continue;
        }
        // Any other ICU failure gives back the text unmapped rather than an error.
        if (U_FAILURE(status)) return source;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return source;
}

std::u16string fold(std::string_view text) {
    return mapUtf16(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
        return u_strFoldCase(dest, cap, src, len, U_FOLD_CASE_DEFAULT, st);
    });
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Moves offset on by at least one byte, even over ill-formed input. The caller must make sure that
// offset is below text.size(), since the lead byte is read unchecked. For E2 82 AC the lead gives
// 2, the next byte (2 << 6) | 2 = 0x82, the last (0x82 << 6) | 0x2C = 0x20AC, and offset grows by
// 3.
char32_t decodeUTF8(std::string_view text, std::size_t& offset) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    // Well-formed sequences (Unicode table 3-7): the allowed range of the second byte depends on the lead.
    int count;
    // The usual range of a tail byte; some leads narrow it, for the second byte only.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (inRange(lead, 0xC2, 0xDF)) {
        count = 1, cp = lead & 0x1F;
    } else if (lead == 0xE0) {
        // A second byte below A0 would spell a value under 0x800, which has a shorter form.
        count = 2, cp = lead & 0x0F, lo = 0xA0;
    } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
        count = 2, cp = lead & 0x0F;
    } else if (lead == 0xED) {
        // Above 9F this lead would give the surrogates D800 to DFFF.
        count = 2, cp = lead & 0x0F, hi = 0x9F;
    } else if (lead == 0xF0) {
        // Below 90 the value would be under 0x10000, again an overlong form.
        count = 3, cp = lead & 0x07, lo = 0x90;
    } else if (inRange(lead, 0xF1, 0xF3)) {
        count = 3, cp = lead & 0x07;
    } else if (lead == 0xF4) {
        count = 3, cp = lead & 0x07, hi = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray tail bytes begin no character, so just this byte is skipped.
        ++offset;
        return kReplacement;
    }
    std::size_t i = offset + 1;
    for (int k = 0; k < count; ++k, ++i) {
        // The offending byte is not consumed: E2 82 41 yields one U+FFFD, and the next call reads
        // the 'A'.
        if (i >= text.size() || !inRange(byte(i), k == 0 ? lo : 0x80, k == 0 ? hi : 0xBF)) {
            offset = i;  // the maximal ill-formed subpart ends here
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    offset = i;
    return cp;
}

void appendUTF8(std::string& out, char32_t cp) {
    // UTF-8 has no form for these values, so they are replaced to keep the output well-formed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (decodeUTF8(text, i) == kReplacement) {
            // A genuine U+FFFD is three bytes EF BF BD; anything else that decodes to it is ill-formed.
            if (text.substr(start, i - start) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

// Valid text is copied unchanged. Otherwise an ill-formed part becomes the three bytes EF BF BD,
// so the result can be longer: a lone FF grows from 1 byte to 3.
std::string repairUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) appendUTF8(out, decodeUTF8(text, i));
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = decodeUTF8(text, i);
        if (cp >= 0x10000) {
            // For 0x1F600 the remainder is 0xF600, whose upper bits 0x3D give D83D and low ten
            // bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUTF8(out, u);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0, i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i, ++units;
            continue;
        }
        units += decodeUTF8(text, i) >= 0x10000 ? 2 : 1;
    }
    return units;
}

// An offset past the end answers text.size(), and one inside a surrogate pair is rounded down to
// its start. In 'a', U+1F600, 'b', the offsets 1 and 2 both answer byte 1, and 3 answers byte 5.
std::size_t utf8OffsetFromUtf16(std::string_view text, std::size_t utf16Offset) {
    std::size_t units = 0, i = 0;
    while (i < text.size() && units < utf16Offset) {
        std::size_t next = i;
        const std::size_t width = decodeUTF8(text, next) >= 0x10000 ? 2 : 1;
        if (units + width > utf16Offset) break;  // the offset falls inside a surrogate pair
        units += width;
        i = next;
    }
    return i;
}

// An offset inside a well-formed character cuts it, and the part before the cut counts as one
// unit.
std::size_t utf16OffsetFromUtf8(std::string_view text, std::size_t utf8Offset) {
    return utf16Length(text.substr(0, std::min(utf8Offset, text.size())));
}

// Both ends round down at a surrogate pair: one cut by the end is left out, one cut by the start
// is kept whole if the range reaches past it.
std::string utf16Substring(std::string_view text, std::size_t from, std::size_t length) {
    const std::size_t begin = utf8OffsetFromUtf16(text, from);
    // Tested by subtraction because from + length could overflow; such a length means the rest of
    // the text.
    const std::size_t end =
        length >= std::string_view::npos - from ? text.size() : utf8OffsetFromUtf16(text, from + length);
    if (end <= begin) return std::string();
    return repairUTF8(text.substr(begin, end - begin));
}

std::string toLower(std::string_view text) {
    return utf16ToUtf8(
        mapUtf16(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
            return u_strToLower(dest, cap, src, len, "", st);
        }));
}

std::string toUpper(std::string_view text) {
    return utf16ToUtf8(
        mapUtf16(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
            return u_strToUpper(dest, cap, src, len, "", st);
        }));
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
    // Comparing plain UTF-16 units would put U+10000 (D800 DC00) before U+FF01; code point order
    // puts it after.
    const std::u16string fa = fold(a), fb = fold(b);
    // Code point order of the folded texts.
    const int r = u_strCompare(fa.data(), static_cast<int32_t>(fa.size()), fb.data(),
                               static_cast<int32_t>(fb.size()), true);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool equalsCaseInsensitive(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) return true;
    return fold(a) == fold(b);
}

// Both texts are folded whole, so a prefix may end inside an expanded letter: "s" is a prefix of
// "ß", which folds to "ss".
bool hasPrefixCaseInsensitive(std::string_view text, std::string_view prefix) {
    return fold(text).starts_with(fold(prefix));
}

// White space is Unicode's, so a no-break space (U+00A0) is cut as well.
std::string trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!u_isUWhiteSpace(static_cast<UChar32>(decodeUTF8(text, next)))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t next = start;
        const char32_t cp = decodeUTF8(text, next);
        // When next is not end, the last bytes are not one whole character; they are kept and
        // trimming stops.
        if (next != end || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

// Matches byte by byte, so characters should be ASCII; the bytes of a longer character would each
// match alone.
std::string trimCharacters(std::string_view text, std::string_view characters) {
    const std::size_t begin = text.find_first_not_of(characters);
    if (begin == text.npos) return std::string();
    const std::size_t end = text.find_last_not_of(characters);
    return std::string(text.substr(begin, end - begin + 1));
}

// Answers one piece more than the separators found, empty ones included: "a,,b" gives "a", "" and
// "b". An empty separator would match without end, so the text comes back whole.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == text.npos) break;
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view glue) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += glue;
        out += pieces[i];
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(from, start);
        if (at == text.npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search goes on in the source after the match, so inserted text is not searched again
        // and replacing "a" by "aa" ends.
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string percentEncode(std::string_view text, const AsciiSet& allowed) {
    // One pass into a buffer large enough for the worst case, then cut to size: request paths escape about a
    // third of their bytes, and this is on the path of every filtered request.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.resize(text.size() * 3);
    char* o = out.data();
    for (unsigned char c : text) {
        if (allowed.contains(c)) {
            *o++ = static_cast<char>(c);
        } else {
            o[0] = '%';
            o[1] = kHex[c >> 4];
            o[2] = kHex[c & 15];
            o += 3;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string percentEscapePathComponent(std::string_view text) {
    // Dots are allowed below, but a component that is just "." or ".." would be read as a step in
    // the path, so its dots are escaped here.
    if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
    static constexpr AsciiSet allowed = AsciiSet::alphanumerics().plus("!$()*-.@_");
    return percentEncode(text, allowed);
}

// Fails on a '%' without two hex digits after it. A '+' stays as it is, and the result may hold
// NUL or ill-formed UTF-8.
std::optional<std::string> percentDecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    auto bytes = percentDecodeBytes(text);
    // Validity is tested after decoding because one character may be spread over several escapes,
    // as in %C3%A9.
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace base
