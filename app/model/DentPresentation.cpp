// How a record shows: its category and the kind of its content area (and the other fields the feed reads of
// every record in one pass), its source's name, its icons, its kind's names and its colour.
#include "model/Dent.h"

#include <algorithm>
#include <map>

#include "base/Bundle.h"
#include "base/Log.h"
#include "base/Text.h"
#include "base/ThreadChecks.h"
#include "gfx/Image.h"
#include "model/DentSupport.h"
#include "model/HTMLColor.h"
#include "model/KindColors.h"

namespace murvel {

namespace {

// Together with a missing "providerTypeName", this content type marks the records the application
// shows as its own.
const char* const kSystemContentType = "application/xhtml+xml";

// Both conditions must hold: an XHTML record that names a provider type is an ordinary one.
// isMurvelSystemDent and feedFields both ask here, so the provider name and the "synthetic" kind
// cannot disagree.
bool isSystemContent(const base::String* contentType, const base::String* providerTypeName) {
    return contentType && *contentType == kSystemContentType && !providerTypeName;
}

// The localized text of `key`, or `fallback` when the table has none.
std::string localized(const std::string& key, const char* fallback) {
    // The look-up hands back the key itself when it finds nothing, so an equal text means
    // "missing". A translation spelled exactly like its key would therefore also give the
    // fallback.
    auto text = base::Bundle::main().localizedString(key);
    return text == key ? std::string(fallback) : text;
}

// A picture of the resources: <folder>/<name>.svg, else the PNG of that name.
std::shared_ptr<gfx::Image> resourceImage(const std::string& folder, const std::string& name) {
    return gfx::Image::fromResourceFolder(base::Bundle::main().resourcesPath() / folder, name);
}

// One component of a MIME type as a file name: letters, digits and ".+-_" only.
bool isPlainTypeName(std::string_view name) {
    // The character test below lets dots through, so names made only of dots are refused first:
    // "." and ".." would be steps in a path, not files.
    if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
    // "svg+xml" and "vnd.ms-excel" pass; a name with a slash, a space or a semicolon does not. The
    // ranges are spelled out, so the locale has no say.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '+' || c == '-' || c == '_';
    });
}

}  // namespace

// A record without the key counts as "document"; a category that is present but empty is returned
// empty.
std::string Dent::category() const {
    const auto* text = values_.getString("category");
    return text ? std::string(*text) : std::string("document");
}

bool Dent::isMurvelSystemDent() const {
    return isSystemContent(values_.getString("dentContentType"), values_.getString("providerTypeName"));
}

// The fixed name never hides a stored one, since a system record is by definition one without
// "providerTypeName".
std::optional<std::string> Dent::providerTypeName() const {
    if (isMurvelSystemDent()) return "Murvel";
    return text("providerTypeName");
}

// Each call walks all the record's values again; a caller that needs several of these fields
// should take feedFields once.
std::string Dent::extendedCategory() const {
    return feedFields().extendedCategory;
}

// Walks the values once, noting the wanted ones, then works out the timestamp and the extended
// category, which need the whole walk done first. The result's searchTokens points into this
// record's values, so it must not outlive them or a change to them.
Dent::FeedFields Dent::feedFields() const {
    // Keys are unique, so the first entry of a name is the one a look-up would find.
    FeedFields fields;
    const base::Value* date = nullptr;
    const base::Value* outbound = nullptr;
    const base::String* category = nullptr;
    const base::String* contentType = nullptr;
    const base::String* dentContentType = nullptr;
    const base::String* providerTypeName = nullptr;
    for (const auto& [key, value] : values_) {
        // By length first: most keys are then told apart without comparing a byte.
        std::string_view name = key.view();
        // Each case number is the length of the names compared under it ("perceptualHash" has 14
        // letters). A key put under another number would never match.
        switch (name.size()) {
            case 4:
                if (name == "date") date = &value;
                break;
            case 6:
                if (name == "digest") fields.digest = value.getString();
                break;
            case 8:
                if (name == "category")
                    category = value.getString();
                else if (name == "outbound")
                    outbound = &value;
                break;
            case 11:
                if (name == "contentType") contentType = value.getString();
                break;
            case 12:
                if (name == "searchTokens") fields.searchTokens = &value;
                break;
            case 14:
                if (name == "perceptualHash") fields.perceptualHash = value.getString();
                break;
            case 15:
                if (name == "dentContentType") dentContentType = value.getString();
                break;
            case 16:
                if (name == "providerTypeName") providerTypeName = value.getString();
                break;
            default:
                break;
        }
    }
    // A missing date and one that is neither number nor text both leave the timestamp empty; a
    // text such as "1700000000" is read as a number.
    fields.timestamp = date ? secondsOf(*date) : std::nullopt;
    // Built in place: the feed asks this of every record.
    std::string_view plain = category ? std::string_view(*category) : std::string_view("document");
    std::string_view type = contentType ? std::string_view(*contentType) : std::string_view();
    auto& kind = fields.extendedCategory;
    // The order decides. Outbound comes first, so an outbound "document" holding a GPX track
    // becomes "document-outbound", not "location". The system test and the content types then
    // override the stored category, which is used as it stands only when none of them applies.
    if (outbound && outbound->boolValue())
        kind.append(plain).append("-outbound");
    else if (isSystemContent(dentContentType, providerTypeName))
        kind = "synthetic";
    else if (contentType && type == "application/gpx+xml")
        kind = "location";
    else if (contentType && (type == "application/x.spotify.play-history-object" ||
                             type == "application/x.listening.vnd.spotify.play-history-object"))
        kind = "music";
    else
        kind.assign(plain);
    return fields;
}

