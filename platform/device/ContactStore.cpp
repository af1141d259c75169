/*
 * Turns a folder of vCard files into a list of contacts whose numeric record ids carry over from
 * one load to the next. The text of a file is unfolded into logical lines, each line is split into
 * a property, and the properties between BEGIN and END become one card with a key. revert() looks
 * each key up in a JSON map of ids, adds the new ones, and puts the finished list in place under
 * the lock. people() calls revert() on first use and after that returns the held list, so later
 * changes in the folder show only after another revert().
 */
#include "device/ContactStore.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "device/StoreHelpers.h"

namespace device {

namespace {

// One logical line taken apart. The value stays escaped, since a structured name must be split at
// its separators before the escapes are removed.
struct Property {
    std::string group;                               // "item1" of "item1.TEL"
    std::string name;                                // upper case
    std::multimap<std::string, std::string> params;  // upper-case names, values as written (split at commas)
    std::string value;
};

// Backslash and n or N give a line break, and any other escaped character stands for itself, so
// "a\, b" becomes "a, b". A single backslash at the very end is kept.
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The pieces of a value between the separators that no backslash escapes, each still escaped.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator) {
    // The pieces are views into the caller's text, which must outlive them.
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Steps over the escaped character as well, so "a\;b;c" gives "a\;b" and "c".
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == separator) {
            pieces.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    }
    // The last piece is added even when empty, so the result has at least one piece, also for
    // empty text.
    pieces.push_back(text.substr(from));
    return pieces;
}

// The composite name of a structured name (family;given;additional;prefixes;suffixes, each a list at commas):
// "prefixes given additional family suffixes".
std::string compositeNameOf(std::string_view structured) {
    auto components = splitUnescaped(structured, ';');
    // Pads missing components with empty ones and drops those past the fifth, so the fixed indexes
    // below are valid. "Doe;John" has two components and comes out as "John Doe".
    components.resize(5);
    std::string name;
    for (int i : {3, 1, 2, 0, 4})
        for (auto value : splitUnescaped(components[static_cast<std::size_t>(i)], ',')) {
            std::string part = base::trim(unescape(value));
            if (part.empty()) continue;
            if (!name.empty()) name += ' ';
            name += part;
        }
    return name;
}

// The logical lines of a vCard text: folded lines joined, line ends of either kind.
std::vector<std::string> unfold(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        // The carriage return has to go before lines are joined, or it would end up in the middle
        // of a folded value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Just one leading blank marks the fold and is dropped; further blanks belong to the
        // value. "NOTE:ab" followed by " cd" gives "NOTE:abcd". A blank-led line with nothing
        // before it is kept as a line of its own.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
            lines.back() += line.substr(1);
        } else if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// "item1.TEL;TYPE=home,cell:555" gives the group "item1", the name "TEL", two TYPE entries and the
