#include "base/Value.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>

#include "base/Assert.h"
#include "base/Json.h"
#include "base/ReleaseBatch.h"
#include "base/ValueArena.h"

namespace base {

namespace {

std::size_t mix(std::uint64_t x) {
    // splitmix64 finaliser: spreads every input bit over the result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

std::size_t combine(std::size_t seed, std::size_t h) {
    return mix(seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}

std::size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

// The integer a double stands for exactly, if any; used so that Int 1 and Double 1.0 are equal and hash alike.
std::optional<std::int64_t> exactInteger(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    auto i = static_cast<std::int64_t>(d);
    if (static_cast<double>(i) != d) return std::nullopt;
    return i;
}

const Value& nullValue() {
    static const Value null;
    return null;
}

const std::uint8_t kNoBytes = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------------- Data

struct Data::Buffer {
    explicit Buffer(std::string b) : bytes(std::move(b)) {}

    std::atomic<std::size_t> references{1};
    std::string bytes;
};

Data::Data(const void* bytes, std::size_t size) {
    if (size > 0) buffer_ = new Buffer(std::string(static_cast<const char*>(bytes), size));
}

Data::Data(std::string_view bytes) : Data(bytes.data(), bytes.size()) {}

Data::Data(std::vector<std::uint8_t> bytes) : Data(bytes.data(), bytes.size()) {}

Data Data::adopting(std::string&& bytes) {
    Data data;
    if (!bytes.empty()) data.buffer_ = new Buffer(std::move(bytes));
    return data;
}

Data::Data(const Data& other) noexcept : buffer_(other.buffer_) {
    if (buffer_) buffer_->references.fetch_add(1, std::memory_order_relaxed);
}

Data& Data::operator=(const Data& other) noexcept {
    Data copy(other);
    std::swap(buffer_, copy.buffer_);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    Data taken(std::move(other));
    std::swap(buffer_, taken.buffer_);
    return *this;
}

Data::~Data() {
    if (buffer_ && buffer_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete buffer_;
}

const std::uint8_t* Data::bytes() const {
    return buffer_ ? reinterpret_cast<const std::uint8_t*>(buffer_->bytes.data()) : &kNoBytes;
}

std::size_t Data::size() const { return buffer_ ? buffer_->bytes.size() : 0; }

std::string_view Data::view() const { return buffer_ ? std::string_view(buffer_->bytes) : std::string_view(); }

std::string Data::toString() const { return std::string(view()); }

std::vector<std::uint8_t> Data::toVector() const { return std::vector<std::uint8_t>(bytes(), bytes() + size()); }

void Data::append(const void* bytes, std::size_t size) {
    if (size == 0) return;
    if (!buffer_) {
        buffer_ = new Buffer(std::string(static_cast<const char*>(bytes), size));
        return;
    }
    if (buffer_->references.load(std::memory_order_acquire) > 1) *this = Data(buffer_->bytes);  // copy on write
    buffer_->bytes.append(static_cast<const char*>(bytes), size);
}

Data Data::subdata(std::size_t offset, std::size_t length) const {
    MURVEL_ASSERT(offset <= size() && length <= size() - offset, "subdata range out of bounds");
    return Data(bytes() + offset, length);
}

bool operator==(const Data& a, const Data& b) { return a.buffer_ == b.buffer_ || a.view() == b.view(); }

std::size_t Data::hash() const { return std::hash<std::string_view>{}(view()); }

// --------------------------------------------------------------------------------------------------- Array

namespace {

// Makes a container's header (reference count and storage) from the arena, or from the heap without one.
template <typename Rep, typename... Args>
Rep* makeRep(ValueArena* arena, Args&&... args) {
    void* memory = arena ? arena->allocate(sizeof(Rep)) : ValueArena::allocateOnHeap(sizeof(Rep));
    return new (memory) Rep(std::forward<Args>(args)...);
}

template <typename Rep>
void retain(Rep* rep) noexcept {
    if (rep) rep->references.fetch_add(1, std::memory_order_relaxed);
}

template <typename Rep>
void release(Rep* rep) noexcept {
    if (rep && rep->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ReleaseBatch batch;  // the texts and containers inside are released chunk by chunk
        rep->~Rep();
        ValueArena::deallocate(rep);
    }
}

// The assignments of a handle: `mine` ends up sharing what `theirs` holds.
template <typename Rep>
void share(Rep*& mine, Rep* theirs) noexcept {
    retain(theirs);
    release(mine);
    mine = theirs;
}

template <typename Rep>
void take(Rep*& mine, Rep*& theirs) noexcept {
    if (&mine == &theirs) return;
    release(mine);
    mine = theirs;
    theirs = nullptr;
}

}  // namespace

struct Array::Rep {
    explicit Rep(Storage storage) : items(std::move(storage)) {}

    std::atomic<std::size_t> references{1};
    Storage items;
};

Array::Array() : rep_(makeRep<Rep>(nullptr, Storage())) {}

Array::Array(std::initializer_list<Value> items) : rep_(makeRep<Rep>(nullptr, Storage(items))) {}

Array::Array(Storage items) : rep_(makeRep<Rep>(nullptr, std::move(items))) {}

Array::Array(Storage items, ValueArena& arena) : rep_(makeRep<Rep>(&arena, std::move(items))) {}

Array::Array(const Array& other) noexcept : rep_(other.rep_) { retain(rep_); }

Array& Array::operator=(const Array& other) noexcept {
    share(rep_, other.rep_);
    return *this;
}

Array& Array::operator=(Array&& other) noexcept {
    take(rep_, other.rep_);
    return *this;
}

Array::~Array() { release(rep_); }

std::size_t Array::size() const { return rep_->items.size(); }
bool Array::empty() const { return rep_->items.empty(); }

const Value& Array::operator[](std::size_t index) const { return at(index); }

const Value& Array::at(std::size_t index) const {
    MURVEL_ASSERT(index < rep_->items.size(), "array index out of range");
    return rep_->items[index];
}

Value Array::get(std::size_t index) const { return index < rep_->items.size() ? rep_->items[index] : Value(); }

const Value& Array::front() const { return at(0); }

const Value& Array::back() const {
    MURVEL_ASSERT(!rep_->items.empty(), "back() of an empty array");
    return rep_->items.back();
}

void Array::push_back(Value value) { rep_->items.push_back(std::move(value)); }

void Array::insert(std::size_t index, Value value) {
    MURVEL_ASSERT(index <= rep_->items.size(), "array insert index out of range");
    rep_->items.insert(rep_->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
}

void Array::set(std::size_t index, Value value) {
    MURVEL_ASSERT(index < rep_->items.size(), "array index out of range");
    rep_->items[index] = std::move(value);
}

void Array::removeAt(std::size_t index) {
    MURVEL_ASSERT(index < rep_->items.size(), "array index out of range");
    rep_->items.erase(rep_->items.begin() + static_cast<std::ptrdiff_t>(index));
}

void Array::clear() { rep_->items.clear(); }
void Array::reserve(std::size_t n) { rep_->items.reserve(n); }

Array::Storage::const_iterator Array::begin() const { return rep_->items.cbegin(); }
Array::Storage::const_iterator Array::end() const { return rep_->items.cend(); }
const Array::Storage& Array::items() const { return rep_->items; }
Array::Storage& Array::mutableItems() { return rep_->items; }

bool Array::contains(const Value& value) const { return indexOf(value).has_value(); }

std::optional<std::size_t> Array::indexOf(const Value& value) const {
    for (std::size_t i = 0; i < rep_->items.size(); ++i)
        if (rep_->items[i] == value) return i;
    return std::nullopt;
}

Array Array::copy() const { return Array(Storage(rep_->items)); }

namespace {
Value deepCopyValue(const Value& v) {
    if (auto* a = v.getArray()) return a->deepCopy();
    if (auto* d = v.getDictionary()) return d->deepCopy();
    return v;
}
}  // namespace

Array Array::deepCopy() const {
    Storage items;
    items.reserve(rep_->items.size());
    for (const Value& v : rep_->items) items.push_back(deepCopyValue(v));
    return Array(std::move(items));
}

bool operator==(const Array& a, const Array& b) {
    if (a.same(b)) return true;
    return a.rep_->items == b.rep_->items;
}

std::size_t Array::hash() const {
    std::size_t h = mix(rep_->items.size());
    for (const Value& v : rep_->items) h = combine(h, v.hash());
    return h;
}

// ---------------------------------------------------------------------------------------------- Dictionary

// Entries in insertion order. Small dictionaries are searched linearly; once a dictionary holds more than
// kIndexThreshold keys it also keeps an open-addressing index of entry positions, kept in step by every
// change, so that look-ups stay constant-time and concurrent readers never race on a lazily made index.
struct Dictionary::Impl {
    static constexpr std::size_t kIndexThreshold = 12;

    std::atomic<std::size_t> references{1};
    Entries entries;
    std::vector<std::uint32_t> slots;  // entry position + 1; 0 = empty; size is a power of two or 0

    std::size_t mask() const { return slots.size() - 1; }

    std::ptrdiff_t position(std::string_view key) const {
        if (slots.empty()) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].first == key) return static_cast<std::ptrdiff_t>(i);
            return -1;
        }
        for (std::size_t s = hashKey(key) & mask();; s = (s + 1) & mask()) {
            std::uint32_t slot = slots[s];
            if (slot == 0) return -1;
            if (entries[slot - 1].first == key) return static_cast<std::ptrdiff_t>(slot - 1);
        }
    }

    void indexEntry(std::size_t i) {
        std::size_t s = hashKey(entries[i].first) & mask();
        while (slots[s] != 0) s = (s + 1) & mask();
        slots[s] = static_cast<std::uint32_t>(i + 1);
    }

    void rebuildIndex() {
        slots.clear();
        if (entries.size() <= kIndexThreshold) return;
        std::size_t capacity = 32;
        while (capacity < entries.size() * 2) capacity *= 2;
        slots.assign(capacity, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) indexEntry(i);
    }

    void append(Key key, Value value) {
        entries.emplace_back(std::move(key), std::move(value));
        MURVEL_ASSERT(entries.size() < std::numeric_limits<std::uint32_t>::max(), "dictionary too large");
        if (entries.size() <= kIndexThreshold) return;
        if (entries.size() * 2 > slots.size())
            rebuildIndex();
        else
            indexEntry(entries.size() - 1);
    }

    void set(Key key, Value value) {
        auto i = position(key);
        if (i >= 0)
            entries[static_cast<std::size_t>(i)].second = std::move(value);
        else
            append(std::move(key), std::move(value));
    }
};

Dictionary::Dictionary() : impl_(makeRep<Impl>(nullptr)) {}

Dictionary::Dictionary(const Dictionary& other) noexcept : impl_(other.impl_) { retain(impl_); }

Dictionary& Dictionary::operator=(const Dictionary& other) noexcept {
    share(impl_, other.impl_);
    return *this;
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    take(impl_, other.impl_);
    return *this;
}

Dictionary::~Dictionary() { release(impl_); }

Dictionary::Dictionary(std::initializer_list<Entry> entries) : Dictionary() {
    impl_->entries.reserve(entries.size());
    for (const Entry& e : entries) impl_->set(e.first, e.second);
}

namespace {

// Length and three of its bytes: keys with different fingerprints differ, so few full comparisons remain.
std::uint64_t fingerprint(const String& key) {
    if (key.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])); };
    return key.size() | byte(0) << 32 | byte(key.size() / 2) << 40 | byte(key.size() - 1) << 48;
}

bool hasRepeatedKeys(const Dictionary::Entries& entries) {
    constexpr std::size_t kSmall = 16;
    if (entries.size() > kSmall) return false;  // the index finds them (see below)
    std::uint64_t prints[kSmall];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        prints[i] = fingerprint(entries[i].first);
        for (std::size_t j = 0; j < i; ++j)
            if (prints[j] == prints[i] && entries[j].first == entries[i].first) return true;
    }
    return false;
}

}  // namespace

