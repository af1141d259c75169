#include "model/Dent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "Vello/ContentManager.h"
#include "Vello/RequestHelpers.h"
#include "base/BlockAllocator.h"
#include "base/Bundle.h"
#include "base/Clock.h"
#include "base/Crypto.h"
#include "base/DateFormatter.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "base/ThreadChecks.h"
#include "gfx/Image.h"
#include "model/DentContentProvider.h"
#include "model/DentFilter.h"
#include "model/HTMLColor.h"
#include "model/KindColors.h"
#include "model/MimeEncodedWord.h"
#include "model/ModelHooks.h"
#include "model/ProviderType.h"

namespace murvel {

namespace {

std::optional<double> secondsOf(const base::Value& v) {
    if (v.isNull() || !(v.isNumber() || v.isString())) return std::nullopt;
    return v.doubleValue();
}

std::tm localTime(double seconds) {
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

double startOf(double seconds, bool month) {
    std::tm tm = localTime(seconds);
    if (month) tm.tm_mday = 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

std::string format(const char* fmt, double number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, number);
    return buffer;
}

std::string mediumDate(double seconds) {
    static const base::DateFormatter formatter(base::DateStyle::Medium, base::DateStyle::None);
    return formatter.string(base::Date(seconds));
}

std::optional<Coordinate> coordinateIn(const base::Value& location) {
    const auto* d = location.getDictionary();
    if (!d) return std::nullopt;
    auto lat = secondsOf(d->get("latitude")), lon = secondsOf(d->get("longitude"));
    if (!lat || !lon) return std::nullopt;
    return Coordinate{*lat, *lon};
}

}  // namespace

Dent::Dent(const base::Dictionary& dictionary) : values_(nonNullObjectsAndKeys(dictionary)) {}

Dent::Dent(base::Dictionary object, AnswerObject) : values_(std::move(object)) {
    // Nothing else holds the object: it loses its nulls where it is. Most answers have none, and looking
    // costs less than the removal's pass, which readies every entry for a change.
    for (const auto& entry : values_) {
        if (entry.second.isNull()) {
            values_.removeNullEntries();
            break;
        }
    }
}

std::shared_ptr<Dent> Dent::withAnswerObject(base::Dictionary object) {
    // Answers bring records by the page, and the feed keeps thousands: they share blocks of memory.
    thread_local base::BlockPool pool;
    return std::allocate_shared<Dent>(base::BlockAllocator<Dent>(pool), std::move(object), AnswerObject{});
}

void Dent::setValues(base::Dictionary values) {
    values_ = std::move(values);
    didChange("values");
}

std::optional<std::string> Dent::text(std::string_view key) const {
    const auto* v = values_.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

std::uint64_t Dent::hash() const {
    return static_cast<std::uint64_t>(dentId().intValue());
}

bool Dent::isEqual(const Dent& other) const {
    const auto* mine = values_.find("dentId");
    const auto* theirs = other.values_.find("dentId");
    return mine && theirs && mine->isNumber() && theirs->isNumber() && *mine == *theirs;
}

std::shared_ptr<Dent> Dent::copy() const {
    auto plain = std::make_shared<Dent>(base::Dictionary());
    plain->values_ = values_.copy();
    plain->contentData_ = contentData();
    return plain;
}

std::string Dent::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string when = "?";
    if (auto t = timestamp()) {
        std::tm tm = localTime(*t);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min);
        when = buffer;
    }
    auto id = dentId();
    std::string text = "<";
    text.append(address).append("> ID:").append(id.isNull() ? "(null)" : id.stringValue());
    text.append(" (").append(when).append(" - ").append(dentContentType().value_or("(null)")).append(")");
    return text;
}

std::optional<double> Dent::timestamp() const {
    return secondsOf(values_.get("date"));
}

std::uint64_t Dent::rawTimestamp() const {
    auto t = timestamp();
    return t && *t > 0 ? static_cast<std::uint64_t>(*t) : 0;
}

std::optional<double> Dent::timestampMonth() const {
    auto t = timestamp();
    if (!t) return std::nullopt;
    return startOf(*t, true);
}

std::optional<double> Dent::timestampDay() const {
    auto t = timestamp();
    if (!t) return std::nullopt;
    return startOf(*t, false);
}

std::optional<double> Dent::lastUpdated() const {
    return secondsOf(values_.get("lastUpdated"));
}

std::string Dent::ageString(std::optional<double> date) {
    if (!date) return "";
    double t = *date - base::Clock::current().now();
    if (t > -10 && t <= 0) return "just now";
    if (t > -60 && t <= -10) return format("%0.0f secs ago", -t);
    if (t > -120 && t <= -60) return format("%0.0f min ago", t / -60);
    if (t > -3600 && t <= -120) return format("%0.0f mins ago", t / -60);
    if (t > -7200 && t <= -3600) return format("%0.0f hour ago", t / -3600);
    if (t > -86400 && t <= -7200) return format("%0.0f hours ago", t / -3600);
    if (t > -172800 && t <= -86400) return format("%0.0f day ago", t / -86400);
    if (t > -604800 && t <= -172800) return format("%0.0f days ago", t / -86400);
    if (t > -1209600 && t <= -604800) return format("%0.0f week ago", t / -604800);
    if (t > -2419200 && t <= -1209600) return format("%0.0f weeks ago", t / -604800);
    return mediumDate(*date);
}

bool Dent::hasLocation() const {
    auto c = coordinateIn(values_.get("location"));
    return c && c->isValid();
}

Coordinate Dent::coordinate() const {
    auto c = coordinateIn(values_.get("location"));
    return c && c->isValid() ? *c : Coordinate::invalid();
}

void Dent::setCoordinate(Coordinate coordinate) {
    auto changed = values_.copy();
    changed.set("location",
                base::Dictionary{{"latitude", coordinate.latitude}, {"longitude", coordinate.longitude}});
    setValues(std::move(changed));
}

void Dent::removeLocation() {
    auto changed = values_.copy();
    changed.remove("location");
    setValues(std::move(changed));
}

bool Dent::hasLocationOrigin() const {
    auto tokens = values_.getArray("searchTokens");
    if (!tokens) return false;
    return std::any_of(tokens->begin(), tokens->end(), [](const base::Value& t) {
        const auto* d = t.getDictionary();
        const auto* name = d ? d->getString("name") : nullptr;
        return name && *name == "locationOrigin";
    });
}

Coordinate Dent::locationOrigin() const {
    Coordinate origin = Coordinate::invalid();
    auto tokens = values_.getArray("searchTokens");
    if (!tokens) return origin;
    for (const auto& t : *tokens) {
        const auto* d = t.getDictionary();
        const auto* name = d ? d->getString("name") : nullptr;
        const auto* value = d ? d->getString("value") : nullptr;
        if (!name || *name != "locationOrigin" || !value) continue;
        auto parsed = base::Json::parse(*value);
        if (!parsed) continue;
        if (auto c = coordinateIn(*parsed)) origin = *c;
    }
    return origin;
}

std::shared_ptr<Dent> Dent::sharedSelf() const {
    auto item = std::const_pointer_cast<WheelActionItem>(weak_from_this().lock());
    return std::static_pointer_cast<Dent>(item);
}

std::vector<DeetSearchTokenPtr> Dent::searchTokens() const {
    return keptSearchTokens();
}

const std::vector<DeetSearchTokenPtr>& Dent::keptSearchTokens() const {
    if (!searchTokens_) {
        std::vector<DeetSearchTokenPtr> kept;
        const auto& keptTypes = DeetSearchToken::keptDeetTypes();
        if (auto tokens = values_.getArray("searchTokens")) {
            for (const auto& t : *tokens) {
                const auto* d = t.getDictionary();
                const auto* name = d ? d->getString("name") : nullptr;
                if (name && std::find(keptTypes.begin(), keptTypes.end(), *name) != keptTypes.end())
                    kept.push_back(DeetSearchToken::withDictionary(*d));
            }
        }
        searchTokens_ = std::move(kept);
    }
    return *searchTokens_;
}

void Dent::addSearchTokenWithDeetType(const std::string& deetType, const std::string& value,
                                      const std::string& displayValue) {
    // The list is built first, so that a tag added before the first read is not lost.
    keptSearchTokens();
    auto token = std::make_shared<DeetSearchToken>();
    token->setDisplayValue(displayValue);
    token->setDeetType(deetType);
    token->setValue(value);
    searchTokens_->push_back(std::move(token));
    didChange("searchTokens");
}

void Dent::removeSearchTokenWithDeetType(const std::string& deetType, const std::string& value) {
    keptSearchTokens();
    auto& list = *searchTokens_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const DeetSearchTokenPtr& t) {
                                  return t->deetType() == deetType && t->value() == value;
                              }),
               list.end());
    didChange("searchTokens");
}

