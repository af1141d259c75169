// Showing a filter: its title and description, its category titles, its colour, its area in degrees and
// by place name (looked up and cached), its period in words, and the debugging text of a tree.
#include "model/DentFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "base/Bundle.h"
#include "base/Calendar.h"
#include "base/DateIntervalFormatter.h"
#include "base/Format.h"
#include "base/Log.h"
#include "model/HTMLColor.h"
#include "model/KindColors.h"
#include "model/ReverseGeolocationLookup.h"

namespace murvel {

namespace {

// The comma goes in ahead of each title once there is text, so an empty array gives an empty
// string and a single name gives its title alone. A name without a translation still contributes a
// title, because filterCategoryTitle falls back to "document".
std::string joinedCategoryTitles(const base::Array& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += DentFilter::filterCategoryTitle(name.stringValue());
    }
    return text;
}

double numberIn(const base::Dictionary& n, std::string_view key) {
    return n.get(key).doubleValue();
}

// Degrees and minutes of one coordinate, with the letter for its sign.
std::string degreesAndMinutes(double value, const char* positive, const char* negative) {
    // Works in whole seconds cut toward zero, so degrees and minutes come from one integer and the
    // minutes stay between 0 and 59. For -33.75 this is -121500; the magnitude divides into 33
    // degrees with 2700 seconds over, which is 45 minutes, with the negative letter.
    const double seconds = std::trunc(value * 3600);
    // The clamp must come before the cast, since converting a double outside the integer's range
    // is undefined. The 64-bit type lets even the lowest bound be negated on the next line. A
    // value less than one second below zero becomes 0 and takes the positive letter.
    const auto s = static_cast<std::int64_t>(std::clamp(seconds, -2147483648.0, 2147483647.0));
    const auto magnitude = s < 0 ? -s : s;
    return base::format("%d° %d' %@", magnitude / 3600, (magnitude % 3600) / 60, s < 0 ? negative : positive);
}

// Goes through an integer to drop fractions of a second, then splits the moment with the current
// calendar. A component the calendar leaves unset prints as zeros.
std::string filterDateText(const base::Value& seconds) {
    const auto whole = static_cast<double>(static_cast<std::int64_t>(seconds.doubleValue()));
    auto c = base::Calendar::current().components(base::Date(whole));
    return base::format("[%04d-%02d-%02d %02d:%02d:%02d]", c.year.value_or(0), c.month.value_or(0),
                        c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
}

// Puts the closing parentheses around one node's text, so nested nodes stay distinguishable. With
// the displayValue "Work" and the text X the result is ('Work': X); a missing or empty
// displayValue gives (X).
std::string filterKeyValueText(const base::Dictionary& n, const std::string& text) {
    const auto* display = n.getString("displayValue");
    if (display && !display->empty()) return base::format("('%@': %@)", *display, text);
    return base::format("(%@)", text);
}

}  // namespace

// The lock is held until the returned copy has been made, so the caller gets a string that a later
// setter cannot alter. The same mutex guards both cached names.
std::optional<std::string> DentFilter::geoDescriptionString() const {
    std::lock_guard lock(geoMutex_);
    return geoDescriptionString_;
}

// Passing nullopt empties the cache, after which the next request goes back to the lookup.
void DentFilter::setGeoDescriptionString(std::optional<std::string> s) {
    std::lock_guard lock(geoMutex_);
    geoDescriptionString_ = std::move(s);
}

std::optional<std::string> DentFilter::geoTitleString() const {
    std::lock_guard lock(geoMutex_);
    return geoTitleString_;
}

void DentFilter::setGeoTitleString(std::optional<std::string> s) {
    std::lock_guard lock(geoMutex_);
    geoTitleString_ = std::move(s);
}

// A filter without a tree and a tree without a title both give the empty string, so a caller
// cannot tell them apart here.
std::string DentFilter::title() const {
    if (!filter_) return {};
    return titleFromFilterDictionary(*filter_).value_or("");
}

// Tries the sources in a fixed order: the node's displayValue, then its first token, then its
// categories. The presence of displayValue is enough to win, even when its text is empty. A node
// with none of the three, such as a plain "and", has no title.
std::optional<std::string> DentFilter::titleFromFilterDictionary(const base::Dictionary& n) {
    if (n.contains("displayValue")) return n.get("displayValue").stringValue();
    if (auto tokens = n.getArray("tokens"); tokens && !tokens->empty()) {
        const auto& first = tokens->front();
        // A token is itself a dictionary that can carry a displayValue, so the same rules apply
        // one level down. Tokens after the first play no part in the title.
        if (const auto* token = first.getDictionary()) return titleFromFilterDictionary(*token);
        if (const auto* word = first.getString()) return *word;
        // A first token that is neither dictionary nor string ends the search with no title; the
        // categories are not tried after it.
        base::Log::error("DentFilter failure: %s", base::format("%@", first).c_str());
        return std::nullopt;
    }
    if (auto names = n.getArray("categories"); names && !names->empty()) return joinedCategoryTitles(*names);
    return std::nullopt;
}

// Unlike the title, this accepts displayValue just when it is a string. Failing that, a list of
// ids is summed up by its length, so three ids read "3 items".
std::optional<std::string> DentFilter::filterDescription() const {
    if (auto display = stringKey("displayValue")) return display;
    if (isOperation("inDentIds"))
        if (auto ids = arrayKey("ids")) return base::format("%d items", static_cast<int>(ids->size()));
    return std::nullopt;
}

// Reads the categories of the root node; without such a list the result is empty.
std::string DentFilter::categoriesDescription() const {
    return joinedCategoryTitles(categories().value_or(base::Array()));
}

std::string DentFilter::filterCategoryTitle(std::string_view category) {
    const auto key = "category-title-" + std::string(category);
    auto text = base::Bundle::main().localizedString(key);
    // Getting the key back unchanged is taken to mean that no translation exists, and the generic
    // title stands in for it.
    return text == key ? std::string("document") : text;
}

std::string DentFilter::filterHTMLColor() const {
    if (isOperation("inCategories")) {
        // Built on the first call and kept, so later calls pay just for the lookup.
        static const std::map<std::string, std::string, std::less<>> table = {
            {"message", KindColors::filterMessage}, {"document", KindColors::filterDocument},
            {"media", KindColors::filterMedia},     {"event", KindColors::filterEvent},
            {"contact", KindColors::filterContact},
        };
        // The search key is the whole comma-joined list, so a colour of its own goes to a filter
        // with exactly one listed category. "message" finds its entry, while "message,document"
        // matches none and takes filterOther.
        auto entry = table.find(categoriesKey());
        return entry == table.end() ? KindColors::filterOther : entry->second;
    }
    // An "or" at the root is coloured as a place whatever its disjuncts are.
    if (isOperation("inArea") || isOperation("or")) return KindColors::filterPlace;
    if (isOperation("inPeriod")) return KindColors::filterOther;
    if (isOperation("inSearchTokens")) {
        auto types = deetTypes();
        // deetTypes returns distinct names, so two person tokens still count as one type and get
        // the person colour. A person token beside a tag token makes two types and falls through
        // to the token colour.
        if (types && types->size() == 1 && types->front() == "person") return KindColors::filterPerson;
        return KindColors::filterTokens;
    }
    if (isOperation("inTextTokens")) return KindColors::filterTokens;
    if (isOperation("inProviderTypes")) return KindColors::filterSources;
    return KindColors::filterOther;
}

gfx::Color DentFilter::filterColor() const {
    // A colour text that cannot be turned into a colour shows as dark grey, so the caller gets a
    // usable colour either way.
    return HTMLColor::colorWithHTMLColor(filterHTMLColor()).value_or(gfx::Color::darkGray());
}

// Names the centre of the area, which is the lower corner plus half of each span. A minLatitude of
// 40 with a latitudeSpan of 2 gives 41° 0' N; a minLongitude of -10 with a longitudeSpan of 4
// gives 8° 0' W.
std::string DentFilter::regionDescription() const {
    const auto n = filterWithJunkRemoval();
    const double latitude = numberIn(n, "minLatitude") + numberIn(n, "latitudeSpan") * 0.5;
    const double longitude = numberIn(n, "minLongitude") + numberIn(n, "longitudeSpan") * 0.5;
    return degreesAndMinutes(latitude, "N", "S") + " " + degreesAndMinutes(longitude, "E", "W");
}

Coordinate DentFilter::regionBottomLeftPoint() const {
    const auto n = filterWithJunkRemoval();
    return {numberIn(n, "minLatitude"), numberIn(n, "minLongitude")};
}

// The tree stores one corner and two spans, so the opposite corner is worked out on each call by
// adding them.
Coordinate DentFilter::regionTopRightPoint() const {
    const auto n = filterWithJunkRemoval();
    return {numberIn(n, "minLatitude") + numberIn(n, "latitudeSpan"),
            numberIn(n, "minLongitude") + numberIn(n, "longitudeSpan")};
}

// With a cached name the completion runs before this method returns; otherwise it runs when the
// lookup answers. Callers must cope with both orders. Requests made before the first answer each
// start a lookup of their own.
void DentFilter::geoDescriptionWithCompletionHandler(NameCompletion completion) {
    if (auto cached = geoDescriptionString()) {
        completion(cached);
        return;
    }
    // The corners go in as top right first, then bottom left.
    auto lookup = ReverseGeolocationLookup::withRegion(regionTopRightPoint(), regionBottomLeftPoint());
    lookup->lookupWithCompletionHandler(
        [filter = self(), completion = std::move(completion)](std::optional<std::string> name) {
            // A failed lookup caches nothing, so the next request tries again.
            if (name) filter->setGeoDescriptionString(name);
            completion(name);
        });
}

void DentFilter::geoTitleWithCompletionHandler(NameCompletion completion) {
    if (auto cached = geoTitleString()) {
        completion(cached);
        return;
    }
    auto lookup = ReverseGeolocationLookup::withRegion(regionTopRightPoint(), regionBottomLeftPoint());
    // The lookup is captured as well, because the callback reads the chosen name from it and not
    // from the answer.
    lookup->detailedLookupWithCompletionHandler([filter = self(), lookup, completion = std::move(completion)](
                                                    std::optional<base::Dictionary> answer) {
        // Here the answer matters just by its presence: without one the caller gets nullopt and
        // the cached title stays as it was.
        if (!answer) {
            completion(std::nullopt);
            return;
        }
        auto name = lookup->selectedLocationName();
        filter->setGeoTitleString(name);
        completion(name);
    });
}

// A formatter made once for the process: with a template when one is given, else with the two styles.
static const base::DateIntervalFormatter* makeIntervalFormatter(base::DateStyle date, base::DateStyle time,
                                                                const char* skeleton = nullptr) {
    // The formatter is never deleted, so the references handed out by the three accessors below
    // stay valid until the process ends. When a skeleton is given, both style arguments are
    // ignored.
    auto* formatter = new base::DateIntervalFormatter();
    if (skeleton) {
        formatter->setDateTemplate(skeleton);
    } else {
        formatter->setDateStyle(date);
        formatter->setTimeStyle(time);
    }
    return formatter;
}

const base::DateIntervalFormatter& DentFilter::hourDateFormatter() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const auto* formatter = makeIntervalFormatter(base::DateStyle::Medium, base::DateStyle::Short);
    return *formatter;
}