Dictionary::Dictionary(std::vector<Entry> entries) : Dictionary() {
    Entries list;
    list.reserve(entries.size());
    list.insert(list.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    adopt(std::move(list));
}

Dictionary::Dictionary(Entries entries, ValueArena& arena) : impl_(makeRep<Impl>(&arena)) {
    adopt(std::move(entries));
}

void Dictionary::adopt(Entries entries) {
    impl_->entries = std::move(entries);
    auto& list = impl_->entries;
    bool repeated = hasRepeatedKeys(list);
    if (!repeated && list.size() > Impl::kIndexThreshold) {
        impl_->rebuildIndex();
        for (std::size_t i = 0; i < list.size() && !repeated; ++i)
            if (static_cast<std::size_t>(impl_->position(list[i].first)) != i) repeated = true;
    }
    if (!repeated) return;
    // Fold repeated keys (rare: only hand-made or hostile input has them).
    Entries all = std::move(list);
    list.clear();
    impl_->slots.clear();
    list.reserve(all.size());
    for (Entry& e : all) impl_->set(std::move(e.first), std::move(e.second));
}

std::size_t Dictionary::size() const { return impl_->entries.size(); }
bool Dictionary::empty() const { return impl_->entries.empty(); }
bool Dictionary::contains(std::string_view key) const { return impl_->position(key) >= 0; }

const Value* Dictionary::find(std::string_view key) const {
    auto i = impl_->position(key);
    return i >= 0 ? &impl_->entries[static_cast<std::size_t>(i)].second : nullptr;
}

Value Dictionary::get(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

const Value& Dictionary::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

const String* Dictionary::getString(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->getString() : nullptr;
}

std::optional<Dictionary> Dictionary::getDictionary(std::string_view key) const {
    const Value* v = find(key);
    if (v && v->isDictionary()) return v->dictionary();
    return std::nullopt;
}

std::optional<Array> Dictionary::getArray(std::string_view key) const {
    const Value* v = find(key);
    if (v && v->isArray()) return v->array();
    return std::nullopt;
}

void Dictionary::set(Key key, Value value) { impl_->set(std::move(key), std::move(value)); }

bool Dictionary::remove(std::string_view key) {
    auto i = impl_->position(key);
    if (i < 0) return false;
    impl_->entries.erase(impl_->entries.begin() + i);
    impl_->rebuildIndex();
    return true;
}

void Dictionary::clear() {
    impl_->entries.clear();
    impl_->slots.clear();
}

void Dictionary::reserve(std::size_t n) { impl_->entries.reserve(n); }

Dictionary::Entries::const_iterator Dictionary::begin() const { return impl_->entries.cbegin(); }
Dictionary::Entries::const_iterator Dictionary::end() const { return impl_->entries.cend(); }
const Dictionary::Entries& Dictionary::entries() const { return impl_->entries; }

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(impl_->entries.size());
    for (const Entry& e : impl_->entries) keys.push_back(e.first);
    return keys;
}

Dictionary Dictionary::copy() const {
    Dictionary d;
    d.impl_->entries = impl_->entries;
    d.impl_->slots = impl_->slots;
    return d;
}

Dictionary Dictionary::deepCopy() const {
    Dictionary d;
    d.impl_->entries.reserve(impl_->entries.size());
    for (const Entry& e : impl_->entries) d.impl_->entries.emplace_back(e.first, deepCopyValue(e.second));
    d.impl_->slots = impl_->slots;  // same keys at the same positions
    return d;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.same(b)) return true;
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.impl_->entries) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