bool Dent::hasSearchToken(const SearchToken& token) const {
    const auto& list = keptSearchTokens();
    return std::any_of(list.begin(), list.end(),
                       [&](const DeetSearchTokenPtr& t) { return t->isEqual(token); });
}

std::optional<std::string> Dent::fromPhoneNumber() const {
    auto category = text("category");
    if (!category || (*category != "sms" && *category != "call")) return std::nullopt;
    auto title = this->title();
    if (!title) return std::nullopt;
    auto lowerPrefix = [&](std::size_t n) {
        std::string p = title->substr(0, n);
        for (auto& c : p)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return p;
    };
    std::optional<std::string> number;
    if (title->size() > 6 && lowerPrefix(6) == "from: ")
        number = title->substr(6);
    else if (title->size() >= 5 && lowerPrefix(4) == "to: ")
        number = title->substr(4);
    if (!isValidPhoneNumber(number)) return std::nullopt;
    return number;
}

bool Dent::isValidPhoneNumber(const std::optional<std::string>& text) {
    if (!text || text->size() < 3 || text->size() > 15) return false;
    return std::all_of(text->begin(), text->end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-';
    });
}

// ---- presentation: category, kind, icons, colour, summary

namespace {

const char* const kSystemContentType = "application/xhtml+xml";

std::string lowerASCII(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowerASCII(text.substr(0, prefix.size())) == prefix;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The localized text of `key`, or `fallback` when the table has none.
std::string localized(const std::string& key, const char* fallback) {
    auto text = base::Bundle::main().localizedString(key);
    return text == key ? std::string(fallback) : text;
}

// A PNG of the resources folder, by folder and file name without extension.
// A picture of the resources: <folder>/<name>.svg, else the PNG of that name.
std::shared_ptr<gfx::Image> resourceImage(const std::string& folder, const std::string& name) {
    return gfx::Image::fromResourceFolder(base::Bundle::main().resourcesPath() / folder, name);
}

// One component of a MIME type as a file name: letters, digits and ".+-_" only.
bool isPlainTypeName(std::string_view name) {
    if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '+' || c == '-' || c == '_';
    });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// --- Content, pictures and sharing ---

namespace {

std::shared_ptr<gfx::Image> imageFromBase64(const base::Value& value) {
    const auto* text = value.getString();
    if (!text) return nullptr;
    auto bytes = base::Crypto::base64DecodeLenient(*text);
    return bytes ? gfx::Image::decode(*bytes) : nullptr;
}

// Fetches the object behind `url` and `digest` (both texts of the record) and answers its picture on the
// main queue; nothing when either key is missing.
bool requestImage(const std::optional<std::string>& url, const std::optional<std::string>& digest,
                  std::function<void(std::shared_ptr<gfx::Image>)> answer) {
    if (!url || !digest) return false;
    auto parsed = net::URL::parse(*url);
    if (!parsed) {
        base::DispatchQueue::main()->async([answer] { answer(nullptr); });
        return true;
    }
    ContentManager::manager().requestContentWithURL(
        *parsed, *digest, [answer](const std::optional<base::Data>& data) {
            auto image = data ? gfx::Image::decode(*data) : nullptr;
            base::DispatchQueue::main()->async([answer, image] { answer(image); });
        });
    return true;
}

std::string capitalized(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const bool letter = std::isalnum(static_cast<unsigned char>(c));
        if (letter)
            c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        start = !letter;
    }
    return out;
}

}  // namespace