const base::DateIntervalFormatter& DentFilter::dayDateFormatter() {
    static const auto* formatter = makeIntervalFormatter(base::DateStyle::Medium, base::DateStyle::None);
    return *formatter;
}

const base::DateIntervalFormatter& DentFilter::monthDateFormatter() {
    // The two None styles merely fill the parameters, as the template takes their place.
    static const auto* formatter =
        makeIntervalFormatter(base::DateStyle::None, base::DateStyle::None, "yyyyMMM");
    return *formatter;
}

std::string DentFilter::periodDescription() const {
    const auto n = filterWithJunkRemoval();
    const base::Date from(numberIn(n, "from"));
    base::Date to(numberIn(n, "to"));
    const auto calendar = base::Calendar::current();
    // An end given as the last second of a minute, hour or day reads as the start of the next one.
    if (calendar.component(base::CalendarUnit::Second, to) == 59)
        to = calendar.dateByAdding(base::CalendarUnit::Second, 1, to);
    // Day is the largest unit asked for, so longer periods come back as a day count instead of
    // being split into months.
    const auto span = calendar.components(base::CalendarUnit::Day | base::CalendarUnit::Hour |
                                              base::CalendarUnit::Minute | base::CalendarUnit::Second,
                                          from, to);
    const bool wholeDays =
        span.hour.value_or(0) == 0 && span.minute.value_or(0) == 0 && span.second.value_or(0) == 0;
    // Times are dropped for whole days and from five full days upward. A span of 4 days and 23
    // hours still shows them.
    const auto& formatter = span.day.value_or(0) > 4 || wholeDays ? dayDateFormatter() : hourDateFormatter();
    return formatter.string(from, to);
}

