// Regular expressions (ICU syntax, the platform's dialect) over UTF-8 text.
//
// A Regex is compiled once and may be used from any thread. Compilation never throws: an invalid pattern
// gives a Regex whose isValid() is false, whose error() says why, and which matches nothing.
//
// Matching works on the UTF-16 form of the text, so ranges come in two measures: byte ranges into the UTF-8
// text (for slicing std::strings) and UTF-16 ranges (the platform's character offsets). Text that is not
// valid UTF-8 is matched as if each ill-formed sequence were U+FFFD; the byte ranges then refer to that
// repaired text, which Match::text holds (for valid input it equals the input).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Regex {
public:
    enum Options : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        AllowCommentsAndWhitespace = 1u << 1,
        IgnoreMetacharacters = 1u << 2,  // the pattern is a literal text
        DotMatchesLineSeparators = 1u << 3,
        AnchorsMatchLines = 1u << 4,  // "^" and "$" at every line
        UseUnixLineSeparators = 1u << 5,
        UseUnicodeWordBoundaries = 1u << 6,
    };

    struct Range {
        static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);
        std::size_t location = NotFound;  // NotFound for a group that took no part in the match
        std::size_t length = 0;
        bool found() const { return location != NotFound; }
        bool operator==(const Range&) const = default;
    };

    struct Match {
        std::shared_ptr<const std::string> text;  // the (repaired) text the ranges refer to
        std::vector<Range> byteRanges;            // index 0: the whole match; then each capture group
        std::vector<Range> utf16Ranges;           // the same in UTF-16 units
        std::size_t count() const { return byteRanges.size(); }
        // The text of group `index`; empty for a group that took no part or does not exist.
        std::string group(std::size_t index = 0) const;
        Range range(std::size_t index = 0) const {
            return index < byteRanges.size() ? byteRanges[index] : Range{};
        }
    };

    Regex(std::string_view pattern, unsigned options = None);
    bool isValid() const { return pattern_ != nullptr; }
    const std::string& error() const { return error_; }  // empty when valid
    const std::string& pattern() const { return source_; }
    std::size_t numberOfCaptureGroups() const;

    std::optional<Match> firstMatch(std::string_view text) const;
    std::vector<Match> matches(std::string_view text) const;
    std::size_t numberOfMatches(std::string_view text) const;
    bool search(std::string_view text) const { return firstMatch(text).has_value(); }
    bool matchesEntirely(std::string_view text) const;
    // Calls `visit` for every non-overlapping match, left to right, until it answers false.
    void enumerateMatches(std::string_view text, const std::function<bool(const Match&)>& visit) const;

    // Replaces every match with `templ`, in which "$0".."$n" stand for groups (as many digits as name an
    // existing group; a group that does not exist or took no part gives nothing) and "\" takes the next
    // character literally.
    std::string replace(std::string_view text, std::string_view templ) const;
    // Replaces every match with what `replacement` answers for it.
    std::string replace(std::string_view text,
                        const std::function<std::string(const Match&)>& replacement) const;

    // A pattern that matches `text` literally, and a template that inserts `text` literally.
    static std::string escapedPattern(std::string_view text);
    static std::string escapedTemplate(std::string_view text);

    struct Pattern;

private:
    std::string source_;
    std::string error_;
    std::shared_ptr<const Pattern> pattern_;
};

}  // namespace base