std::string Dent::category() const {
    const auto* text = values_.getString("category");
    return text ? std::string(*text) : std::string("document");
}

namespace {

bool isSystemContent(const base::String* contentType, const base::String* providerTypeName) {
    return contentType && *contentType == kSystemContentType && !providerTypeName;
}

}  // namespace

bool Dent::isMurvelSystemDent() const {
    return isSystemContent(values_.getString("dentContentType"), values_.getString("providerTypeName"));
}

std::optional<std::string> Dent::providerTypeName() const {
    if (isMurvelSystemDent()) return "Murvel";
    return text("providerTypeName");
}

std::string Dent::extendedCategory() const {
    return feedFields().extendedCategory;
}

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
    fields.timestamp = date ? secondsOf(*date) : std::nullopt;
    // Built in place: the feed asks this of every record.
    std::string_view plain = category ? std::string_view(*category) : std::string_view("document");
    std::string_view type = contentType ? std::string_view(*contentType) : std::string_view();
    auto& kind = fields.extendedCategory;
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
    static std::map<std::string, std::shared_ptr<gfx::Image>, std::less<>> cache;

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
    auto image = resourceImage("DentIcons", entry->second);
    if (!image) {
        base::Log::warning("WARNING: Missing dent category icon file: %s", entry->second.c_str());
        return nullptr;
    }
    cache.emplace(key, image);
    return image;
}

