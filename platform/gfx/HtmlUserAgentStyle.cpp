// The user-agent style sheet every document starts from, and for each document the part of it that can
// apply there (the rules whose subject names a tag the document holds).
#include "gfx/HtmlRenderer.h"

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "gfx/HtmlRendererShared.h"

namespace gfx {

namespace {

// Closest to what a browser does before any page style: block boxes, headings, lists, tables, links,
// preformatted text; elements that are never shown are not laid out at all.
const char* const kUserAgentStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, article, aside, nav, main, figure,
figcaption, details, summary, legend { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, object, embed, applet, frame, frameset,
audio, video, canvas, svg, input, button, select, textarea, param, source, track, area, map { display: none; }
html { background-color: white; }
body { margin: 8px; color: black; font-family: sans-serif; font-size: 16px; line-height: normal; }
li { display: list-item; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1em 0; }
blockquote { margin-left: 40px; margin-right: 40px; }
ol, ul, dir, menu, dd { margin-left: 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0; }
ul ul { list-style-type: circle; }
b, strong, th { font-weight: bold; }
i, cite, em, var, address, dfn { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre-wrap; margin: 1em 0; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
a[href] { color: #0645ad; text-decoration: underline; }
center { text-align: center; }
hr { border: 1px inset #808080; margin: .5em auto; height: 0; }
br { display: block; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
td > p:first-child, th > p:first-child { margin-top: 0; }
table[border="1"], table[border="2"], table[border="3"] { border: 1px outset #808080; }
table[border="1"] td, table[border="1"] th, table[border="2"] td, table[border="2"] th, table[border="3"] td,
table[border="3"] th { border: 1px inset #808080; }
)css";

// The user-agent sheet cut into single selectors. litehtml tests every selector of a sheet against every
// element, so each document gets only the rules whose subject names a tag it contains (or no tag at all);
// the others could not match anything in it.
struct UserAgentRules {
    struct Selector {
        std::string text;
        std::string tag;  // of the subject; empty for any element
        // Index into declarations; selectors written in one comma list share the same value.
        std::size_t rule;
    };
    std::vector<std::string> declarations;
    // Kept in sheet order, because a selector's position here is also its position in the string
    // that userAgentSelection returns and userAgentStyleSheetFor reads.
    std::vector<Selector> selectors;
};

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// Cuts the sheet on the first call and returns the same object afterwards, so positions in it hold
// for the whole process. The cutting looks for nothing but braces and commas, so the sheet must
// stay free of CSS comments, nested blocks such as @media, and commas inside attribute values.
const UserAgentRules& userAgentRules() {
    static const UserAgentRules rules = [] {
        UserAgentRules out;
        std::string_view sheet = kUserAgentStyleSheet;
        for (std::size_t open; (open = sheet.find('{')) != std::string_view::npos;) {
            std::size_t close = sheet.find('}', open);
            if (close == std::string_view::npos) break;
            std::size_t rule = out.declarations.size();
            // The block keeps both braces, so a selector list written in front of it makes a
            // complete rule again.
            out.declarations.emplace_back(sheet.substr(open, close - open + 1));
            std::string_view list = sheet.substr(0, open);
            while (!list.empty()) {
                std::size_t comma = list.find(',');
                std::string selector = trimmed(list.substr(0, comma));
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                if (selector.empty()) continue;
                // What follows the last combinator is the subject. "td > p:first-child" splits
                // after the space before "p", and the name scan below stops at the colon, which
                // gives "p". Without a combinator the subject starts at 0, so "a[href]" gives "a".
                // Attribute values in the sheet must hold none of these four characters, or the
                // split would land inside them.
                std::size_t subject = selector.find_last_of(" >+~");
                subject = subject == std::string::npos ? 0 : subject + 1;
                std::size_t end = subject;
                // Digits belong to the name, so "h1" is stored whole and not as "h".
                while (end < selector.size() &&
                       (std::isalnum(static_cast<unsigned char>(selector[end])) || selector[end] == '-'))
                    ++end;
                out.selectors.push_back({selector, selector.substr(subject, end - subject), rule});
            }
            sheet.remove_prefix(close + 1);
        }
        return out;
    }();
    return rules;
}

}  // namespace

namespace html {

// Scans the source for tag names without parsing it and returns one character per selector, '1' to
// keep it and '0' to leave it out. Text in a comment or script that looks like a tag counts as
// well; that can only keep rules that match nothing, while a missed tag would lose styling.
std::string userAgentSelection(std::string_view html) {
    // An HTML parser creates elements such as html, body or the tbody around bare rows with no tag
    // written for them, so the scan below could not find them.
    std::unordered_set<std::string> tags{"html", "head", "body", "tbody", "tr", "colgroup", "p", "br"};
    std::string name;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        std::size_t i = at + 1;
        // End tags count too, since a stray closing p tag still makes an empty paragraph.
        if (i < html.size() && html[i] == '/') ++i;
        // A tag name starts with a letter, so comments, doctypes and a bare "<" in running text
        // are passed over.
        if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
        name.clear();
        for (; i < html.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(html[i]);
            if (std::isspace(c) || c == '/' || c == '>') break;
            name.push_back(static_cast<char>(std::tolower(c)));
        }
        tags.insert(name);
    }
    // Start tags the parser renames or expands.
    if (tags.count("image")) tags.insert("img");
    if (tags.count("isindex")) tags.insert({"form", "hr", "label", "input"});
    const auto& rules = userAgentRules();
    std::string selection(rules.selectors.size(), '0');
    for (std::size_t i = 0; i < rules.selectors.size(); ++i) {
        const auto& tag = rules.selectors[i].tag;
        // Only the subject is looked up. In a page with "ul" but no "ol", the selector "ol ul" is
        // kept too and matches nothing.
        if (tag.empty() || tags.count(tag)) selection[i] = '1';
    }
    return selection;
}

// Puts the chosen selectors back in front of their declarations. The selection has to come from
// userAgentSelection, because it is indexed by selector position with no length check. If "b" is
// the one chosen selector of "b, strong, th", the rule comes out as "b { font-weight: bold; }".
std::string userAgentStyleSheetFor(const std::string& selection) {
    const auto& rules = userAgentRules();
    std::string css;
    // Rules are written in sheet order because the later of two equally specific rules wins:
    // blockquote gets its 40px side margins only if that rule still follows the "margin: 1em 0"
    // one.
    for (std::size_t rule = 0; rule < rules.declarations.size(); ++rule) {
        std::string selectors;
        for (std::size_t i = 0; i < rules.selectors.size(); ++i) {
            if (rules.selectors[i].rule != rule || selection[i] != '1') continue;
            if (!selectors.empty()) selectors += ", ";
            selectors += rules.selectors[i].text;
        }
        if (!selectors.empty()) css += selectors + " " + rules.declarations[rule] + "\n";
    }
    return css;
}

}  // namespace html

const char* HtmlRenderer::userAgentStyleSheet() {
    return kUserAgentStyleSheet;
}

}  // namespace gfx