std::size_t Dictionary::hash() const {
    // A sum of per-entry hashes, so that key order does not matter.
    std::size_t sum = 0;
    for (const auto& [key, value] : impl_->entries) sum += combine(hashKey(key), value.hash());
    return mix(sum ^ impl_->entries.size());
}

// --------------------------------------------------------------------------------------------------- Value

Value::Value(const Value& other) : type_(other.type_) {
    switch (type_) {
        case Type::Null: break;
        case Type::Bool: b_ = other.b_; break;
        case Type::Int: i_ = other.i_; break;
        case Type::Double: d_ = other.d_; break;
        case Type::String: new (&s_) String(other.s_); break;
        case Type::Data: new (&data_) Data(other.data_); break;
        case Type::Array: new (&array_) Array(other.array_); break;
        case Type::Dictionary: new (&dictionary_) Dictionary(other.dictionary_); break;
    }
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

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
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) return magnitude == 9223372036854775808ULL ? std::numeric_limits<std::int64_t>::min()
                                                             : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// Leading decimal number of a text ("3.5kg" -> 3.5); 0 when there is none.
double leadingDouble(std::string_view s) {
    s = skipSpace(s);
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

bool leadingTruth(std::string_view s) {
    s = skipSpace(s);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    while (!s.empty() && s[0] == '0') s.remove_prefix(1);
    if (s.empty()) return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t saturatingInteger(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

}  // namespace

bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool: return *getBool();
        case Type::Int: return *getInt() != 0;
        case Type::Double: return *getDouble() != 0.0;
        case Type::String: return leadingTruth(*getString());
        default: return false;
    }
}