std::shared_ptr<gfx::Image> Dent::documentIcon() const {
    const auto type = contentType().value_or("");
    auto parts = split(type, "/");
    std::erase_if(parts, [](std::string_view p) { return p.empty(); });
    // The content type comes from the backend: only plain type names become file names.
    if (parts.size() >= 2 && isPlainTypeName(parts[0]) && isPlainTypeName(parts[1])) {
        if (auto image = resourceImage("DocumentIcons/" + std::string(parts[0]), std::string(parts[1])))
            return image;
    }
    return resourceImage("DocumentIcons/application", "octet-stream");
}

std::vector<std::shared_ptr<gfx::Image>> Dent::subCategoriesIcons() const {
    std::vector<std::shared_ptr<gfx::Image>> icons;
    auto names = values_.getArray("subCategories");
    if (!names) return icons;
    for (const auto& entry : *names) {
        const auto* name = entry.getString();
        if (!name || !isPlainTypeName(*name)) continue;
        for (const auto& file : {name->str(), std::string("document")}) {
            if (auto image = resourceImage("DentIcons", file)) {
                icons.push_back(std::move(image));
                break;
            }
        }
    }
    return icons;
}

std::string Dent::kindString() const {
    return localized("kind-" + category(), "DOC");
}

std::optional<std::string> Dent::itemTitle() const {
    return localized("single-kind-" + category(), "document");
}

std::shared_ptr<gfx::Image> Dent::titleIcon() const {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"document", "topic_docs_icon"},   {"media", "topic_photos_icon"},  {"image", "topic_photos_icon"},
        {"contact", "topic_contact_icon"}, {"message", "topic_commu_icon"}, {"event", "topic_event_icon"},
        {"music", "topics_music_icon"},
    };
    auto entry = names.find(category());
    return entry == names.end() ? nullptr : gfx::Image::imageNamed(entry->second);
}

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

std::optional<std::string> Dent::contentText() const {
    auto content = text("content");
    if (!content) return std::nullopt;
    auto bytes = base::Crypto::base64DecodeLenient(*content, true);
    if (!bytes) return content;
    if (!base::isValidUTF8(bytes->view())) return std::nullopt;
    return bytes->toString();
}

std::optional<base::Dictionary> Dent::jsonContent() const {
    auto content = text("content");
    if (!content) return std::nullopt;
    auto bytes = base::Crypto::base64DecodeLenient(*content, true);
    if (!bytes) return std::nullopt;
    auto json = base::Json::parse(bytes->view());
    if (!json || !json->isDictionary()) return std::nullopt;
    return json->dictionary();
}

