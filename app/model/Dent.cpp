// The record's values and what is read straight from them: identity and copies, its time and age, its
// location, its tags, the phone number of a message or call, its own filter for the action wheel, and the
// runs of records of one day.
#include "model/Dent.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Vello/RequestHelpers.h"
#include "base/BlockAllocator.h"
#include "base/Bundle.h"
#include "base/Clock.h"
#include "base/DateFormatter.h"
#include "base/Format.h"
#include "base/Json.h"
#include "model/DentFilter.h"
#include "model/DentSupport.h"

namespace murvel {

namespace {

std::tm localTime(double seconds) {
    // Rounding down keeps times before the epoch in the right second: -0.5 becomes -1, where a
    // plain cast would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

double startOf(double seconds, bool month) {
    std::tm tm = localTime(seconds);
    if (month) tm.tm_mday = 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // The flag from localtime_r belongs to the original time of day. On a day when the clocks
    // change, midnight may differ, so -1 leaves it to mktime to find out.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

std::string format(const char* fmt, double number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, number);
    return buffer;
}

std::string mediumDate(double seconds) {
    // Built at the first call and shared by the later ones.
    static const base::DateFormatter formatter(base::DateStyle::Medium, base::DateStyle::None);
    return formatter.string(base::Date(seconds));
}

// Both numbers are needed, but their range is not checked here: hasLocation() and coordinate()
// test isValid() themselves, while locationOrigin() takes the pair as it was read.
std::optional<Coordinate> coordinateIn(const base::Value& location) {
    const auto* d = location.getDictionary();
    if (!d) return std::nullopt;
    auto lat = secondsOf(d->get("latitude")), lon = secondsOf(d->get("longitude"));
    if (!lat || !lon) return std::nullopt;
    return Coordinate{*lat, *lon};
}

std::string capitalized(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        // Digits count as letters, so "3D" becomes "3d", while any other character starts a new
        // word: "voice-MEMO" becomes "Voice-Memo". The cast is needed because a negative char is
        // not a valid argument for these functions.
        const bool letter = std::isalnum(static_cast<unsigned char>(c));
        if (letter)
            c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        start = !letter;
    }
    return out;
}

}  // namespace

Dent::Dent(const base::Dictionary& dictionary) : values_(nonNullObjectsAndKeys(dictionary)) {}

Dent::Dent(base::Dictionary object, AnswerObject) : values_(std::move(object)) {
    // Nothing else holds the object: it loses its nulls where it is. Most answers have none, and looking
    // costs less than the removal's pass, which readies every entry for a change.
    for (const auto& entry : values_) {
        if (entry.second.isNull()) {
            values_.removeNullEntries();
            // One call removes all nulls and changes the dictionary being walked, so the loop must
            // not go on after it.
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
    // A value of another type counts as missing; a number is not converted.
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

std::uint64_t Dent::hash() const {
    return static_cast<std::uint64_t>(dentId().intValue());
}

bool Dent::isEqual(const Dent& other) const {
    const auto* mine = values_.find("dentId");
    const auto* theirs = other.values_.find("dentId");
    // Without a numeric "dentId" a record equals nothing, not even itself.
    return mine && theirs && mine->isNumber() && theirs->isNumber() && *mine == *theirs;
}

// The values and the content data are carried over, the kept tag list is not: the copy builds its
// own from its values at the first read.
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
        // The year in tm counts from 1900 and the month from 0, hence the two additions.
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
    // Converting a negative double to an unsigned type is undefined, so a missing, zero or
    // negative time gives 0. A fraction is cut off: 12.9 becomes 12.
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
    // Negative for a past date: its size is the age in seconds. Each range below includes its
    // younger end and excludes the older one, so an age of exactly 10 is "10 secs ago", no longer
    // "just now".
    double t = *date - base::Clock::current().now();
    if (t > -10 && t <= 0) return "just now";
    if (t > -60 && t <= -10) return format("%0.0f secs ago", -t);
    if (t > -120 && t <= -60) return format("%0.0f min ago", t / -60);
    if (t > -3600 && t <= -120) return format("%0.0f mins ago", t / -60);
    if (t > -7200 && t <= -3600) return format("%0.0f hour ago", t / -3600);
    // The count is rounded, not cut: an age of 20000 seconds is 5.56 hours and reads "6 hours
    // ago".
    if (t > -86400 && t <= -7200) return format("%0.0f hours ago", t / -3600);
    if (t > -172800 && t <= -86400) return format("%0.0f day ago", t / -86400);
    if (t > -604800 && t <= -172800) return format("%0.0f days ago", t / -86400);
    if (t > -1209600 && t <= -604800) return format("%0.0f week ago", t / -604800);
    if (t > -2419200 && t <= -1209600) return format("%0.0f weeks ago", t / -604800);
    // Reached by ages of four weeks or more and also by dates in the future, where t is positive
    // and fits none of the ranges.
    return mediumDate(*date);
}

bool Dent::hasLocation() const {
    auto c = coordinateIn(values_.get("location"));
    return c && c->isValid();
}

Coordinate Dent::coordinate() const {
    auto c = coordinateIn(values_.get("location"));
    // A missing, incomplete or out-of-range location gives the same invalid coordinate, so callers
    // have one case to test.
    return c && c->isValid() ? *c : Coordinate::invalid();
}

void Dent::setCoordinate(Coordinate coordinate) {
    // The change is made on a copy and handed to setValues(), which replaces the values in one
    // step and calls didChange().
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
        // The name alone decides; whether the token's value can be read is left to
        // locationOrigin().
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
        // The value is a string that itself holds JSON, such as {"latitude": 52.5, "longitude":
        // 13.4}, and so needs a parse of its own.
        auto parsed = base::Json::parse(*value);
        if (!parsed) continue;
        // The loop goes on after a match, so the last readable origin wins; an unreadable one
        // leaves the earlier result in place.
        if (auto c = coordinateIn(*parsed)) origin = *c;
    }
    return origin;
}

std::vector<DeetSearchTokenPtr> Dent::searchTokens() const {
    // The caller gets its own list, but the tokens in it are shared with the record.
    return keptSearchTokens();
}

const std::vector<DeetSearchTokenPtr>& Dent::keptSearchTokens() const {
    // Built at the first read. An empty optional means "not built yet", which differs from a built
    // list without tags, so a record without tags is not scanned again.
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
    // The tag joins the kept list alone; the "searchTokens" array in values_ stays as it was.
    searchTokens_->push_back(std::move(token));
    didChange("searchTokens");
}

void Dent::removeSearchTokenWithDeetType(const std::string& deetType, const std::string& value) {
    // Called for its effect: it fills searchTokens_, which the next line dereferences.
    keptSearchTokens();
    auto& list = *searchTokens_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const DeetSearchTokenPtr& t) {
                                  // Type and value decide, the display value does not count, and
                                  // every match goes. hasSearchToken() is stricter, as isEqual()
                                  // compares the display value too.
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
    // Lowers a copy of the first n characters, ASCII letters only, so "FROM: " matches while the
    // title itself stays unchanged.
    auto lowerPrefix = [&](std::size_t n) {
        std::string p = title->substr(0, n);
        for (auto& c : p)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return p;
    };
    // The size tests ask for at least one character after the prefix. "From: 555-0100" gives
    // "555-0100"; a title with neither prefix leaves this empty, which the check below rejects.
    std::optional<std::string> number;
    if (title->size() > 6 && lowerPrefix(6) == "from: ")
        number = title->substr(6);
    else if (title->size() >= 5 && lowerPrefix(4) == "to: ")
        number = title->substr(4);
    if (!isValidPhoneNumber(number)) return std::nullopt;
    return number;
}

bool Dent::isValidPhoneNumber(const std::optional<std::string>& text) {
    // The limits count blanks and punctuation as well as digits.
    if (!text || text->size() < 3 || text->size() > 15) return false;
    return std::all_of(text->begin(), text->end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-';
    });
}

std::shared_ptr<DentFilter> Dent::dentFilter() const {
    const std::string label = capitalized(text("category").value_or("document"));
    // The record's own id comes first. Ids of sub-items join it only when there is a title;
    // without one the filter covers this record alone and the label is its whole description.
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
        // Operations not listed are answered with false, so a newly supported one needs a case
        // above.
        default:
            return false;
    }
}

std::vector<Dent::DaySection> Dent::groupDentsByDays(const std::vector<std::shared_ptr<Dent>>& dents) {
    std::vector<DaySection> sections;
    for (const auto& dent : dents) {
        const auto day = dent->timestampDay();
        // Only the latest section is compared, so the records must arrive ordered by date: days A,
        // B, A give three sections. Neighbours without a date compare equal and share a section
        // that has no day.
        if (!sections.empty() && sections.back().day == day) {
            sections.back().dents.push_back(dent);
            continue;
        }
        sections.push_back({day, {dent}});
    }
    return sections;
}

}  // namespace murvel