std::string DentFilter::description() const {
    return describeFilterDictionary(filterWithJunkRemoval());
}

// Builds the text from the leaves up: each child is described by a recursive call, and the
// parentheses are added at the end. An "or" whose children read (A), (B) and (C) becomes ((A) :or:
// (B) :or: (C)).
std::string DentFilter::describeFilterDictionary(const base::Dictionary& n) {
    const auto op = n.get("operation").stringValue();
    std::string text;
    if (op == "and" || op == "or") {
        auto children = n.getArray(op == "and" ? "conjuncts" : "disjuncts");
        // An empty conjunction holds for everything and an empty disjunction for nothing; a
        // missing list counts as empty. This returns early, so a displayValue on such a node is
        // not printed.
        if (!children || children->empty()) return op == "and" ? "(match anything)" : "(match nothing)";
        for (const auto& child : *children) {
            const auto* d = child.getDictionary();
            auto childText = d ? describeFilterDictionary(*d) : base::format("%@", child);
            text = text.empty() ? childText : base::format("%@ :%@: %@", text, op, childText);
        }
    } else if (op == "not") {
        auto operand = n.getDictionary("operand");
        text = base::format("not: %@", operand ? describeFilterDictionary(*operand) : std::string("(null)"));
    } else if (op == "inCategories" || op == "inDentIds" || op == "inTextTokens" || op == "inProviderTypes") {
        const char* head = op == "inCategories"   ? "categories:"
                           : op == "inDentIds"    ? "Dent ID's:"
                           : op == "inTextTokens" ? "Text Tokens:"
                                                  : "providers:";
        // Text tokens are quoted so that one containing spaces can be told from two tokens.
        const char* each = op == "inTextTokens" ? "%@ '%@'" : "%@ %@";
        auto list = n.getArray(op == "inCategories"   ? "categories"
                               : op == "inDentIds"    ? "ids"
                               : op == "inTextTokens" ? "tokens"
                                                      : "providerTypes");
        text = head;
        if (list)
            for (const auto& item : *list) text = base::format(each, text, item);
    } else if (op == "inSearchTokens") {
        text = "Search Tokens:";
        if (auto tokens = n.getArray("tokens"))
            for (const auto& t : *tokens) {
                const auto* token = t.getDictionary();
                // Entries that are not dictionaries have no name or value to print and are passed
                // over.
                if (!token) continue;
                text = base::format("%@ (%@: %@ '%@')", text, token->get("name"), token->get("value"),
                                    token->get("displayValue"));
            }
    } else if (op == "inPeriod") {
        text = base::format("inPeriod: %@ .. %@", filterDateText(n.get("from")), filterDateText(n.get("to")));
    } else if (op == "inArea") {
        // Prints the stored corner and spans unchanged, not the centre that regionDescription
        // shows.
        text = base::format("inArea: SW(%f, %f) - span(%f, %f)", numberIn(n, "minLatitude"),
                            numberIn(n, "minLongitude"), numberIn(n, "latitudeSpan"),
                            numberIn(n, "longitudeSpan"));
    } else {
        // An operation without a branch above stays visible by name: "foo" reads (foo(?)).
        text = base::format("%@(?)", op);
    }
    return filterKeyValueText(n, text);
}

}  // namespace murvel