std::string Dent::headerValueFromLine(std::string_view line) {
    auto colon = line.find(':');
    auto value = colon == std::string_view::npos ? line : line.substr(colon + 1);
    std::string joined;
    bool first = true;
    for (auto word : split(value, " ")) {
        if (!first) joined += ' ';
        first = false;
        std::optional<std::string> decoded;
        if (MimeEncodedWord::isMimeEncodedWord(word))
            decoded = MimeEncodedWord::stringWithMimeEncodedWord(word);
        // A word that does not decode is kept as written.
        joined += decoded ? *decoded : std::string(word);
    }
    return joined;
}

std::optional<std::string> Dent::parseQuotedPrintableString(std::string_view line) {
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
        return std::string(line);
    std::string bytes;
    bytes.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '=' && i + 2 < line.size() && hexDigit(line[i + 1]) >= 0 &&
            hexDigit(line[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2]));
            i += 2;
        } else {
            bytes += line[i];
        }
    }
    if (!base::isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> Dent::summary() const {
    auto text = contentText();
    auto type = contentType().value_or("");
    if (type == "message/rfc822") {
        if (!text) return std::nullopt;
        std::optional<std::string> result;
        bool textPart = false, quotedPrintable = false;
        int budget = -1;
        for (auto line : split(*text, "\r\n")) {
            if (startsWithIgnoringCase(line, "subject:")) {
                result = headerValueFromLine(line);
            } else if (startsWithIgnoringCase(line, "content-type: text/plain")) {
                textPart = true;
                quotedPrintable = false;
            } else if (startsWithIgnoringCase(line, "content-transfer-encoding: quoted-printable")) {
                quotedPrintable = true;
            } else if (line.empty() && textPart) {
                budget = 3;
            } else if (budget > 0) {
                std::optional<std::string> decoded;
                if (quotedPrintable) decoded = parseQuotedPrintableString(line);
                // A line whose decoded bytes are not UTF-8 is kept as it came.
                const std::string piece = decoded ? *decoded : std::string(line);
                if (result && !result->empty()) *result += '\n';
                result = result.value_or("") + piece;
                if (--budget == 0) break;
            }
        }
        return result ? result : text;
    }
    if (type == "application/x.sms") {
        auto sms = smsContent();
        if (!sms) return std::nullopt;
        if (const auto* content = sms->getString("content")) return *content;
        return std::nullopt;
    }
    if (type == "application/x.call-log") {
        auto call = callContent().value_or(base::Dictionary());
        const char* format = "Incoming with %@";
        switch (call.get("type").intValue()) {
            case 3:
                format = "Missed from %@";
                break;
            case 2:
                format = "Outbound to %@";
                break;
            case 1:
                format = "Incoming from %@";
                break;
            default:
                break;
        }
        const auto* peer = call.getString("peer");
        auto line = base::format(format, peer ? *peer : std::string());
        return base::format("%@, %ds", line, static_cast<int>(call.get("duration").intValue()));
    }
    if (type == "application/x.spotify.play-history-object") {
        // A play reads as its track: the song, then its artists and album (never the object's JSON).
        auto play = jsonContent().value_or(base::Dictionary());
        auto track = play.getDictionary("track");
        if (!track) return std::nullopt;
        std::string artists;
        if (auto list = track->getArray("artists")) {
            for (const auto& artist : *list) {
                const base::Dictionary* entry = artist.getDictionary();
                const base::String* name = entry ? entry->getString("name") : nullptr;
                if (!name) continue;
                if (!artists.empty()) artists += ", ";
                artists += *name;
            }
        }
        auto album = track->getDictionary("album");
        const base::String* albumName = album ? album->getString("name") : nullptr;
        std::string byline = albumName && !albumName->empty()
                                 ? (artists.empty() ? *albumName : artists + " \u2022 " + *albumName)
                                 : artists;
        const base::String* song = track->getString("name");
        std::string summary = song ? *song : std::string();
        if (!byline.empty()) summary += (summary.empty() ? "" : "\n") + byline;
        return summary;
    }
    if (type.starts_with("image/")) return std::nullopt;
    return text;
}

bool Dent::isIncoming() const {
    auto type = contentType().value_or("");
    if (type == "message/rfc822") {
        auto text = contentText();
        return text && text->starts_with("Delivered-To:");
    }
    if (type == "application/x.sms") {
        auto sms = smsContent();
        return sms && sms->get("inbound").boolValue();
    }
    if (type == "application/x.call-log")
        return callContent().value_or(base::Dictionary()).get("type").intValue() != 2;
    return false;
}

std::shared_ptr<gfx::Image> Dent::personImage() const {
    const auto* type = values_.getString("imageType");
    if (!type || type->rfind("image/", 0) != 0) return nullptr;
    return imageFromBase64(values_.get("image"));
}

std::shared_ptr<gfx::Image> Dent::photo() const {
    return imageFromBase64(values_.get("content"));
}

std::optional<base::Data> Dent::textData() const {
    const base::Value type = values_.get("contentType");
    if (!type.isString()) {
        base::Log::warning("WARNING: Bad content-type field class: %s", type.isNull() ? "nil" : "not a text");
        return std::nullopt;
    }
    if (type.string().rfind("text/", 0) != 0) return std::nullopt;
    const base::Value content = values_.get("content");
    if (!content.isString()) {
        base::Log::warning("WARNING: Bad content field class: %s", content.isNull() ? "nil" : "not a text");
        return std::nullopt;
    }
    return base::Crypto::base64DecodeLenient(content.string());
}

void Dent::requestThumbnailImageWithCompletion(DentImageCompletion completion, DentImageFailure failure) {
    auto self = sharedSelf();
    if (auto picture = personImage()) {
        if (completion) completion(picture, self);
        return;
    }
    auto answer = [self, completion, failure](std::shared_ptr<gfx::Image> image) {
        if (image) {
            if (completion) completion(image, self);
        } else if (failure) {
            failure(self);
        }
    };
    if (requestImage(imageURL(), imageDigest(), answer)) return;
    base::DispatchQueue::main()->async([answer] { answer(nullptr); });
}

void Dent::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    requestThumbnailImageWithCompletion(
        [completion = std::move(completion)](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent> dent) {
            if (completion) completion(std::move(image), std::move(dent));
        },
        [failure = std::move(failure)](std::shared_ptr<Dent> dent) {
            if (failure) failure(std::move(dent));
        });
}

