// Text helpers over UTF-8 std::strings.
//
// The platform this code was written for measures text in UTF-16 code units: lengths, offsets and ranges
// that are compared with limits ("longer than 2 characters", "pieces of 70 characters") are counted with
// utf16Length() and cut with utf16Substring(), never with std::string::size().
//
// Invalid UTF-8 never crashes anything here: every maximal ill-formed subsequence reads as one U+FFFD
// (REPLACEMENT CHARACTER), one UTF-16 unit, as the Unicode standard recommends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// --- Encodings ---
bool isValidUTF8(std::string_view text);
// The text with every ill-formed sequence replaced by U+FFFD.
std::string repairUTF8(std::string_view text);
std::u16string utf8ToUtf16(std::string_view text);
// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF give U+FFFD).
void appendUTF8(std::string& out, char32_t codePoint);
// Decodes the code point at `offset` (U+FFFD for an ill-formed sequence) and moves `offset` past it.
char32_t decodeUTF8(std::string_view text, std::size_t& offset);

// --- UTF-16 measures ---
std::size_t utf16Length(std::string_view text);
// The part of `text` from UTF-16 offset `from`, `length` units long, clamped to the text. A boundary that
// falls between the two halves of a surrogate pair moves back to the start of that character, so the result
// is always valid UTF-8 and consecutive slices [0,n), [n,2n), ... still cover the text exactly once; a slice
// that ends inside a pair leaves that character to the slice that starts inside it.
std::string utf16Substring(std::string_view text, std::size_t from,
                           std::size_t length = std::string_view::npos);
// Byte offset in `text` of UTF-16 offset `utf16Offset` (clamped to the text; inside a pair: that
// character's start) and the reverse.
std::size_t utf8OffsetFromUtf16(std::string_view text, std::size_t utf16Offset);
std::size_t utf16OffsetFromUtf8(std::string_view text, std::size_t utf8Offset);

// --- Case (Unicode, locale-independent) ---
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// Compares by Unicode case folding: <0, 0 or >0.
int compareCaseInsensitive(std::string_view a, std::string_view b);
bool equalsCaseInsensitive(std::string_view a, std::string_view b);
bool hasPrefixCaseInsensitive(std::string_view text, std::string_view prefix);

// --- Trimming ---
// Removes leading and trailing white space and line breaks (the Unicode White_Space property).
std::string trim(std::string_view text);
// Removes leading and trailing bytes found in `characters` (ASCII, e.g. " \t").
std::string trimCharacters(std::string_view text, std::string_view characters);

// --- Searching, splitting, joining ---
inline bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
inline bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != text.npos;
}
// Pieces between occurrences of `separator`, empty pieces kept ("a,,b" -> "a", "", "b"; "" -> one empty
// piece). An empty separator gives the whole text as one piece.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view glue);
// Replaces every non-overlapping occurrence, left to right. An empty `from` changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The value of a hex digit in either case, or -1.
int hexDigitValue(char c);

// --- Percent escapes ---
// A set of ASCII characters that percent-encoding leaves as they are.
class AsciiSet {
public:
    constexpr AsciiSet() = default;
    constexpr explicit AsciiSet(std::string_view characters) { add(characters); }
    constexpr AsciiSet& add(std::string_view characters) {
        for (unsigned char c : characters)
            if (c < 128) bits_[c / 64] |= std::uint64_t(1) << (c % 64);
        return *this;
    }
    constexpr AsciiSet plus(std::string_view characters) const {
        AsciiSet s = *this;
        s.add(characters);
        return s;
    }
    constexpr bool contains(unsigned char c) const { return c < 128 && (bits_[c / 64] >> (c % 64)) & 1; }

    static constexpr AsciiSet alphanumerics() {
        return AsciiSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    }
    // RFC 3986 unreserved: letters, digits and "-._~".
    static constexpr AsciiSet unreserved() { return alphanumerics().plus("-._~"); }
    // What may stand in a URL path, query or fragment unescaped.
    static constexpr AsciiSet urlPathAllowed() { return unreserved().plus("!$&'()*+,;=:@/"); }
    static constexpr AsciiSet urlQueryAllowed() { return unreserved().plus("!$&'()*+,;=:@/?"); }
    static constexpr AsciiSet urlFragmentAllowed() { return urlQueryAllowed(); }

private:
    std::uint64_t bits_[2] = {0, 0};
};

// Every byte not in `allowed` becomes "%XX" (upper-case hex); UTF-8 sequences are escaped byte by byte.
std::string percentEncode(std::string_view text, const AsciiSet& allowed);
// `text` as exactly one URL path component: ASCII letters, digits and ! $ ( ) * - . @ _ stay, every other
// byte of the UTF-8 text is written %XX (upper-case hex). A component that is exactly "." or ".." has its
// dots escaped too, so that it can never act as a dot segment.
std::string percentEscapePathComponent(std::string_view text);
// Undoes "%XX" escapes (either case). Nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecodeBytes(std::string_view text);
// The same, and nothing unless the result is valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace base