std::int64_t Value::intValue() const {
    switch (type()) {
        case Type::Bool: return *getBool() ? 1 : 0;
        case Type::Int: return *getInt();
        case Type::Double: return saturatingInteger(*getDouble());
        case Type::String: return leadingInteger(*getString());
        default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool: return *getBool() ? 1.0 : 0.0;
        case Type::Int: return static_cast<double>(*getInt());
        case Type::Double: return *getDouble();
        case Type::String: return leadingDouble(*getString());
        default: return 0.0;
    }
}

std::string Value::stringValue() const {
    switch (type()) {
        case Type::Bool: return *getBool() ? "1" : "0";
        case Type::Int: return std::to_string(*getInt());
        case Type::Double: {
            char buffer[32];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, *getDouble());
            return std::string(buffer, r.ptr);
        }
        case Type::String: return getString()->str();
        default: return {};
    }
}

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type()) {
        if (a.isInt() && b.isDouble()) return exactInteger(*b.getDouble()) == *a.getInt();
        if (a.isDouble() && b.isInt()) return exactInteger(*a.getDouble()) == *b.getInt();
        return false;
    }
    switch (a.type()) {
        case Value::Type::Null: return true;
        case Value::Type::Bool: return *a.getBool() == *b.getBool();
        case Value::Type::Int: return *a.getInt() == *b.getInt();
        case Value::Type::Double: {
            double x = *a.getDouble(), y = *b.getDouble();
            return x == y || (std::isnan(x) && std::isnan(y));  // NaN equals itself, so that == stays an equivalence
        }
        case Value::Type::String: return *a.getString() == *b.getString();
        case Value::Type::Data: return *a.getData() == *b.getData();
        case Value::Type::Array: return *a.getArray() == *b.getArray();
        case Value::Type::Dictionary: return *a.getDictionary() == *b.getDictionary();
    }
    return false;
}