void Dent::requestFullsizeImageWithCompletion(DentImageCompletion completion) {
    auto self = sharedSelf();
    auto answer = [self, completion](std::shared_ptr<gfx::Image> image) {
        if (completion) completion(image, self);
    };
    if (!requestImage(contentURL(), digest(), answer) && completion) completion(nullptr, self);
}

namespace {

// The icons fetched from provider-type links, by object digest (main thread only). Every record of a type
// links the same object: one download and one picture serve them all, and a view given the picture it
// already shows has nothing to draw again. An icon is kept only while something shows it.
struct LinkedTypeIcons {
    std::map<std::string, std::weak_ptr<gfx::Image>> pictures;
    std::map<std::string, std::vector<std::function<void(std::shared_ptr<gfx::Image>)>>> waiting;
};

LinkedTypeIcons& linkedTypeIcons() {
    static LinkedTypeIcons icons;
    return icons;
}

// Answers the picture at `url` with `digest` (at once when a record shows it already); false without keys.
bool requestLinkedTypeIcon(const std::optional<std::string>& url, const std::optional<std::string>& digest,
                           std::function<void(std::shared_ptr<gfx::Image>)> answer) {
    if (!url || !digest) return false;
    auto& icons = linkedTypeIcons();
    if (auto kept = icons.pictures.find(*digest); kept != icons.pictures.end()) {
        if (auto picture = kept->second.lock()) {
            answer(picture);
            return true;
        }
        icons.pictures.erase(kept);
    }
    auto& waiting = icons.waiting[*digest];
    waiting.push_back(std::move(answer));
    if (waiting.size() > 1) return true;  // joins the download under way
    const std::string key = *digest;
    const bool asked = requestImage(url, digest, [key](std::shared_ptr<gfx::Image> picture) {
        auto& icons = linkedTypeIcons();
        auto answers = std::move(icons.waiting[key]);
        icons.waiting.erase(key);
        if (picture) icons.pictures[key] = picture;
        for (auto& answer : answers) answer(picture);
    });
    if (!asked) icons.waiting.erase(key);
    return asked;
}

}  // namespace

