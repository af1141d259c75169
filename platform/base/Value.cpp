// Value: copies, the typed accessors, conversions between the scalar types (a text read as a number or a
// truth), equality and hashes across integers and doubles, descriptions, and null removal.
#include "base/Value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "base/Assert.h"
#include "base/Json.h"
#include "base/ValueElements.h"

namespace base {

using valuestore::combine;
using valuestore::hashKey;
using valuestore::mix;

namespace {

// The integer a double stands for exactly, if any; used so that Int 1 and Double 1.0 are equal and hash
// alike.
std::optional<std::int64_t> exactInteger(double d) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is turned
    // away too. The upper bound is exclusive because 2^63 itself does not fit an int64, while
    // -2^63 does; casting anything outside the range would be undefined behaviour.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    auto i = static_cast<std::int64_t>(d);
    // The cast drops the fraction, so the round trip tells whether there was one: 2.5 becomes 2,
    // then 2.0, and is refused. -0.0 passes and gives 0.
    if (static_cast<double>(i) != d) return std::nullopt;
    return i;
}

}  // namespace

// No union member is alive yet, so class payloads must be built with placement new; assigning to
// them would treat raw memory as an object. Copying an Array or Dictionary copies the handle, so
// both values then see the same elements.
Value::Value(const Value& other) : type_(other.type_) {
    switch (type_) {
        case Type::Null:
            break;
        case Type::Bool:
            b_ = other.b_;
            break;
        case Type::Int:
            i_ = other.i_;
            break;
        case Type::Double:
            d_ = other.d_;
            break;
        case Type::String:
            new (&s_) String(other.s_);
            break;
        case Type::Data:
            new (&data_) Data(other.data_);
            break;
        case Type::Array:
            new (&array_) Array(other.array_);
            break;
        case Type::Dictionary:
            new (&dictionary_) Dictionary(other.dictionary_);
            break;
    }
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // The copy is taken before the old payload is destroyed, since `other` may live inside it:
        // in `v = v.array()[0]` the reset could free the very element being read.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The reference points into this value's own storage, so it must not be used after the value is
// assigned to, moved from or destroyed. The same goes for the three accessors below.
const String& Value::string() const {
    MURVEL_ASSERT(isString(), "value is not a string");
    return *getString();
}

const Array& Value::array() const {
    MURVEL_ASSERT(isArray(), "value is not an array");
    return *getArray();
}

const Dictionary& Value::dictionary() const {
    MURVEL_ASSERT(isDictionary(), "value is not a dictionary");
    return *getDictionary();
}

const Data& Value::data() const {
    MURVEL_ASSERT(isData(), "value is not data");
    return *getData();
}

namespace {

// A fixed set of ASCII characters: the answer does not depend on the locale, and a negative char
// is simply no space, whereas std::isspace would be undefined for it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipSpace(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return s.substr(i);
}

// Leading decimal integer of a text: optional sign, digits; saturates on overflow.
std::int64_t leadingInteger(std::string_view s) {
    s = skipSpace(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    // The negative side reaches one further, so the magnitude is gathered unsigned, where 2^63
    // still fits.
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so nothing wraps. For a positive text at 922337203685477580, a
        // next digit 7 gives the bound 922337203685477580 and is accepted, making exactly the
        // maximum; a digit 8 gives 922337203685477579 and saturates.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // A magnitude of 2^63 has no positive int64 counterpart to negate, so the minimum is returned
    // directly.
    if (negative)
        return magnitude == 9223372036854775808ULL ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// Leading decimal number of a text ("3.5kg" -> 3.5); 0 when there is none.
double leadingDouble(std::string_view s) {
    s = skipSpace(s);
    // std::from_chars takes a leading minus but no plus, so "+3.5" would otherwise read as 0.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double d = 0;
    auto result = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves d unchanged on overflow: saturate like strtod would.
        bool negative = !s.empty() && s[0] == '-';
        std::size_t e = s.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        return tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    return result.ec == std::errc() ? d : 0.0;
}

// Looks at the first character left after spaces, one sign and any zeros: "007" is true through
// its 7, "000" runs empty and is false. "0.5" stops at the point and is false, although
// doubleValue() reads 0.5 from it.
bool leadingTruth(std::string_view s) {
    s = skipSpace(s);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    while (!s.empty() && s[0] == '0') s.remove_prefix(1);
    if (s.empty()) return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t saturatingInteger(double d) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) return 0;
    // The literal has no exact double and rounds to 2^63, so every double that passes this test is
    // below 2^63 and can be cast.
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

}  // namespace

bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool:
            return *getBool();
        case Type::Int:
            return *getInt() != 0;
        case Type::Double:
            // NaN differs from 0.0 and so counts as true, while intValue() turns it into 0.
            return *getDouble() != 0.0;
        case Type::String:
            return leadingTruth(*getString());
        default:
            return false;
    }
}