// value "555". A line without an unquoted colon gives nothing, and parseCards() passes over it.
std::optional<Property> parseLine(const std::string& line) {
    // The value starts after the first colon outside a quoted parameter value.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) return std::nullopt;
    Property p;
    p.value = line.substr(colon + 1);
    auto head = base::split(line.substr(0, colon), ";");
    if (head.empty()) return std::nullopt;
    std::string name = head[0];
    if (auto dot = name.find('.'); dot != std::string::npos) {
        // Lower case here lets a number and its X-ABLABEL line find each other however each writes
        // the group.
        p.group = base::toLower(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    p.name = base::toUpper(name);
    for (std::size_t i = 1; i < head.size(); ++i) {
        // A parameter without "=" is a bare type, as in "TEL;HOME:555", and is filed under TYPE.
        auto eq = head[i].find('=');
        std::string key = eq == std::string::npos ? "TYPE" : base::toUpper(head[i].substr(0, eq));
        std::string values = eq == std::string::npos ? head[i] : head[i].substr(eq + 1);
        for (auto& v : base::split(values, ",")) {
            std::string clean = v;
            std::erase(clean, '"');
            p.params.emplace(key, clean);
        }
    }
    return p;
}

std::set<std::string> typesOf(const Property& p) {
    std::set<std::string> types;
    auto [from, to] = p.params.equal_range("TYPE");
    for (auto it = from; it != to; ++it) types.insert(base::toLower(it->second));
    return types;
}

// The address-book label of a phone number or e-mail address.
std::optional<std::string> labelFor(const Property& p, const std::map<std::string, std::string>& customLabels,
                                    bool phone) {
    // A label the person gave to the group wins over the TYPE parameters.
    if (!p.group.empty())
        if (auto it = customLabels.find(p.group); it != customLabels.end()) return it->second;
    auto types = typesOf(p);
    auto has = [&](const char* t) { return types.count(t) > 0; };
    if (phone) {
        // Fax is tested before work and home because a fax number often carries those types too:
        // "home,fax" must become a home fax, not a home number. Any fax not marked home, a work
        // one included, is labelled as other fax.
        if (has("fax")) return std::string(has("home") ? ContactLabel::HomeFax : ContactLabel::OtherFax);
        if (has("pager")) return std::string(ContactLabel::Pager);
        if (has("cell") || has("mobile")) return std::string(ContactLabel::Mobile);
        if (has("iphone")) return std::string(ContactLabel::IPhone);
        if (has("main")) return std::string(ContactLabel::Main);
    }
    if (has("work")) return std::string(ContactLabel::Work);
    if (has("home")) return std::string(ContactLabel::Home);
    if (has("other")) return std::string(ContactLabel::Other);
    // These types tell how an entry is used or encoded, not what to call it, so they never become
    // a label.
    static const std::set<std::string> generic = {"voice", "pref", "internet", "text",
                                                  "x400",  "msg",  "video",    "uri"};
    // The set is sorted, so with several unknown types the alphabetically first is taken:
    // "pref,school,club" gives "club".
    for (const auto& t : types)
        if (!generic.count(t) && !t.empty()) return t;  // a type of the person's own
    return std::nullopt;
}

// Accepts a picture held in the card itself, either as a base64 data URI or as a value whose
// ENCODING parameter is "b" or "base64".
std::optional<base::Data> photoOf(const Property& p) {
    std::string value = p.value;
    if (base::hasPrefixCaseInsensitive(value, "data:")) {
        auto comma = value.find(',');
        if (comma == std::string::npos || value.substr(0, comma).find(";base64") == std::string::npos)
            return std::nullopt;
        value = value.substr(comma + 1);
    } else {
        bool inline64 = false;
        for (const auto& [k, v] : p.params)
            if (k == "ENCODING" && (base::toLower(v) == "b" || base::toLower(v) == "base64")) inline64 = true;
        if (!inline64) return std::nullopt;  // a link: nothing is fetched
    }
    auto bytes = base::Crypto::base64DecodeLenient(value, true);
    // An undecodable or empty picture counts as none, which lets a later PHOTO line of the same
    // card supply the thumbnail.
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<FolderContactStore::Card> FolderContactStore::parseCards(const std::string& text,
                                                                     const std::string& fileKey,
                                                                     std::optional<double> fileDate) {
    std::vector<Card> cards;
    std::vector<Property> props;
    bool inside = false;
    int index = 0;
    auto finish = [&] {
        Card card;
        std::map<std::string, std::string> customLabels;
        // Labels are gathered in a pass of their own, because an X-ABLABEL line may come after the
        // number it names.
        for (const auto& p : props)
            if (p.name == "X-ABLABEL" && !p.group.empty()) {
                std::string label = unescape(p.value);
                // Labels written as "_$!<Work>!$_" by some address books name the standard ones.
                if (label.size() > 8 && label.starts_with("_$!<") && label.ends_with(">!$_"))
                    label = base::toLower(label.substr(4, label.size() - 8));
                static const std::map<std::string, const char*> standard = {
                    {"work", ContactLabel::Work},       {"home", ContactLabel::Home},
                    {"other", ContactLabel::Other},     {"mobile", ContactLabel::Mobile},
                    {"main", ContactLabel::Main},       {"pager", ContactLabel::Pager},
                    {"homefax", ContactLabel::HomeFax}, {"otherfax", ContactLabel::OtherFax}};
                auto it = standard.find(label);
                customLabels[p.group] = it == standard.end() ? label : it->second;
            }
        // When a card repeats one of these, the last line counts. N is kept escaped for
        // compositeNameOf() to split.
        std::optional<std::string> uid, fn, n;
        for (const auto& p : props) {
            if (p.name == "UID")
                uid = p.value;
            else if (p.name == "FN")
                fn = unescape(p.value);
            else if (p.name == "N")
                n = p.value;
            else if (p.name == "TEL") {
                std::string value = unescape(p.value);
                if (base::hasPrefixCaseInsensitive(value, "tel:")) value = value.substr(4);
                if (!value.empty()) card.contact.phones.push_back({labelFor(p, customLabels, true), value});
            } else if (p.name == "EMAIL") {
                std::string value = unescape(p.value);
                if (base::hasPrefixCaseInsensitive(value, "mailto:")) value = value.substr(7);
                if (!value.empty()) card.contact.emails.push_back({labelFor(p, customLabels, false), value});
            } else if (p.name == "REV") {
                card.contact.modificationDate = store::parseIsoDateTime(p.value);
            } else if (p.name == "PHOTO" && !card.contact.thumbnail) {
                card.contact.thumbnail = photoOf(p);
            }
        }
        // A blank FN does not count, and the name is then built from N.
        if (fn && !base::trim(*fn).empty()) {
            card.contact.compositeName = base::trim(*fn);
        } else if (n) {
            if (auto name = compositeNameOf(*n); !name.empty()) card.contact.compositeName = name;
        }
        if (!card.contact.modificationDate) card.contact.modificationDate = fileDate;
        // Without a UID a card is known by its file and its position there, counted from 0 over
        // all finished cards: the second card of "a.vcf" gets "a.vcf#1".
        card.key = uid && !uid->empty() ? "uid:" + *uid : fileKey + "#" + std::to_string(index);
        cards.push_back(std::move(card));
        ++index;
    };
    // A byte-order mark before the first card is no part of its BEGIN line.
    std::string_view content(text);
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    for (const auto& line : unfold(std::string(content))) {
        auto p = parseLine(line);
        if (!p) continue;
        // A new BEGIN discards a card that was never ended, and a card cut off by the end of the
        // text is not added either.
        if (p->name == "BEGIN" && base::toUpper(p->value) == "VCARD") {
            inside = true;
            props.clear();
        } else if (p->name == "END" && base::toUpper(p->value) == "VCARD") {
            if (inside) finish();
            inside = false;
        } else if (inside) {
            props.push_back(std::move(*p));
        }
    }
    return cards;
}

FolderContactStore::FolderContactStore(std::filesystem::path folder,
                                       std::optional<std::filesystem::path> idMap)
    : folder_(std::move(folder)), idMap_(idMap ? *idMap : base::AppPaths::appData() / "contact-ids.json") {}

AuthorizationStatus FolderContactStore::authorizationStatus() const {
    return folder_.empty() ? AuthorizationStatus::NotDetermined : AuthorizationStatus::Authorized;
}

void FolderContactStore::requestAccess(AccessCompletion completion) {
    if (completion) completion(!folder_.empty());
}

// Files are read and ids assigned without the lock, so readers can go on getting the previous list
// until the new one is moved in.
void FolderContactStore::revert() {
    std::vector<Card> cards;
    for (const auto& file : store::filesIn(folder_, {".vcf", ".vcard"}, false)) {
        auto bytes = store::readFileInFolder(folder_, file, store::MaxTextFileBytes);
        if (!bytes) continue;
        auto parsed = parseCards(bytes->toString(), file.string(), store::modificationTime(folder_ / file));
        for (auto& c : parsed) cards.push_back(std::move(c));
    }
    // Stable ids: the map of keys to ids, extended by the cards seen for the first time.
    std::map<std::string, std::int32_t> ids;
    // New ids start above the highest stored one: with 1, 2 and 7 in the map, the next card gets
    // 8. Without a readable map they start at 1.
    std::int32_t next = 1;
    if (auto stored = base::Files::readFile(idMap_))
        if (auto json = base::Json::parse(*stored); json && json->isDictionary())
            for (const auto& [key, value] : json->dictionary()) {
                if (!value.isNumber()) continue;
                auto id = static_cast<std::int32_t>(value.intValue());
                ids[std::string(key)] = id;
                next = std::max(next, id + 1);
            }
    bool changed = false;
    std::vector<Contact> people;
    std::set<std::int32_t> used;
    for (auto& card : cards) {
        auto it = ids.find(card.key);
        if (it == ids.end()) {
            it = ids.emplace(card.key, next++).first;
            changed = true;
        }
        // Cards with the same UID share a key and so an id; the first one met is kept.
        if (!used.insert(it->second).second) continue;  // the same card twice: listed once
        card.contact.recordId = it->second;
        people.push_back(std::move(card.contact));
    }
    if (changed) {
        base::Dictionary map;
        // Writes all known keys, also those without a card in this load, so a contact that comes
        // back gets its old id.
        for (const auto& [key, id] : ids) map.set(key, base::Value(id));
        if (auto text = base::Json::write(base::Value(map))) {
            base::Files::createDirectories(idMap_.parent_path());
            base::Files::writeFileAtomically(idMap_, *text);
        }
    }
    std::lock_guard guard(lock_);
    people_ = std::move(people);
    loaded_ = true;
}

std::vector<Contact> FolderContactStore::people() const {
    {
        std::lock_guard guard(lock_);
        if (loaded_) return people_;
    }
    // The first load happens inside a const method, hence the cast. The block above has released
    // the lock by now, which revert() needs to take itself.
    const_cast<FolderContactStore*>(this)->revert();
    std::lock_guard guard(lock_);
    return people_;
}

}  // namespace device
