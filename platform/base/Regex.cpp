/*
 * Compiles a pattern with ICU and runs it over a UTF-16 copy of the text, translating the indices
 * ICU reports back to byte offsets. Subject builds that copy and its offset table, and matchOf
 * reads a matcher's current state into a Match. enumerateMatches holds the search loop that
 * firstMatch, matches, numberOfMatches and replace build on, while matchesEntirely runs a matcher
 * of its own. The compiled pattern is not changed after construction and each call creates its own
 * matcher, so concurrent calls share no search state.
 */
#include "base/Regex.h"

#include <unicode/regex.h>

#include "base/Format.h"
#include "base/IcuBridge.h"
#include "base/Text.h"

namespace base {

struct Regex::Pattern {
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

// The text as ICU reads it, with the byte offset of every UTF-16 index (one more entry for the end).
struct Subject {
    std::shared_ptr<const std::string> utf8;
    icu::UnicodeString utf16;
    std::vector<std::size_t> byteOffset;

    explicit Subject(std::string_view text) {
        // Repairing comes first so that the conversion and the decoding loop below read the same
        // characters; otherwise the offsets would drift away from the UTF-16 units.
        auto repaired = std::make_shared<std::string>(repairUTF8(text));
        const std::u16string units = utf8ToUtf16(*repaired);
        utf16 = icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
        // For "aé😀b" the table becomes 0, 1, 3, 3, 7, 8: five units, with the emoji taking two,
        // and then the end.
        byteOffset.reserve(units.size() + 1);
        std::size_t i = 0;
        while (i < repaired->size()) {
            const std::size_t start = i;
            // decodeUTF8 moves i past the character, which is why its start is saved beforehand.
            const char32_t cp = decodeUTF8(*repaired, i);
            byteOffset.push_back(start);
            if (cp >= 0x10000)
                byteOffset.push_back(start);  // the low surrogate points into the same character
        }
        // A match that reaches the end of the text has an end index equal to the number of units,
        // so that index needs an entry too.
        byteOffset.push_back(repaired->size());
        utf8 = std::move(repaired);
    }
};

Regex::Match matchOf(const Subject& subject, icu::RegexMatcher& matcher) {
    Regex::Match m;
    m.text = subject.utf8;
    const int32_t groups = matcher.groupCount();
    // groupCount leaves out group 0, the whole match, hence the inclusive bound.
    for (int32_t g = 0; g <= groups; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        // ICU gives start -1 for a group that took no part. An empty Range is still pushed, so
        // that index n keeps meaning group n.
        if (U_FAILURE(status) || start < 0) {
            m.byteRanges.push_back({});
            m.utf16Ranges.push_back({});
            continue;
        }
        // Matching the emoji in "aé😀b" gives start 2 and end 4, so the byte range is location 3,
        // length 4, and the UTF-16 range is location 2, length 2.
        const std::size_t b0 = subject.byteOffset[static_cast<std::size_t>(start)];
        const std::size_t b1 = subject.byteOffset[static_cast<std::size_t>(end)];
        m.byteRanges.push_back({b0, b1 - b0});
        m.utf16Ranges.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
    }
    return m;
}

uint32_t icuFlags(unsigned options) {
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::AllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & Regex::IgnoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & Regex::DotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & Regex::AnchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & Regex::UseUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & Regex::UseUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

// Copies the template, resolving "\" and "$" with a digit in one pass; inserted group text is not
// scanned again. A "\" or "$" at the very end, or a "$" before something other than a digit, is
// copied as it stands.
std::string expandTemplate(std::string_view templ, const Regex::Match& match) {
    std::string out;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c == '\\' && i + 1 < templ.size()) {
            out += templ[++i];
        } else if (c == '$' && i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
            // As many digits as still name an existing group.
            std::size_t group = static_cast<std::size_t>(templ[++i] - '0');
            // The first digit is taken unchecked, and further ones only while the number names a
            // group. With one capture group, count() is 2, so "$12" stops at group 1 and the "2"
            // is then copied as text.
            while (i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
                const std::size_t longer = group * 10 + static_cast<std::size_t>(templ[i + 1] - '0');
                if (longer >= match.count()) break;
                group = longer;
                ++i;
            }
            out += match.group(group);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string Regex::Match::group(std::size_t index) const {
    const Range r = range(index);
    // range() answers a Range that is not found for an index past the end, so this test covers
    // missing groups as well as unused ones.
    if (!r.found() || !text) return std::string();
    return text->substr(r.location, r.length);
}

Regex::Regex(std::string_view pattern, unsigned options) : source_(pattern) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu_bridge::unicode(pattern), icuFlags(options), parseError, status));
    // On failure pattern_ stays null, which is what isValid() reports and what the other methods
    // test before they touch ICU.
    if (U_FAILURE(status) || !compiled) {
        error_ = format("%s at offset %d", u_errorName(status), parseError.offset);
        return;
    }
    auto p = std::make_shared<Pattern>();
    p->compiled = std::move(compiled);
    pattern_ = std::move(p);
}

std::size_t Regex::numberOfCaptureGroups() const {
    if (!pattern_) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU offers the group count on a matcher, so one is made without any input just to ask.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->compiled->matcher(status));
    return U_SUCCESS(status) && matcher ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

void Regex::enumerateMatches(std::string_view text, const std::function<bool(const Match&)>& visit) const {
    if (!pattern_) return;
    // The ICU matcher refers to the string it is given instead of copying it, so the Subject must
    // outlive the matcher.
    const Subject subject(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->compiled->matcher(subject.utf16, status));
    if (U_FAILURE(status) || !matcher) return;
    // Each find goes on from where the last match ended. An ICU error ends the loop just as
    // running out of matches does, after the earlier matches have been visited.
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!visit(matchOf(subject, *matcher))) return;
    }
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    std::optional<Match> first;
    enumerateMatches(text, [&](const Match& m) {
        // The copy remains usable after the Subject is gone, because a Match shares ownership of
        // its text.
        first = m;
        return false;
    });
    return first;
}