// Goes from extended category to file name to picture. Only calls, mails and text messages have a
// separate outbound picture; the other outbound kinds share the plain one, and notes share the
// document's.
std::shared_ptr<gfx::Image> Dent::dentIcon() const {
    static const std::map<std::string, std::string, std::less<>> files = {
        {"call", "call"},         {"call-outbound", "call-outbound"},
        {"contact", "contact"},   {"contact-outbound", "contact"},
        {"document", "document"}, {"document-outbound", "document"},
        {"event", "event"},       {"event-outbound", "event"},
        {"image", "image"},       {"image-outbound", "image"},
        {"location", "location"}, {"location-outbound", "location"},
        {"mail", "mail"},         {"mail-outbound", "mail-outbound"},
        {"note", "document"},     {"note-outbound", "document"},
        {"sms", "sms"},           {"sms-outbound", "sms-outbound"},
        {"synthetic", "mtab"},    {"synthetic-outbound", "mtab"},
        {"music", "music_tab"},   {"music-outbound", "music_tab"},
    };
    // Only the main thread asks (list and feed cells, on every display).
    MURVEL_CHECK_MAIN_QUEUE("The record icons' cache");
    // Keyed by category, not by file, so "note" and "document" each keep an entry. Only categories
    // of the table above get in, which bounds its size; nothing is ever removed.
    static std::map<std::string, std::shared_ptr<gfx::Image>, std::less<>> cache;

    // Empty only when the record stores an empty category and no other rule of feedFields gave it
    // a kind.
    auto key = extendedCategory();
    if (key.empty()) {
        base::Log::warning("WARNING: Missing dent category for dent. Set breakpoint here to find it.");
        return nullptr;
    }
    if (auto hit = cache.find(key); hit != cache.end()) return hit->second;
    auto entry = files.find(key);
    if (entry == files.end()) {
        base::Log::warning("WARNING: Unknown dent category: %s", key.c_str());
        return nullptr;
    }
    // A failed load is not remembered: the next call tries the file again and logs again.
    auto image = resourceImage("DentIcons", entry->second);
    if (!image) {
        base::Log::warning("WARNING: Missing dent category icon file: %s", entry->second.c_str());
        return nullptr;
    }
    cache.emplace(key, image);
    return image;
}

// The two halves of the content type become folder and file: "image/png" looks for "png" in
// DocumentIcons/image. A type that is missing, not plain or without a picture ends at the generic
// icon.
std::shared_ptr<gfx::Image> Dent::documentIcon() const {
    const auto type = contentType().value_or("");
    auto parts = base::split(type, "/");
    // Empty pieces go first, so "image//png" still gives two parts and "/png" only one, which is
    // too few for the look-up below.
    std::erase_if(parts, [](const std::string& p) { return p.empty(); });
    // The content type comes from the backend: only plain type names become file names.
    if (parts.size() >= 2 && isPlainTypeName(parts[0]) && isPlainTypeName(parts[1])) {
        // A type with parameters, such as "text/html; charset=utf-8", does not get here: its
        // second part holds a semicolon and a space.
        if (auto image = resourceImage("DocumentIcons/" + std::string(parts[0]), std::string(parts[1])))
            return image;
    }
    return resourceImage("DocumentIcons/application", "octet-stream");
}

// The icons follow the order of the names but need not match them one to one, because an entry may
// add none.
std::vector<std::shared_ptr<gfx::Image>> Dent::subCategoriesIcons() const {
    std::vector<std::shared_ptr<gfx::Image>> icons;
    auto names = values_.getArray("subCategories");
    if (!names) return icons;
    for (const auto& entry : *names) {
        const auto* name = entry.getString();
        // An entry that is no text or no plain name is skipped outright, without the document icon
        // as a stand-by.
        if (!name || !isPlainTypeName(*name)) continue;
        // The name's own picture is tried first, then the document's; the break keeps it to one
        // icon for each name.
        for (const auto& file : {name->str(), std::string("document")}) {
            if (auto image = resourceImage("DentIcons", file)) {
                icons.push_back(std::move(image));
                break;
            }
        }
    }
    return icons;
}

// Built on the plain category, so an outbound mail looks up "kind-mail" like a received one.
std::string Dent::kindString() const {
    return localized("kind-" + category(), "DOC");
}

// Holds a text on every path, since the fallback covers a missing translation.
std::optional<std::string> Dent::itemTitle() const {
    return localized("single-kind-" + category(), "document");
}

// Looks up the plain category; those outside the table, such as "call" or "note", give no picture.
std::shared_ptr<gfx::Image> Dent::titleIcon() const {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"document", "topic_docs_icon"},   {"media", "topic_photos_icon"},  {"image", "topic_photos_icon"},
        {"contact", "topic_contact_icon"}, {"message", "topic_commu_icon"}, {"event", "topic_event_icon"},
        {"music", "topics_music_icon"},
    };
    auto entry = names.find(category());
    return entry == names.end() ? nullptr : gfx::Image::imageNamed(entry->second);
}

// Light gray covers two cases: a category outside the table, such as "location", and a colour text
// that cannot be parsed.
gfx::Color Dent::defaultColor() const {
    static const std::map<std::string, std::string, std::less<>> colors = {
        {"message", KindColors::message}, {"sms", KindColors::message},       {"mail", KindColors::message},
        {"call", KindColors::message},    {"document", KindColors::document}, {"note", KindColors::document},
        {"media", KindColors::media},     {"image", KindColors::media},       {"event", KindColors::event},
        {"contact", KindColors::contact},
    };
    auto entry = colors.find(category());
    if (entry == colors.end()) return gfx::Color::lightGray();
    return HTMLColor::colorWithHTMLColor(entry->second).value_or(gfx::Color::lightGray());
}

}  // namespace murvel
