#include "base/Value.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

#include "base/Assert.h"
#include "base/Json.h"
#include "base/ReleaseBatch.h"
#include "base/TextHash.h"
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

std::size_t hashKey(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// The integer a double stands for exactly, if any; used so that Int 1 and Double 1.0 are equal and hash
// alike.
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

std::size_t Data::size() const {
    return buffer_ ? buffer_->bytes.size() : 0;
}

std::string_view Data::view() const {
    return buffer_ ? std::string_view(buffer_->bytes) : std::string_view();
}

std::string Data::toString() const {
    return std::string(view());
}

std::vector<std::uint8_t> Data::toVector() const {
    return std::vector<std::uint8_t>(bytes(), bytes() + size());
}

void Data::append(const void* bytes, std::size_t size) {
    if (size == 0) return;
    if (!buffer_) {
        buffer_ = new Buffer(std::string(static_cast<const char*>(bytes), size));
        return;
    }
    if (buffer_->references.load(std::memory_order_acquire) > 1)
        *this = Data(buffer_->bytes);  // copy on write
    buffer_->bytes.append(static_cast<const char*>(bytes), size);
}

Data Data::subdata(std::size_t offset, std::size_t length) const {
    MURVEL_ASSERT(offset <= size() && length <= size() - offset, "subdata range out of bounds");
    return Data(bytes() + offset, length);
}

bool operator==(const Data& a, const Data& b) {
    return a.buffer_ == b.buffer_ || a.view() == b.view();
}

std::size_t Data::hash() const {
    return std::hash<std::string_view>{}(view());
}

// ------------------------------------------------------------------------------------------------ elements

namespace {

// Whether destroying the value gives something back.
bool holdsSomething(const Value& v) noexcept {
    switch (v.type()) {
        case Value::Type::String:
            return !v.getString()->isBorrowed();
        case Value::Type::Data:
        case Value::Type::Array:
        case Value::Type::Dictionary:
            return true;
        default:
            return false;
    }
}

// Asks for the block of a container element early: destroying a tree reads the count of every container in
// it.
inline void prefetchBlock(const Value& v) noexcept {
    if (v.isArray() || v.isDictionary())
        __builtin_prefetch(*reinterpret_cast<void* const*>(&v));  // the handle
}
inline void prefetchBlock(const std::pair<Dictionary::Key, Value>& e) noexcept {
    prefetchBlock(e.second);
}

// The elements of a container. They move bit for bit: every handle a Value holds is one pointer to something
// that does not point back, so a Value (and a dictionary entry) can be moved with memcpy and not destroyed.
template <typename T>
struct Elements {
    static constexpr std::uint64_t kEverything = ~std::uint64_t(0);

    T* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity : 31 = 0;
    std::uint32_t onHeap : 1 = 0;  // data is ours to free; otherwise it lies in the container's own block
    // The positions of the elements that hold something to give back, when a reader has listed them (most
    // read elements hold nothing: numbers and borrowed texts); everything once the elements change.
    std::uint64_t held = kEverything;

    // Lists the elements that hold something, when there are few enough.
    template <typename Holds>
    void listHeld(Holds&& holds) noexcept {
        if (size > 64) return;
        held = 0;
        for (std::uint32_t i = 0; i < size; ++i)
            if (holds(data[i])) held |= std::uint64_t(1) << i;
    }

    // The same, as a reader that made the elements knows it.
    void setHeld(std::uint64_t positions) noexcept {
        if (size <= 64) held = positions;
    }

    static void relocate(T* to, T* from, std::size_t n) noexcept {
        if (n <= 4 && (to + n <= from || from + n <= to)) {  // small and apart: no call
            for (std::size_t i = 0; i < n; ++i)
                std::memcpy(static_cast<void*>(to + i), static_cast<void*>(from + i), sizeof(T));
        } else if (n > 0) {
            std::memmove(static_cast<void*>(to), static_cast<void*>(from), n * sizeof(T));
        }
    }

    void reserve(std::size_t wanted) {
        if (wanted <= capacity) return;
        if (wanted > (std::uint32_t(1) << 30)) throw std::length_error("container too large");
        std::size_t grown = std::max<std::size_t>({wanted, std::size_t(capacity) * 2, 4});
        grown = std::min<std::size_t>(grown, std::uint32_t(1) << 30);
        void* memory = onHeap ? std::realloc(static_cast<void*>(data), grown * sizeof(T))
                              : std::malloc(grown * sizeof(T));
        if (!memory) throw std::bad_alloc();
        if (!onHeap) relocate(static_cast<T*>(memory), data, size);
        data = static_cast<T*>(memory);
        capacity = static_cast<std::uint32_t>(grown);
        onHeap = 1;
    }

    T& push(T&& item) {
        held = kEverything;
        if (size == capacity) reserve(std::size_t(size) + 1);
        T* slot = new (data + size) T(std::move(item));
        ++size;
        return *slot;
    }

    void insert(std::size_t index, T&& item) {
        held = kEverything;
        if (size == capacity) reserve(std::size_t(size) + 1);
        relocate(data + index + 1, data + index, size - index);
        new (data + index) T(std::move(item));
        ++size;
    }

    void erase(std::size_t index) noexcept {
        held = kEverything;
        data[index].~T();
        relocate(data + index, data + index + 1, size - index - 1);
        --size;
    }

    T& change(std::size_t index) noexcept {
        held = kEverything;
        return data[index];
    }

    void destroyAll() noexcept {
        if (held == kEverything) {
            constexpr std::uint32_t kAhead = 4;
            for (std::uint32_t i = 0; i < size; ++i) {
                if (i + kAhead < size) prefetchBlock(data[i + kAhead]);
                data[i].~T();
            }
        } else {
            for (std::uint64_t rest = held; rest; rest &= rest - 1) data[std::countr_zero(rest)].~T();
        }
        size = 0;
        held = kEverything;
    }

    void free() noexcept {
        destroyAll();
        if (onHeap) std::free(static_cast<void*>(data));
        data = nullptr;
        capacity = 0;
        onHeap = 0;
    }

    T* begin() const noexcept { return data; }
    T* end() const noexcept { return data + size; }
};

// A container block on the heap, or (with its elements right after it) in memory of an arena.
template <typename Rep>
Rep* makeOnHeap() {
    return new Rep;
}

template <typename Rep, typename T>
Rep* makeInArena(ValueArena& arena, std::size_t count, std::uint32_t extraBytes = 0) {
    if (count > (std::size_t(1) << 30)) throw std::length_error("container too large");
    std::uint32_t chunk;
    void* memory = arena.allocate(sizeof(Rep) + count * sizeof(T) + extraBytes, chunk);
    Rep* rep = new (memory) Rep;
    rep->chunk = chunk;
    return rep;
}

template <typename Rep>
void retain(Rep* rep) noexcept {
    if (!rep) return;
    rep->references.fetch_add(1, std::memory_order_relaxed);
    if (rep->chunk) ValueArena::containerCopied(rep, rep->chunk);
}

// The block of a container about to change.
template <typename Rep>
Rep* changing(Rep* rep) noexcept {
    if (rep->chunk) ValueArena::containerChanging(rep, rep->chunk);
    return rep;
}

template <typename Rep>
void release(Rep* rep) noexcept {
    if (!rep) return;
    // A count of one is ours alone: nobody else can change it meanwhile.
    if (rep->references.load(std::memory_order_acquire) != 1 &&
        rep->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::uint32_t chunk = rep->chunk;
    if (chunk && ValueArena::releaseWhole(rep, chunk)) return;
    ReleaseBatch batch;  // the containers inside give their blocks back document by document
    rep->~Rep();
    if (chunk)
        ValueArena::release(rep, chunk, sizeof(Rep));
    else
        ::operator delete(rep);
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

// --------------------------------------------------------------------------------------------------- Array

struct Array::Rep {
    ~Rep() { items.free(); }
    Value* inlineItems() { return reinterpret_cast<Value*>(this + 1); }

    std::atomic<std::uint32_t> references{1};
    std::uint32_t chunk = 0;  // distance back to its arena chunk, or 0 for a block on the heap
    Elements<Value> items;
};

static_assert(sizeof(Array::Rep) == 32);

Array::Array() : rep_(makeOnHeap<Rep>()) {}

Array::Array(std::initializer_list<Value> items) : Array() {
    rep_->items.reserve(items.size());
    for (const Value& v : items) rep_->items.push(Value(v));
}

Array::Array(Storage items) : Array() {
    rep_->items.reserve(items.size());
    for (Value& v : items) rep_->items.push(std::move(v));
}

Array Array::adoptingInArena(ValueArena& arena, Value* items, std::size_t count, std::uint64_t held) {
    Rep* rep = makeInArena<Rep, Value>(arena, count);
    rep->items.data = rep->inlineItems();
    rep->items.size = rep->items.capacity = static_cast<std::uint32_t>(count);
    Elements<Value>::relocate(rep->items.data, items, count);
    rep->items.setHeld(held);
    return Array(rep);
}

Array::Array(const Array& other) noexcept : rep_(other.rep_) {
    retain(rep_);
}

Array& Array::operator=(const Array& other) noexcept {
    share(rep_, other.rep_);
    return *this;
}

Array& Array::operator=(Array&& other) noexcept {
    take(rep_, other.rep_);
    return *this;
}

Array::~Array() {
    release(rep_);
}

std::size_t Array::size() const {
    return rep_->items.size;
}
bool Array::empty() const {
    return rep_->items.size == 0;
}

const Value& Array::operator[](std::size_t index) const {
    return at(index);
}

const Value& Array::at(std::size_t index) const {
    MURVEL_ASSERT(index < rep_->items.size, "array index out of range");
    return rep_->items.data[index];
}

Value Array::get(std::size_t index) const {
    return index < rep_->items.size ? rep_->items.data[index] : Value();
}

const Value& Array::front() const {
    return at(0);
}

const Value& Array::back() const {
    MURVEL_ASSERT(rep_->items.size > 0, "back() of an empty array");
    return rep_->items.data[rep_->items.size - 1];
}

void Array::push_back(Value value) {
    changing(rep_)->items.push(std::move(value));
}

void Array::insert(std::size_t index, Value value) {
    MURVEL_ASSERT(index <= rep_->items.size, "array insert index out of range");
    changing(rep_)->items.insert(index, std::move(value));
}

void Array::set(std::size_t index, Value value) {
    MURVEL_ASSERT(index < rep_->items.size, "array index out of range");
    changing(rep_)->items.change(index) = std::move(value);
}

std::optional<Dictionary> Array::takeDictionary(std::size_t index) {
    MURVEL_ASSERT(index < rep_->items.size, "array index out of range");
    if (!rep_->items.data[index].isDictionary()) return std::nullopt;
    // The dictionary's block counts on its document by itself, so it may outlive the array; texts are never
    // moved out this way (a borrowed one counts nothing).
    Value& slot = changing(rep_)->items.change(index);
    std::optional<Dictionary> taken(std::move(slot.dictionary_));
    slot.reset();
    return taken;
}

void Array::removeAt(std::size_t index) {
    MURVEL_ASSERT(index < rep_->items.size, "array index out of range");
    changing(rep_)->items.erase(index);
}

std::size_t Array::removeAll(const Value& value) {
    Value target = value;  // `value` may be one of the elements
    std::size_t removed = 0;
    for (std::size_t i = rep_->items.size; i-- > 0;)
        if (rep_->items.data[i] == target) {
            changing(rep_)->items.erase(i);
            ++removed;
        }
    return removed;
}

void Array::clear() {
    changing(rep_)->items.destroyAll();
}
void Array::reserve(std::size_t n) {
    changing(rep_)->items.reserve(n);
}

const Value* Array::begin() const {
    return rep_->items.begin();
}
const Value* Array::end() const {
    return rep_->items.end();
}
std::span<const Value> Array::items() const {
    return {rep_->items.data, rep_->items.size};
}

bool Array::contains(const Value& value) const {
    return indexOf(value).has_value();
}

std::optional<std::size_t> Array::indexOf(const Value& value) const {
    for (std::size_t i = 0; i < rep_->items.size; ++i)
        if (rep_->items.data[i] == value) return i;
    return std::nullopt;
}

Array Array::copy() const {
    Array a;
    a.rep_->items.reserve(size());
    for (const Value& v : *this) a.rep_->items.push(Value(v));
    return a;
}

namespace {
Value deepCopyValue(const Value& v) {
    if (auto* a = v.getArray()) return a->deepCopy();
    if (auto* d = v.getDictionary()) return d->deepCopy();
    return v;
}
}  // namespace

Array Array::deepCopy() const {
    Array a;
    a.rep_->items.reserve(size());
    for (const Value& v : *this) a.rep_->items.push(deepCopyValue(v));
    return a;
}

bool operator==(const Array& a, const Array& b) {
    if (a.same(b)) return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::size_t Array::hash() const {
    std::size_t h = mix(size());
    for (const Value& v : *this) h = combine(h, v.hash());
    return h;
}

// ---------------------------------------------------------------------------------------------- Dictionary

namespace {

// Length and three of its bytes: keys with different fingerprints differ, so few full comparisons remain.
std::uint64_t fingerprint(const String& key) {
    if (key.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])); };
    return key.size() | byte(0) << 32 | byte(key.size() / 2) << 40 | byte(key.size() - 1) << 48;
}

// Whether some key appears twice among a few entries; false for many (the index finds them).
bool hasRepeatedKeys(const Dictionary::Entry* entries, std::size_t count) {
    constexpr std::size_t kSmall = 16;
    if (count > kSmall) return false;
    std::uint64_t prints[kSmall];
    for (std::size_t i = 0; i < count; ++i) {
        prints[i] = fingerprint(entries[i].first);
        for (std::size_t j = 0; j < i; ++j)
            if (prints[j] == prints[i] && entries[j].first == entries[i].first) return true;
    }
    return false;
}

}  // namespace

// Entries in insertion order. Small dictionaries are searched linearly; once a dictionary holds more than
// kIndexThreshold keys it also keeps an open-addressing index of entry positions, kept in step by every
// change, so that look-ups stay constant-time and concurrent readers never race on a lazily made index.
struct Dictionary::Impl {
    static constexpr std::size_t kIndexThreshold = 12;

    ~Impl() {
        entries.free();
        dropIndex();
    }
    Entry* inlineEntries() { return reinterpret_cast<Entry*>(this + 1); }

    std::atomic<std::uint32_t> references{1};
    std::uint32_t chunk = 0;  // distance back to its arena chunk, or 0 for a block on the heap
    Elements<Entry> entries;
    std::uint32_t* slots = nullptr;  // entry position + 1; 0 = empty
    std::uint32_t slotCount = 0;     // a power of two, or 0 without an index
    bool slotsOnHeap = false;

    std::size_t mask() const { return slotCount - 1; }

    std::ptrdiff_t position(std::string_view key) const {
        if (slotCount == 0) {
            for (std::uint32_t i = 0; i < entries.size; ++i)
                if (entries.data[i].first == key) return static_cast<std::ptrdiff_t>(i);
            return -1;
        }
        for (std::size_t s = hashText(key) & mask();; s = (s + 1) & mask()) {
            std::uint32_t slot = slots[s];
            if (slot == 0) return -1;
            if (entries.data[slot - 1].first == key) return static_cast<std::ptrdiff_t>(slot - 1);
        }
    }

    void indexEntry(std::size_t i) {
        std::size_t s = hashText(entries.data[i].first) & mask();
        while (slots[s] != 0) s = (s + 1) & mask();
        slots[s] = static_cast<std::uint32_t>(i + 1);
    }

    void dropIndex() noexcept {
        if (slotsOnHeap) std::free(slots);
        slots = nullptr;
        slotCount = 0;
        slotsOnHeap = false;
    }

    static std::uint32_t indexSize(std::size_t count) {
        std::uint32_t capacity = 32;
        while (capacity < count * 2) capacity *= 2;
        return capacity;
    }

    // A new index for the entries, in `memory` when given (arena memory of indexSize() slots).
    void rebuildIndex(std::uint32_t* memory = nullptr) {
        dropIndex();
        if (entries.size <= kIndexThreshold) return;
        std::uint32_t capacity = indexSize(entries.size);
        if (!memory) {
            memory = static_cast<std::uint32_t*>(std::malloc(capacity * sizeof(std::uint32_t)));
            if (!memory) throw std::bad_alloc();
            slotsOnHeap = true;
        }
        slots = memory;
        slotCount = capacity;
        std::memset(slots, 0, capacity * sizeof(std::uint32_t));
        for (std::size_t i = 0; i < entries.size; ++i) indexEntry(i);
    }

    void append(Key key, Value value) {
        entries.push(Entry(std::move(key), std::move(value)));
        if (entries.size <= kIndexThreshold) return;
        if (std::size_t(entries.size) * 2 > slotCount)
            rebuildIndex();
        else
            indexEntry(entries.size - 1);
    }

    void set(Key key, Value value) {
        auto i = position(key);
        if (i >= 0)
            entries.change(static_cast<std::size_t>(i)).second = std::move(value);
        else
            append(std::move(key), std::move(value));
    }

    // Indexes entries that were taken as they came, and folds their repeated keys (see foldRepeatedKeys).
    void takeAsTheyCame() {
        bool repeated = hasRepeatedKeys(entries.data, entries.size);
        if (!repeated && entries.size > kIndexThreshold) {
            rebuildIndex();
            for (std::uint32_t i = 0; i < entries.size && !repeated; ++i)
                repeated = position(entries.data[i].first) != static_cast<std::ptrdiff_t>(i);
        }
        if (!repeated) return;
        foldRepeatedKeys();
        rebuildIndex();
    }

    // Folds repeated keys of entries that were taken as they came: each keeps its first position and its last
    // value.
    void foldRepeatedKeys() {
        dropIndex();
        Entry* e = entries.data;
        std::unordered_map<std::string_view, std::uint32_t> kept;  // key -> its position
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < entries.size; ++i) {
            auto [at, added] = kept.try_emplace(e[i].first.view(), count);
            if (!added) {
                e[at->second].second = std::move(e[i].second);
                e[i].~Entry();
                continue;
            }
            if (count != i) {
                Elements<Entry>::relocate(e + count, e + i, 1);
                // The map's key is a view of the text, which stays where it is.
            }
            ++count;
        }
        entries.size = count;
    }
};

static_assert(sizeof(Dictionary::Impl) == 48);

Dictionary::Dictionary() : impl_(makeOnHeap<Impl>()) {}

Dictionary::Dictionary(const Dictionary& other) noexcept : impl_(other.impl_) {
    retain(impl_);
}

Dictionary& Dictionary::operator=(const Dictionary& other) noexcept {
    share(impl_, other.impl_);
    return *this;
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    take(impl_, other.impl_);
    return *this;
}

Dictionary::~Dictionary() {
    release(impl_);
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) : Dictionary() {
    impl_->entries.reserve(entries.size());
    for (const Entry& e : entries) impl_->set(e.first, e.second);
}

Dictionary::Dictionary(std::vector<Entry> entries) : Dictionary() {
    auto& list = impl_->entries;
    list.reserve(entries.size());
    for (Entry& e : entries) list.push(std::move(e));
    impl_->takeAsTheyCame();
}

Dictionary Dictionary::adoptingInArena(ValueArena& arena, Entry* entries, std::size_t count,
                                       bool repeatedKeys, std::uint64_t held) {
    bool indexed = count > Impl::kIndexThreshold;
    std::uint32_t slotBytes = indexed ? Impl::indexSize(count) * sizeof(std::uint32_t) : 0;
    Impl* impl = makeInArena<Impl, Entry>(arena, count, slotBytes);
    Dictionary result(impl);
    impl->entries.data = impl->inlineEntries();
    impl->entries.size = impl->entries.capacity = static_cast<std::uint32_t>(count);
    Elements<Entry>::relocate(impl->entries.data, entries, count);
    if (repeatedKeys) {  // the entries have moved
        impl->foldRepeatedKeys();
        impl->entries.listHeld(
            [](const Entry& e) { return !e.first.isBorrowed() || holdsSomething(e.second); });
    } else {
        impl->entries.setHeld(held);
    }
    if (indexed) impl->rebuildIndex(reinterpret_cast<std::uint32_t*>(impl->inlineEntries() + count));
    return result;
}

std::size_t Dictionary::size() const {
    return impl_->entries.size;
}
bool Dictionary::empty() const {
    return impl_->entries.size == 0;
}
bool Dictionary::contains(std::string_view key) const {
    return impl_->position(key) >= 0;
}

const Value* Dictionary::find(std::string_view key) const {
    auto i = impl_->position(key);
    return i >= 0 ? &impl_->entries.data[i].second : nullptr;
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

void Dictionary::set(Key key, Value value) {
    changing(impl_)->set(std::move(key), std::move(value));
}

bool Dictionary::remove(std::string_view key) {
    auto i = impl_->position(key);
    if (i < 0) return false;
    changing(impl_)->entries.erase(static_cast<std::size_t>(i));
    impl_->rebuildIndex();
    return true;
}

std::size_t Dictionary::removeNullEntries() {
    auto& list = changing(impl_)->entries;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < list.size; ++i) {
        Entry& e = list.change(i);
        if (e.second.isNull()) {
            e.~Entry();
        } else {
            if (kept != i) Elements<Entry>::relocate(list.data + kept, &e, 1);
            ++kept;
        }
    }
    std::size_t removed = list.size - kept;
    list.size = kept;
    if (removed > 0) impl_->rebuildIndex();
    return removed;
}

void Dictionary::clear() {
    changing(impl_)->entries.destroyAll();
    impl_->dropIndex();
}

void Dictionary::reserve(std::size_t n) {
    changing(impl_)->entries.reserve(n);
}

const Dictionary::Entry* Dictionary::begin() const {
    return impl_->entries.begin();
}
const Dictionary::Entry* Dictionary::end() const {
    return impl_->entries.end();
}
std::span<const Dictionary::Entry> Dictionary::entries() const {
    return {impl_->entries.data, impl_->entries.size};
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(size());
    for (const Entry& e : *this) keys.push_back(e.first);
    return keys;
}

Dictionary Dictionary::copy() const {
    Dictionary d;
    d.impl_->entries.reserve(size());
    for (const Entry& e : *this) d.impl_->entries.push(Entry(e));
    d.impl_->rebuildIndex();
    return d;
}

Dictionary Dictionary::deepCopy() const {
    Dictionary d;
    d.impl_->entries.reserve(size());
    for (const Entry& e : *this) d.impl_->entries.push(Entry(e.first, deepCopyValue(e.second)));
    d.impl_->rebuildIndex();
    return d;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.same(b)) return true;
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

std::size_t Dictionary::hash() const {
    // A sum of per-entry hashes, so that key order does not matter.
    std::size_t sum = 0;
    for (const auto& [key, value] : *this) sum += combine(hashKey(key), value.hash());
    return mix(sum ^ size());
}

// --------------------------------------------------------------------------------------------------- Value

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
    if (negative)
        return magnitude == 9223372036854775808ULL ? std::numeric_limits<std::int64_t>::min()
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
        case Type::Bool:
            return *getBool();
        case Type::Int:
            return *getInt() != 0;
        case Type::Double:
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
            if (auto i = exactInteger(d)) return mix(static_cast<std::uint64_t>(*i));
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
    return out << Value(value).description();
}
std::ostream& operator<<(std::ostream& out, const Dictionary& value) {
    return out << Value(value).description();
}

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