std::vector<Regex::Match> Regex::matches(std::string_view text) const {
    std::vector<Match> all;
    enumerateMatches(text, [&](const Match& m) {
        all.push_back(m);
        return true;
    });
    return all;
}

std::size_t Regex::numberOfMatches(std::string_view text) const {
    std::size_t n = 0;
    enumerateMatches(text, [&](const Match&) {
        ++n;
        return true;
    });
    return n;
}

bool Regex::matchesEntirely(std::string_view text) const {
    if (!pattern_) return false;
    const Subject subject(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->compiled->matcher(subject.utf16, status));
    if (U_FAILURE(status) || !matcher) return false;
    // This asks ICU to fit the entire input, which differs from checking the first match's range:
    // "a|ab" fits "ab" here, although a search would stop at "a".
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

std::string Regex::replace(std::string_view text, std::string_view templ) const {
    return replace(text, [templ](const Match& m) { return expandTemplate(templ, m); });
}

std::string Regex::replace(std::string_view text,
                           const std::function<std::string(const Match&)>& replacement) const {
    std::string out;
    // The end of the last replaced match, as a byte offset into the repaired text. Replacing "\d+"
    // by "#" in "a12b3" appends "a#", sets this to 3, appends "b#", sets it to 5, and leaves an
    // empty tail.
    std::size_t copied = 0;
    std::shared_ptr<const std::string> source;
    enumerateMatches(text, [&](const Match& m) {
        source = m.text;
        out.append(*m.text, copied, m.byteRanges[0].location - copied);
        out += replacement(m);
        copied = m.byteRanges[0].location + m.byteRanges[0].length;
        return true;
    });
    // No match was visited, or the pattern is invalid. The text is still repaired, so the result
    // has the same form as when something was replaced.
    if (!source) return repairUTF8(text);
    out.append(*source, copied, std::string::npos);
    return out;
}

std::string Regex::escapedPattern(std::string_view text) {
    // Space, tab, newline and "#" are included so that the escaped text also stays literal under
    // AllowCommentsAndWhitespace.
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#&~ \t\n";
    std::string out;
    for (char c : text) {
        if (kSpecial.find(c) != kSpecial.npos) out += '\\';
        out += c;
    }
    return out;
}

std::string Regex::escapedTemplate(std::string_view text) {
    std::string out;
    for (char c : text) {
        // These are the two characters expandTemplate treats specially: "$1" becomes "\$1", which
        // expands back to "$1".
        if (c == '\\' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace base
