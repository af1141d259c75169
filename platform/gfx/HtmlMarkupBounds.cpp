// The markup of a document cut to the renderer's bounds (bytes, elements, words, nesting, style), read tag by
// tag as the HTML parser would (comments, raw-text elements, elements that never nest).
#include "gfx/HtmlRenderer.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>

#include "gfx/HtmlRendererShared.h"

namespace gfx {

using html::hasPrefixIgnoringCase;

namespace {

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':';
}

// Elements that never hold others, and those whose end the parser implies when a sibling starts: neither
// deepens the nesting.
bool neverNests(std::string_view name) {
    static const std::unordered_set<std::string_view> names = {
        "area",     "base",  "br",    "col",   "embed",    "hr", "img", "input", "link", "meta", "param",
        "source",   "track", "wbr",   "p",     "li",       "dt", "dd",  "tr",    "td",   "th",   "option",
        "optgroup", "thead", "tbody", "tfoot", "colgroup", "rp", "rt",  "html",  "head", "body"};
    return names.count(name) > 0;
}

// The position after the next case-insensitive "</name" in `text` from `from`, or npos.
std::size_t findEndTag(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (at + 2 + name.size() > text.size()) return std::string_view::npos;
        if (hasPrefixIgnoringCase(text.substr(at + 2), name) &&
            (at + 2 + name.size() == text.size() || !isNameCharacter(text[at + 2 + name.size()])))
            return at;
    }
    return std::string_view::npos;
}

// The end of a tag that starts at `from` (after its '>'), quotes respected; npos when it does not end.
std::size_t tagEnd(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string HtmlRenderer::boundedMarkup(std::string_view html, bool& bounded) {
    bounded = false;
    std::string out;
    out.reserve(std::min(html.size(), kMaxDocumentBytes) + 16);
    std::size_t elements = 0, words = 0, styleBytes = 0;
    int depth = 0;
    bool inWord = false;
    std::size_t i = 0;
    auto cut = [&]() -> std::string {
        bounded = true;
        // Not inside a character: drop a sequence the cut left unfinished.
        std::size_t keep = out.size();
        while (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0x80) --keep;
        if (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0xC0) out.resize(keep - 1);
        out += "<p>\u2026</p>";
        return std::move(out);
    };
    // Markup from `from` to `to` goes out whole, or the document ends before it.
    auto fits = [&](std::size_t from, std::size_t to) {
        return out.size() + (to - from) <= kMaxDocumentBytes;
    };
    while (i < html.size()) {
        if (out.size() >= kMaxDocumentBytes) return cut();
        char c = html[i];
        if (c != '<') {
            // Text: litehtml makes an element of every word, so words are counted like elements.
            bool space = std::isspace(static_cast<unsigned char>(c));
            if (!space && !inWord && ++words > kMaxWords) return cut();
            inWord = !space;
            out += c;
            ++i;
            continue;
        }
        inWord = false;
        std::string_view rest = html.substr(i);
        if (rest.starts_with("<!--")) {
            std::size_t close = html.find("-->", i + 4);
            std::size_t next = close == std::string_view::npos ? html.size() : close + 3;
            if (!fits(i, next)) return cut();
            out.append(html.substr(i, next - i));
            i = next;
            continue;
        }
        bool closing = rest.starts_with("</");
        std::size_t nameStart = i + (closing ? 2 : 1), nameEnd = nameStart;
        while (nameEnd < html.size() && isNameCharacter(html[nameEnd])) ++nameEnd;
        if (nameEnd == nameStart && !rest.starts_with("<!") && !rest.starts_with("<?")) {
            out += c;  // a "<" that starts no tag is text
            ++i;
            continue;
        }
        std::size_t next = tagEnd(html, nameEnd);
        if (next == std::string_view::npos) next = html.size();
        std::string name(html.substr(nameStart, nameEnd - nameStart));
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!fits(i, next)) return cut();
        if (closing) {
            if (!neverNests(name) && depth > 0) --depth;
            out.append(html.substr(i, next - i));
            i = next;
            continue;
        }
        if (name.empty()) {  // "<!DOCTYPE ...>", "<?xml ...?>"
            out.append(html.substr(i, next - i));
            i = next;
            continue;
        }
        if (++elements > kMaxElements) return cut();
        bool selfClosing = next >= 2 && html[next - 2] == '/';
        if (name == "style" || name == "script" || name == "textarea" || name == "title" || name == "xmp") {
            // Raw text up to the element's end tag.
            std::size_t close = findEndTag(html, next, name);
            std::size_t contentEnd = close == std::string_view::npos ? html.size() : close;
            std::size_t after = close == std::string_view::npos ? html.size() : tagEnd(html, close + 2);
            if (after == std::string_view::npos) after = html.size();
            if (name == "style") {
                styleBytes += contentEnd - next;
                if (styleBytes > kMaxStyleBytes) {  // left out, with every style element after it
                    bounded = true;
                    i = after;
                    continue;
                }
            }
            if (!fits(i, after)) return cut();
            out.append(html.substr(i, after - i));
            i = after;
            continue;
        }
        if (!selfClosing && !neverNests(name) && ++depth > kMaxNesting) return cut();
        out.append(html.substr(i, next - i));
        i = next;
    }
    return out;
}

}  // namespace gfx