std::int64_t Value::intValue() const {
    switch (type()) {
        case Type::Bool:
            return *getBool() ? 1 : 0;
        case Type::Int:
            return *getInt();
        case Type::Double:
            // Truncates toward zero: -2.7 gives -2.
            return saturatingInteger(*getDouble());
        case Type::String:
            return leadingInteger(*getString());
        default:
            return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool:
            return *getBool() ? 1.0 : 0.0;
        case Type::Int:
            // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.0.
            return static_cast<double>(*getInt());
        case Type::Double:
            return *getDouble();
        case Type::String:
            return leadingDouble(*getString());
        default:
            return 0.0;
    }
}

std::string Value::stringValue() const {
    switch (type()) {
        case Type::Bool:
            return *getBool() ? "1" : "0";
        case Type::Int:
            return std::to_string(*getInt());
        case Type::Double: {
            // The shortest form of a double takes at most 24 characters, so the conversion cannot
            // run out of room. No terminator is written, hence the length from r.ptr. A whole
            // double prints without a point: 1.0 gives "1", just like Int 1.
            char buffer[32];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, *getDouble());
            return std::string(buffer, r.ptr);
        }
        case Type::String:
            return getString()->str();
        default:
            return {};
    }
}

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type()) {
        // Compared as integers, not as doubles: Int 9007199254740993 and Double 9007199254740992.0
        // differ here, but would look equal after converting the integer. An empty optional equals
        // no integer.
        if (a.isInt() && b.isDouble()) return exactInteger(*b.getDouble()) == *a.getInt();
        if (a.isDouble() && b.isInt()) return exactInteger(*a.getDouble()) == *b.getInt();
        return false;
    }
    switch (a.type()) {
        case Value::Type::Null:
            return true;
        case Value::Type::Bool:
            return *a.getBool() == *b.getBool();
        case Value::Type::Int:
            return *a.getInt() == *b.getInt();
        case Value::Type::Double: {
            double x = *a.getDouble(), y = *b.getDouble();
            return x == y ||
                   (std::isnan(x) && std::isnan(y));  // NaN equals itself, so that == stays an equivalence
        }
        case Value::Type::String:
            return *a.getString() == *b.getString();
        case Value::Type::Data:
            return *a.getData() == *b.getData();
        case Value::Type::Array:
            return *a.getArray() == *b.getArray();
        case Value::Type::Dictionary:
            return *a.getDictionary() == *b.getDictionary();
    }
    return false;
}

std::size_t Value::hash() const {
    switch (type()) {
        case Type::Null:
            return 0x6e756c6cULL;
        case Type::Bool:
            return *getBool() ? 0x74727565ULL : 0x66616c73ULL;
        case Type::Int:
            return mix(static_cast<std::uint64_t>(*getInt()));
        case Type::Double: {
            double d = *getDouble();
            // Must come before the bits are hashed: equal values need equal hashes, so Double 1.0
            // takes the path of Int 1, and -0.0 and 0.0 both hash as 0 despite their different
            // bits.
            if (auto i = exactInteger(d)) return mix(static_cast<std::uint64_t>(*i));
            // NaNs come with many bit patterns but are equal under ==, so they share one hash.
            if (std::isnan(d)) return 0x6e616eULL;
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits ^ 0xd0d0d0d0ULL);
        }
        case Type::String:
            return hashKey(*getString());
        case Type::Data:
            return combine(0xda7a, getData()->hash());
        case Type::Array:
            return getArray()->hash();
        case Type::Dictionary:
            return getDictionary()->hash();
    }
    return 0;
}

std::string Value::description() const {
    return Json::describe(*this);
}

std::ostream& operator<<(std::ostream& out, const Value& value) {
    return out << value.description();
}
std::ostream& operator<<(std::ostream& out, const Array& value) {
    // Wrapping the array in a Value copies only its handle, not the elements.
    return out << Value(value).description();
}
std::ostream& operator<<(std::ostream& out, const Dictionary& value) {
    return out << Value(value).description();
}

// ---------------------------------------------------------------------------------------------- null removal

Dictionary removingNulls(const Dictionary& dictionary) {
    // The entries are collected in order and their keys are already distinct, so the new
    // dictionary keeps the original order. A container left with nothing stays as an empty one:
    // {"a": {"b": null}} becomes {"a": {}}.
    std::vector<Dictionary::Entry> entries;
    entries.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary)
        if (!value.isNull()) entries.emplace_back(key, removingNulls(value));
    return Dictionary(std::move(entries));
}

// Recurses together with the overload above, one level per nested container. Parents drop null
// children before calling, so a null arrives here only as the outermost value, and is returned as
// it is.
Value removingNulls(const Value& value) {
    if (auto* d = value.getDictionary()) return removingNulls(*d);
    if (auto* a = value.getArray()) {
        Array::Storage items;
        items.reserve(a->size());
        // Dropping an element shifts the later ones down: [1, null, [null]] becomes [1, []], so
        // positions in the result need not match the original.
        for (const Value& v : *a)
            if (!v.isNull()) items.push_back(removingNulls(v));
        return Array(std::move(items));
    }
    return value;
}

}  // namespace base