std::size_t Value::hash() const {
    switch (type()) {
        case Type::Null: return 0x6e756c6cULL;
        case Type::Bool: return *getBool() ? 0x74727565ULL : 0x66616c73ULL;
        case Type::Int: return mix(static_cast<std::uint64_t>(*getInt()));
        case Type::Double: {
            double d = *getDouble();
            if (auto i = exactInteger(d)) return mix(static_cast<std::uint64_t>(*i));
            if (std::isnan(d)) return 0x6e616eULL;
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits ^ 0xd0d0d0d0ULL);
        }
        case Type::String: return hashKey(*getString());
        case Type::Data: return combine(0xda7a, getData()->hash());
        case Type::Array: return getArray()->hash();
        case Type::Dictionary: return getDictionary()->hash();
    }
    return 0;
}

std::string Value::description() const { return Json::describe(*this); }

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << value.description(); }
std::ostream& operator<<(std::ostream& out, const Array& value) { return out << Value(value).description(); }
std::ostream& operator<<(std::ostream& out, const Dictionary& value) { return out << Value(value).description(); }

// ---------------------------------------------------------------------------------------------- null removal

Dictionary removingNulls(const Dictionary& dictionary) {
    std::vector<Dictionary::Entry> entries;
    entries.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary)
        if (!value.isNull()) entries.emplace_back(key, removingNulls(value));
    return Dictionary(std::move(entries));
}

Value removingNulls(const Value& value) {
    if (auto* d = value.getDictionary()) return removingNulls(*d);
    if (auto* a = value.getArray()) {
        Array::Storage items;
        items.reserve(a->size());
        for (const Value& v : *a)
            if (!v.isNull()) items.push_back(removingNulls(v));
        return Array(std::move(items));
    }
    return value;
}

}  // namespace base
