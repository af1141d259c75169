// The people and tag lists: who and which tags occur in the records a filter finds, in alphabetic, time or
// count order with their sections, the indexes of those sections, the most used tags and the tags that
// start with a prefix.
#include "Queries.h"

#include "QueryJson.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <set>
#include <vector>

namespace backend {

using namespace queryjson;

namespace {

// Gives the section letter of a name: "berlin" falls in "B", an empty name or one that starts with
// a digit in "#". The sort orders and indexJson both rely on it and have to agree.
std::string partitionOf(const std::string& name) {
    if (!name.empty()) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    }
    return "#";
}

// The section a person falls in, in the order of the list: the initial ("alphabetic"), how recently the
// person occurred ("time": this week, this month, this year, else the year), or how often ("count": a band).
std::string personPartition(const std::string& order, const std::string& displayName, std::int64_t count,
                            double last, double now) {
    if (order == "count") {
        // The floors must stay in falling order, as the first one reached wins: a count of 37
        // fails 100 and 50 and gives "20+". Only counts below 2 get past the loop.
        static const std::pair<std::int64_t, const char*> bands[] = {{100, "100+"}, {50, "50+"}, {20, "20+"},
                                                                     {10, "10+"},   {5, "5+"},   {2, "2+"}};
        for (const auto& [floor, name] : bands)
            if (count >= floor) return name;
        return "1";
    }
    if (order == "time") {
        // The limits are rolling ages in seconds, not calendar weeks or months. A date in the
        // future has a negative age and counts as this week.
        const double age = now - last;
        if (age < 7 * 86400.0) return "This week";
        if (age < 31 * 86400.0) return "This month";
        auto yearOf = [](double t) {
            std::time_t when = static_cast<std::time_t>(t);
            std::tm parts{};
            gmtime_r(&when, &parts);
            return parts.tm_year + 1900;
        };
        // Only ages of 31 days or more get here. With now at 20 January 2024, a last date of 25
        // December 2023 is still "This month", but 10 December 2023 is 41 days back and gives
        // "2023".
        if (yearOf(last) == yearOf(now)) return "This year";
        return std::to_string(yearOf(last));
    }
    return partitionOf(displayName);
}

// Takes the initials of words split at spaces, two at most: "Anna Maria Berg" gives "AM". A word
// that does not start with a letter adds nothing, so "3 Bears" gives "B".
std::string abbreviation(const std::string& name) {
    std::string out;
    bool start = true;
    for (char ch : name) {
        if (ch == ' ') {
            start = true;
        } else if (start) {
            if (std::isalpha(static_cast<unsigned char>(ch)))
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            start = false;
            if (out.size() == 2) break;
        }
    }
    return out;
}

}  // namespace

// The order of the first six fields matters, since personsFor fills them by position from the
// columns of its query. phones and emails hold JSON text that people writes out as it is.
struct Queries::Person {
    std::string id, fullName, displayName, imageDigest, phones, emails;
    std::int64_t count = 0;
    double last = 0;
};

struct Queries::TagEntry {
    std::string name, value, displayValue;
    int category = 1;
    std::int64_t count = 0;
    double last = 0;
    std::string imageDigest;  // the latest picture that carries the tag
    // Starts below 0 so that a picture dated 0, the default of a record without a date, can still
    // be taken.
    double pictureDate = -1;
};

