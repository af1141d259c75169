// What the card makes of a record's texts, without a view: the summary of an HTML body, what an expanded card
// shows of the raw record, the mail's header block taken out of a page, and a contact's styled text.
#include "ViewControllers/older/DentView.h"

#include <cstring>

#include "base/Text.h"
#include "net/URL.h"
#include "ui/DataURLAttachment.h"

namespace murvel {

namespace {

// Lists, dictionaries and other values give an empty text, so callers test for a list themselves
// where one may stand.
std::string cardValueText(const base::Value& value) {
    if (auto* text = value.getString()) return std::string(*text);
    if (value.isNumber()) return value.stringValue();
    return {};
}

}  // namespace

// Reads the summary once, character by character, collecting tags apart from words. "<p>Hello
// <b>you</b></p><p>Bye</p>" becomes "Hello you" and "Bye" on two lines. Only the start of the
// content type is compared, so one followed by a charset counts as HTML too.
std::string DentView::summaryText(const Dent& dent) {
    auto summary = dent.summary().value_or("");
    auto type = base::toLower(dent.contentType().value_or(""));
    if (type.rfind("text/html", 0) != 0) return summary;
    // An HTML body summarises as its words: tags go, block ends become line breaks, blank runs one blank.
    std::string out;
    bool inTag = false, space = false;
    std::string tag;
    for (char c : summary) {
        // Everything up to the closing bracket belongs to the tag, so a tag cut off at the end of
        // the summary is dropped rather than shown.
        if (inTag) {
            if (c == '>') {
                inTag = false;
                auto name = base::toLower(tag);
                // Compared by their beginnings: "br" also takes "br/" and a br with attributes,
                // and "/h" takes the end of every heading level.
                if (name.rfind("br", 0) == 0 || name.rfind("/p", 0) == 0 || name.rfind("/div", 0) == 0 ||
                    name.rfind("/h", 0) == 0 || name.rfind("/li", 0) == 0 || name.rfind("/tr", 0) == 0) {
                    while (!out.empty() && out.back() == ' ') out.pop_back();
                    // No break at the very start or after another break, so nested block ends such
                    // as "</p></div>" leave no empty line.
                    if (!out.empty() && out.back() != '\n') out += '\n';
                    space = false;
                }
            } else {
                tag += c;
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A blank is only noted here and written before the next word. Runs thus shrink to
            // one, and blanks at the start or after a line break vanish.
            space = !out.empty() && out.back() != '\n';
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    // Entities are replaced after the tags are gone, so that an escaped "&lt;b&gt;" stays in the
    // text as "<b>" instead of being taken for markup.
    for (auto [entity, text] : {std::pair<const char*, const char*>{"&amp;", "&"},
                                {"&lt;", "<"},
                                {"&gt;", ">"},
                                {"&quot;", "\""},
                                {"&#39;", "'"},
                                {"&nbsp;", " "}}) {
        // The search resumes one past the replaced place, so the new "&" is not read again in the
        // same pass: "&amp;amp;" gives "&amp;".
        for (auto at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
            out.replace(at, std::strlen(entity), text);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The content type alone decides, and a record without text data counts as an empty text.
DentView::ExpandedBody DentView::expandedBody(const Dent& record) {
    auto data = record.textData().value_or(base::Data());
    std::string text(reinterpret_cast<const char*>(data.bytes()), data.size());
    auto type = base::toLower(record.contentType().value_or(""));
    if (type.rfind("text/plain", 0) == 0) return {true, base::repairUTF8(text), type};
    // A message or a call in its structured form reads as its text, not as the form.
    if (type == "application/x.sms" || type == "application/x.call-log")
        return {true, record.summary().value_or(""), type};
    // A record without a content type is shown as HTML; one that has a type keeps its own
    // spelling, not the lower-case copy.
    return {false, std::move(text), record.contentType().value_or("text/html")};
}

// Only the first block is taken, and the text on both sides of it is joined: "a", a block holding
// "H", then "b" give "ab" and "H". A block with nothing inside gives an empty header, which is not
// the same as none.
std::pair<std::string, std::optional<std::string>> DentView::extractHeaderBlock(const std::string& body) {
    auto start = body.find(HeaderStart);
    if (start == std::string::npos) return {body, std::nullopt};
    auto innerStart = start + std::string_view(HeaderStart).size();
    auto end = body.find(HeaderEnd, innerStart);
    if (end == std::string::npos) return {body, std::nullopt};
    std::string header = body.substr(innerStart, end - innerStart);
    std::string page = body.substr(0, start) + body.substr(end + std::string_view(HeaderEnd).size());
    return {page, header};
}

// Walks the card in its own order and appends one styled run after another. An input that is not a
// list gives an empty text, and properties not named below are left out.
gfx::AttributedString DentView::formatJCard(const base::Value& jCard) {
    gfx::AttributedString out;
    gfx::TextAttributes regular, bold, semibold;
    regular.font = Theme::font(Theme::Regular, 14);
    bold.font = Theme::font(Theme::Bold, 14);
    semibold.font = Theme::contactFieldType();
    const base::Array* top = jCard.getArray();
    if (!top) return out;
    for (const auto& group : *top) {
        const base::Array* properties = group.getArray();
        // The card's leading "vcard" word is a string, not a list, and is passed over here.
        if (!properties) continue;
        for (const auto& entry : *properties) {
            const base::Array* property = entry.getArray();
            // A jCard property is a list of name, parameters, value type and value. Shorter
            // entries are skipped, as all four places are read below; values after the fourth are
            // not shown.
            if (!property || property->size() < 4) continue;
            std::string name = cardValueText((*property)[0]);
            const base::Dictionary* parameters = (*property)[1].getDictionary();
            std::string type = cardValueText((*property)[2]);
            const base::Value& value = (*property)[3];
            if (name == "fn") {
                out.append(cardValueText(value) + "\n", bold);
            } else if (name == "org" || name == "title") {
                out.append(cardValueText(value) + "\n", regular);
            } else if (name == "photo" && type == "uri") {
                auto url = net::URL::parse(cardValueText(value));
                // A photo appears only if its address parses and yields an attachment; otherwise
                // it leaves no trace in the text.
                if (auto attachment = url ? DataURLAttachment::textAttachmentFromData(*url) : nullptr) {
                    gfx::TextAttributes picture;
                    picture.attachment = attachment;
                    out.append("\xEF\xBF\xBC", picture);
                }
            } else if (name == "tel" || name == "adr" || name == "email") {
                if (parameters) {
                    if (const base::Value* kind = parameters->find("type")) {
                        // The type may be one word or a list, for which this text starts empty:
                        // "work" and "voice" give "work, voice: ".
                        std::string text = cardValueText(*kind);
                        if (const base::Array* kinds = kind->getArray()) {
                            for (const auto& k : *kinds)
                                text += (text.empty() ? "" : ", ") + cardValueText(k);
                        }
                        out.append(text + ": ", semibold);
                    }
                }
                const base::Value* label = parameters ? parameters->find("label") : nullptr;
                // A label that is not empty replaces the value itself, so an address with one is
                // shown as written there and not put together from its parts.
                if (label && !cardValueText(*label).empty()) {
                    out.append(cardValueText(*label) + "\n", regular);
                } else if (const base::Array* parts = value.getArray()) {
                    std::string joined;
                    for (std::size_t i = 0; i < parts->size(); ++i)
                        joined += (i ? "\n" : "") + cardValueText((*parts)[i]);
                    out.append(joined + "\n", regular);
                } else {
                    std::string text = cardValueText(value);
                    // Phone values may be URIs: "tel:+1-555-0100" is shown as "+1-555-0100".
                    if (name == "tel" && text.rfind("tel:", 0) == 0) text = text.substr(4);
                    out.append(text + "\n", regular);
                }
            }
        }
    }
    return out;
}

}  // namespace murvel