void Dent::requestProviderTypeIconWithCompletion(DentImageCompletion completion) {
    auto self = sharedSelf();
    auto answerLinked = [self, completion, url = text("providerTypeImageURL"),
                         digest = text("providerTypeImageDigest")] {
        auto answer = [self, completion](std::shared_ptr<gfx::Image> image) {
            if (completion) completion(image, self);
        };
        if (!requestLinkedTypeIcon(url, digest, answer) && completion) completion(nullptr, self);
    };
    if (!self) {
        answerLinked();
        return;
    }
    // Until the types are known nothing is fetched: a type the application ships a mark for shows that mark,
    // not the backend's picture first and the mark later.
    ModelHooks::installed().providerTypeOf(
        self, [self, completion, answerLinked](std::shared_ptr<ProviderType> type) {
            if (auto mark = type ? type->bundledImage() : nullptr) {
                if (completion) completion(mark, self);
                return;
            }
            answerLinked();
        });
}

void Dent::requestContentWithCompletion(ContentCompletion completion) {
    requestContentWithCompletion(
        DentContentCompletion([completion = std::move(completion)](
                                  const std::optional<base::Data>& data, std::shared_ptr<Dent> dent,
                                  const std::optional<std::string>& contentType) {
            if (completion) completion(data, std::move(dent), contentType);
        }));
}

void Dent::requestContentWithCompletion(DentContentCompletion completion) {
    auto self = sharedSelf();
    const std::optional<std::string> type = actualContentType() ? actualContentType() : dentContentType();
    auto url = contentURL();
    auto object = digest();
    std::optional<net::URL> parsed = url ? net::URL::parse(*url) : std::nullopt;
    if (!url || !object || !parsed) {
        if (completion) completion(std::nullopt, self, std::nullopt);
        return;
    }
    ContentManager::manager().requestContentWithURL(
        *parsed, *object, [self, type, completion](const std::optional<base::Data>& data) {
            if (self) self->setContentData(data);
            if (completion) completion(data, self, type);
        });
}

std::shared_ptr<DentFilter> Dent::dentFilter() const {
    const std::string label = capitalized(text("category").value_or("document"));
    base::Array ids{dentId()};
    if (auto title = this->title()) {
        if (auto subdents = subItemIds())
            for (const auto& id : *subdents) ids.push_back(id);
        std::string description =
            base::format(base::Bundle::main().localizedString("dent-filter-description"), label, *title);
        return DentFilter::withDentIds(ids, description);
    }
    return DentFilter::withDentIds(ids, label);
}

DentFilterPtr Dent::dentFilterMergedWith(const DentFilterPtr& filter) const {
    return filterMerging(filter, dentFilter());
}

std::optional<std::vector<std::string>> Dent::categories() const {
    return std::vector<std::string>{text("category").value_or("document")};
}

bool Dent::respondsTo(Optional operation) const {
    switch (operation) {
        case Optional::TitleIcon:
        case Optional::SearchTokens:
        case Optional::HasContactData:
        case Optional::ActivityItemProvider:
        case Optional::ItemTitle:
        case Optional::ItemIcon:
        case Optional::SubItemIds:
        case Optional::RequestContent:
            return true;
        default:
            return false;
    }
}

std::shared_ptr<DentContentProvider> Dent::contentProvider() const {
    auto self = sharedSelf();
    return std::make_shared<DentContentProvider>(self ? self : copy());
}

ActivityItemProviderPtr Dent::activityItemProvider() const {
    return contentProvider();
}

std::vector<Dent::DaySection> Dent::groupDentsByDays(const std::vector<std::shared_ptr<Dent>>& dents) {
    std::vector<DaySection> sections;
    for (const auto& dent : dents) {
        const auto day = dent->timestampDay();
        if (!sections.empty() && sections.back().day == day) {
            sections.back().dents.push_back(dent);
            continue;
        }
        sections.push_back({day, {dent}});
    }
    return sections;
}

}  // namespace murvel