// Counts first and looks up names after: person tokens give each id its count and latest date,
// then the persons table supplies the rest. Ids without a row there, and persons merged into
// another, drop out.
std::vector<Queries::Person> Queries::personsFor(const Filter& filter, const std::string& order,
                                                 const Reach& reach) {
    std::map<std::string, std::pair<std::int64_t, double>> seen;  // person id -> count, latest date
    for (const auto& r : archive_.select(filter, reach)) {
        for (const auto& t : r->tokens) {
            if (t.name != "person") continue;
            auto& s = seen[t.value];
            ++s.first;
            s.second = std::max(s.second, r->date);
        }
    }
    std::vector<Person> out;
    auto st = archive_.db().prepare(
        "SELECT id, full_name, display_name, COALESCE(image_digest, ''), phones, emails FROM persons "
        "WHERE merged_into IS NULL");
    while (st.step()) {
        Person p{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
        auto it = seen.find(p.id);
        if (it == seen.end()) continue;
        p.count = it->second.first;
        p.last = it->second.second;
        out.push_back(std::move(p));
    }
    // Sections come first, and "#" goes behind the letters although its character code is lower;
    // within a section case is ignored. indexJson needs this grouping to see each section as one
    // run.
    auto alphabetic = [](const Person& a, const Person& b) {
        auto pa = partitionOf(a.displayName), pb = partitionOf(b.displayName);
        if (pa != pb) return pa == "#" ? false : pb == "#" ? true : pa < pb;
        return lowerCase(a.displayName) < lowerCase(b.displayName);
    };
    if (order == "count") {
        std::sort(out.begin(), out.end(), [&](const Person& a, const Person& b) {
            return a.count != b.count ? a.count > b.count : alphabetic(a, b);
        });
    } else if (order == "time") {
        std::sort(out.begin(), out.end(), [&](const Person& a, const Person& b) {
            return a.last != b.last ? a.last > b.last : alphabetic(a, b);
        });
    } else {
        std::sort(out.begin(), out.end(), alphabetic);
    }
    return out;
}

// Gathers the tokens named "tag" or "tagfenro" into one entry per token name and lower-case value.
// "Beach" and "beach" thus share an entry, while the same value under both names stays two.
std::vector<Queries::TagEntry> Queries::tagsFor(const Filter& filter, const std::string& order,
                                                const Reach& reach) {
    std::map<std::pair<std::string, std::string>, TagEntry> seen;
    for (const auto& r : archive_.select(filter, reach)) {
        std::set<std::pair<std::string, std::string>> counted;  // a record counts once for each of its tags
        for (const auto& t : r->tokens) {
            if (t.name != "tag" && t.name != "tagfenro") continue;
            std::pair<std::string, std::string> tagKey{t.name, lowerCase(t.value)};
            // insert reports false when this record already had the tag, so a record with both
            // "Beach" and "beach" adds 1 to the count, not 2.
            if (!counted.insert(tagKey).second) continue;
            auto& e = seen[tagKey];
            // A count of 0 marks an entry that seen has just created. Spelling, display value and
            // category come from the first token met and stay.
            if (e.count == 0) e = TagEntry{t.name, t.value, t.displayValue, t.category, 0, 0, {}, -1};
            ++e.count;
            e.last = std::max(e.last, r->date);
            // Only records of category "image" lend their picture. The comparison is strict, so of
            // two pictures with the same date the first one met stays.
            if (!r->imageDigest.empty() && r->category == "image" && r->date > e.pictureDate) {
                e.imageDigest = r->imageDigest;
                e.pictureDate = r->date;
            }
        }
    }
    std::vector<TagEntry> out;
    for (auto& [k, e] : seen) out.push_back(std::move(e));
    auto alphabetic = [](const TagEntry& a, const TagEntry& b) {
        auto pa = partitionOf(a.displayValue), pb = partitionOf(b.displayValue);
        if (pa != pb) return pa == "#" ? false : pb == "#" ? true : pa < pb;
        return lowerCase(a.displayValue) < lowerCase(b.displayValue);
    };
    if (order == "count") {
        std::sort(out.begin(), out.end(), [&](const TagEntry& a, const TagEntry& b) {
            return a.count != b.count ? a.count > b.count : alphabetic(a, b);
        });
    } else if (order == "time") {
        std::sort(out.begin(), out.end(), [&](const TagEntry& a, const TagEntry& b) {
            return a.last != b.last ? a.last > b.last : alphabetic(a, b);
        });
    } else {
        std::sort(out.begin(), out.end(), alphabetic);
    }
    return out;
}

namespace {
// [filter] / offset / count / order, from position first on.
struct ListArgs {
    Filter filter;
    std::int64_t offset = 0, count = 0;
    std::string order;
};
// Tells the two call forms apart by the number of arguments. With first = 1, five arguments put
// the filter at 1 and the offset at 2; four put the offset at 1 and leave the default filter.
std::optional<ListArgs> listArgs(Call& c, std::size_t first) {
    ListArgs a;
    std::size_t i = first;
    if (c.args.size() == first + 4) {
        auto f = Queries::filterArg(c, c.arg(i++));
        if (!f) return std::nullopt;
        a.filter = *f;
    } else if (c.args.size() != first + 3) {
        c.fail(400, "Bad list query");
        return std::nullopt;
    }
    auto offset = parseInteger(c.arg(i)), count = parseInteger(c.arg(i + 1));
    // Negative numbers have to stop here, because the callers cast positions to an unsigned type,
    // where they would become huge.
    if (!offset || !count || *offset < 0 || *count < 0 || *count > 10000) {
        c.fail(400, "Bad list query");
        return std::nullopt;
    }
    a.offset = *offset;
    a.count = *count;
    a.order = c.arg(i + 2);
    return a;
}

// Turns a sorted list into runs of equal sections: "Al", "Ana", "Bo" give A with offset 0 and
// count 2, then B with offset 2 and count 1. Without alphabetic order a section could show up more
// than once.
template <typename T, typename Name>
std::string indexJson(const std::vector<T>& entries, Name name) {
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    std::size_t i = 0;
    while (i < entries.size()) {
        std::string partition = partitionOf(name(entries[i]));
        std::size_t j = i;
        while (j < entries.size() && partitionOf(name(entries[j])) == partition) ++j;
        w.StartObject();
        key(w, "partition"), str(w, partition);
        key(w, "offset"), w.Int64(static_cast<std::int64_t>(i));
        key(w, "count"), w.Int64(static_cast<std::int64_t>(j - i));
        w.EndObject();
        i = j;
    }
    w.EndArray();
    return done(b);
}
}  // namespace

void Queries::people(Call& c, std::size_t first) {
    auto a = listArgs(c, first);
    if (!a) return;
    auto persons = personsFor(a->filter, a->order, c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (std::size_t i = static_cast<std::size_t>(a->offset);
         i < persons.size() && i < static_cast<std::size_t>(a->offset + a->count); ++i) {
        const Person& p = persons[i];
        w.StartObject();
        key(w, "id"), str(w, p.id);
        key(w, "fullName"), str(w, p.fullName);
        key(w, "displayName"), str(w, p.displayName);
        key(w, "abbreviatedName"), str(w, abbreviation(p.displayName));
        key(w, "partition"),
            str(w, personPartition(a->order, p.displayName, p.count, p.last, static_cast<double>(now_())));
        key(w, "count"), w.Int64(p.count);
        if (!p.imageDigest.empty()) {
            key(w, "imageDigest"), str(w, p.imageDigest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, p.imageDigest));
        }
        // RawValue copies the text unchecked, so the column must hold valid JSON or the whole
        // answer becomes unreadable.
        key(w, "phones"), w.RawValue(p.phones.data(), p.phones.size(), rapidjson::kArrayType);
        key(w, "emails"), w.RawValue(p.emails.data(), p.emails.size(), rapidjson::kArrayType);
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

// The order is fixed to alphabetic, so the offsets fit a people list asked for with the same
// filter and that order, not one by time or count.
void Queries::personIndex(Call& c) {
    auto f = filterArg(c, c.arg(0).empty() ? Filter().jsonText() : c.arg(0));
    if (!f) return;
    c.json(indexJson(personsFor(*f, "alphabetic", c.reach), [](const Person& p) { return p.displayName; }));
}

namespace {
// Where a tag list starts a new section: the letter in the alphabetic order, the month of the latest use in
// the time order, and a band of uses in the count order.
std::string tagPartition(const std::string& order, const std::string& name, std::int64_t count, double last) {
    if (order == "time") {
        std::time_t t = static_cast<std::time_t>(last);
        std::tm tm{};
        gmtime_r(&t, &tm);
        static const char* const months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
        return std::string(months[tm.tm_mon]) + " " + std::to_string(1900 + tm.tm_year);
    }
    if (order == "count") {
        for (std::int64_t band : {40, 10, 5, 3, 2})
            if (count >= band) return std::to_string(band) + "+";
        return "1";
    }
    return partitionOf(name);
}
}  // namespace

void Queries::tags(Call& c, std::size_t first) {
    auto a = listArgs(c, first);
    if (!a) return;
    auto entries = tagsFor(a->filter, a->order, c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (std::size_t i = static_cast<std::size_t>(a->offset);
         i < entries.size() && i < static_cast<std::size_t>(a->offset + a->count); ++i) {
        const TagEntry& t = entries[i];
        w.StartObject();
        // The id is the token's value: a filter on {"name": deetName, "value": id} finds the tag's records.
        key(w, "id"), str(w, t.value);
        key(w, "tagName"), str(w, t.value);
        key(w, "displayName"), str(w, t.displayValue);
        key(w, "fullName"), str(w, t.displayValue);
        key(w, "abbreviatedName"), str(w, abbreviation(t.displayValue));
        key(w, "partition"), str(w, tagPartition(a->order, t.displayValue, t.count, t.last));
        key(w, "deetName"), str(w, t.name);
        key(w, "deetCategory"), w.Int(t.category);
        key(w, "count"), w.Int64(t.count);
        if (!t.imageDigest.empty()) {
            key(w, "imageDigest"), str(w, t.imageDigest);
            key(w, "imageURL"), str(w, imageUrl(c.exchange.origin, t.imageDigest));
        }
        w.EndObject();
    }
    w.EndArray();
    c.json(done(b));
}

// Must name the entries by displayValue, the field tagsFor sorts on; grouping by value could split
// a section into several runs.
void Queries::tagIndex(Call& c) {
    auto f = filterArg(c, c.arg(0).empty() ? Filter().jsonText() : c.arg(0));
    if (!f) return;
    c.json(indexJson(tagsFor(*f, "alphabetic", c.reach), [](const TagEntry& t) { return t.displayValue; }));
}

namespace {
void tokenJson(Writer& w, const Token& t) {
    w.StartObject();
    key(w, "name"), str(w, t.name);
    key(w, "value"), str(w, t.value);
    key(w, "displayValue"), str(w, t.displayValue);
    key(w, "category"), w.Int(t.category);
    w.EndObject();
}
}  // namespace

void Queries::commonTags(Call& c) {
    auto entries = tagsFor(Filter(), "count", c.reach);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (std::size_t i = 0; i < entries.size() && i < 12; ++i) {
        tokenJson(w, Token{entries[i].name, entries[i].value, entries[i].displayValue, entries[i].category});
    }
    w.EndArray();
    c.json(done(b));
}

// Looks at tokens of other names too, not just tags, and tries the prefix on both display value
// and value, ignoring case.
void Queries::prefixedTags(Call& c) {
    std::string prefix = lowerCase(c.arg(0));
    if (prefix.empty()) return c.fail(400, "Missing prefix");
    // The map removes duplicates and also sets the order of the answer: by token name, then by
    // lower-case value. The cap of 20 below therefore favours names early in the alphabet, such as
    // "artist" before "tag".
    std::map<std::pair<std::string, std::string>, Token> found;
    for (const auto& r : archive_.select(Filter(), c.reach)) {
        for (const auto& t : r->tokens) {
            if (t.name == "locationOrigin") continue;
            // rfind with position 0 can only match at the start: "be" finds "Beach" but not "Cuba
            // beach".
            if (lowerCase(t.displayValue).rfind(prefix, 0) == 0 || lowerCase(t.value).rfind(prefix, 0) == 0) {
                found.emplace(std::make_pair(t.name, lowerCase(t.value)), t);
            }
        }
    }
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    int n = 0;
    for (const auto& [k, t] : found) {
        // n is compared before it is raised, so the break comes at the 21st entry, after 20 are
        // written.
        if (n++ == 20) break;
        tokenJson(w, t);
    }
    w.EndArray();
    c.json(done(b));
}

}  // namespace backend
