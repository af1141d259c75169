// Dictionary: a handle to a counted block of entries in insertion order, indexed once it holds more than a
// few keys.
#include "base/Value.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "base/Assert.h"
#include "base/TextHash.h"
#include "base/ValueElements.h"

namespace base {

using valuestore::changing;
using valuestore::combine;
using valuestore::deepCopyValue;
using valuestore::Elements;
using valuestore::hashKey;
using valuestore::holdsSomething;
using valuestore::makeInArena;
using valuestore::makeOnHeap;
using valuestore::mix;
using valuestore::release;
using valuestore::retain;
using valuestore::share;
using valuestore::take;

namespace {

// Entries sit in insertion order in one counted Impl that all copies of a handle share, so a
// change through one copy shows in the others. Look-ups go through position(), which scans up to
// twelve entries and probes a table of positions beyond that. Whatever moves or removes entries
// must bring that table up to date before the next look-up. Keys are unique: set() looks before it
// appends, while entries taken in bulk are folded afterwards or vouched for by the reader that
// made them.
const Value& nullValue() {
    static const Value null;
    return null;
}

// Length and three of its bytes: keys with different fingerprints differ, so few full comparisons remain.
std::uint64_t fingerprint(const String& key) {
    // The last byte, at size - 1, does not exist in an empty key.
    if (key.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])); };
    // "name" gives 4 in the low half, then 'n', 'm' and 'e': 0x00656d6e00000004. "nbme" gives the
    // same number, which is why equal fingerprints still need a full comparison.
    return key.size() | byte(0) << 32 | byte(key.size() / 2) << 40 | byte(key.size() - 1) << 48;
}

// Whether some key appears twice among a few entries; false for many (the index finds them).
bool hasRepeatedKeys(const Dictionary::Entry* entries, std::size_t count) {
    // Must not be below kIndexThreshold: takeAsTheyCame() checks larger counts through the index,
    // and sizes between the two limits would go unchecked. Sixteen keys cost at most 120
    // comparisons of fingerprints.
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
    // False for slots in arena memory, which dropIndex() merely forgets; they are freed with the
    // document.
    bool slotsOnHeap = false;

    // Meaningful only while there is an index; it replaces a modulo because slotCount is a power
    // of two.
    std::size_t mask() const { return slotCount - 1; }

    // Gives the entry's position, or -1. Without a table it scans the entries, which is right at
    // any size, so dropping the index costs speed but never correctness.
    std::ptrdiff_t position(std::string_view key) const {
        if (slotCount == 0) {
            for (std::uint32_t i = 0; i < entries.size; ++i)
                if (entries.data[i].first == key) return static_cast<std::ptrdiff_t>(i);
            return -1;
        }
        // Probing wraps around: with 32 slots, a hash of 62 starts at slot 30, then tries 31 and
        // 0. The loop ends because at least half of the slots are empty.
        for (std::size_t s = hashText(key) & mask();; s = (s + 1) & mask()) {
            std::uint32_t slot = slots[s];
            if (slot == 0) return -1;
            if (entries.data[slot - 1].first == key) return static_cast<std::ptrdiff_t>(slot - 1);
        }
    }

    // Needs a table with a free slot and does not look for an equal key. Of two equal keys, the
    // one indexed first is met first by position(), which takeAsTheyCame() relies on.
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
        // At least two slots per entry: 13 to 16 entries get 32, and 17 need 34 and so get 64. The
        // arena path sizes its slot memory with this same function, so the two must agree.
        std::uint32_t capacity = 32;
        while (capacity < count * 2) capacity *= 2;
        return capacity;
    }

    // A new index for the entries, in `memory` when given (arena memory of indexSize() slots).
    void rebuildIndex(std::uint32_t* memory = nullptr) {
        // Dropped before allocating: if malloc fails, the old table is gone and look-ups scan the
        // entries instead.
        dropIndex();
        // Memory that was passed in stays unused here, as when folding has brought the count down
        // to twelve.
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

    // The caller has made sure that the key is new.
    void append(Key key, Value value) {
        entries.push(Entry(std::move(key), std::move(value)));
        if (entries.size <= kIndexThreshold) return;
        // The thirteenth entry finds slotCount 0 and builds the first table; the next three are
        // added in place, and the seventeenth (34 > 32) builds one of 64 slots. An arena table is
        // replaced by one on the heap in the same way.
        if (std::size_t(entries.size) * 2 > slotCount)
            rebuildIndex();
        else
            indexEntry(entries.size - 1);
    }

    void set(Key key, Value value) {
        auto i = position(key);
        // An existing entry keeps its place and its own key; only the value changes.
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
            // position() answers with the first entry of a key, so an entry that is not found at
            // its own position repeats an earlier one.
            for (std::uint32_t i = 0; i < entries.size && !repeated; ++i)
                repeated = position(entries.data[i].first) != static_cast<std::ptrdiff_t>(i);
        }
        if (!repeated) return;
        foldRepeatedKeys();
        // Folding shifts positions and has dropped any index, so it is built anew for what is
        // left.
        rebuildIndex();
    }

    // Folds repeated keys of entries that were taken as they came: each keeps its first position and its last
    // value.
    void foldRepeatedKeys() {
        dropIndex();
        Entry* e = entries.data;
        // The views point at the texts of kept keys. A repeated key is never inserted, so
        // destroying its entry below leaves no view dangling.
        std::unordered_map<std::string_view, std::uint32_t> kept;  // key -> its position
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < entries.size; ++i) {
            auto [at, added] = kept.try_emplace(e[i].first.view(), count);
            if (!added) {
                // From a:1, b:2, a:3 the third entry finds position 0, puts 3 there and is
                // destroyed, leaving a:3, b:2.
                e[at->second].second = std::move(e[i].second);
                e[i].~Entry();
                continue;
            }
            if (count != i) {
                // Closes the gap bit for bit; the old place now counts as raw memory and must not
                // be destroyed.
                Elements<Entry>::relocate(e + count, e + i, 1);
                // The map's key is a view of the text, which stays where it is.
            }
            ++count;
        }
        // Entries past the new size have been moved or destroyed already. The `held` list is not
        // adjusted, so a caller that relies on one must make it again.
        entries.size = count;
    }
};

// An arena block is this struct, then the entries from byte 48, then the index slots.
static_assert(sizeof(Dictionary::Impl) == 48);

Dictionary::Dictionary() : impl_(makeOnHeap<Impl>()) {}

Dictionary::Dictionary(const Dictionary& other) noexcept : impl_(other.impl_) {
    retain(impl_);
}

Dictionary& Dictionary::operator=(const Dictionary& other) noexcept {
    // The other block is retained before ours is released, which keeps self-assignment from
    // freeing it.
    share(impl_, other.impl_);
    return *this;
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    // Leaves `other` with null; only destroying it or assigning to it is possible then.
    take(impl_, other.impl_);
    return *this;
}

Dictionary::~Dictionary() {
    release(impl_);
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) : Dictionary() {
    impl_->entries.reserve(entries.size());
    // Going through set() makes a repeated key keep its first position and take its last value, as
    // folding does.
    for (const Entry& e : entries) impl_->set(e.first, e.second);
}

Dictionary::Dictionary(std::vector<Entry> entries) : Dictionary() {
    auto& list = impl_->entries;
    list.reserve(entries.size());
    // Pushed without a look-up each; repeats are found and the index is built once for all of them
    // afterwards.
    for (Entry& e : entries) list.push(std::move(e));
    impl_->takeAsTheyCame();
}

// Takes the entries bit for bit, so the caller must not destroy them. With `repeatedKeys` false
// nothing checks for repeats, and the caller answers for that as well as for `held`, whose bits
// are positions in the list as passed.
Dictionary Dictionary::adoptingInArena(ValueArena& arena, Entry* entries, std::size_t count,
                                       bool repeatedKeys, std::uint64_t held) {
    bool indexed = count > Impl::kIndexThreshold;
    // The index shares the allocation: 20 entries need 40 slots, rounded up to 64, which is 256
    // bytes.
    std::uint32_t slotBytes = indexed ? Impl::indexSize(count) * sizeof(std::uint32_t) : 0;
    Impl* impl = makeInArena<Impl, Entry>(arena, count, slotBytes);
    Dictionary result(impl);
    impl->entries.data = impl->inlineEntries();
    impl->entries.size = impl->entries.capacity = static_cast<std::uint32_t>(count);
    Elements<Entry>::relocate(impl->entries.data, entries, count);
    if (repeatedKeys) {  // the entries have moved
        impl->foldRepeatedKeys();
        // Folding shifted the positions, so the reader's `held` no longer fits and the list is
        // made from the entries themselves. An entry counts when its key or its value has
        // something to give back.
        impl->entries.listHeld(
            [](const Entry& e) { return !e.first.isBorrowed() || holdsSomething(e.second); });
    } else {
        impl->entries.setHeld(held);
    }
    // The slots lie behind room for the original `count` entries, even if folding left fewer.
    // Fewer entries never need more slots than were set aside.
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
    // Points into the entries, so it is good only until a change moves or removes them.
    return i >= 0 ? &impl_->entries.data[i].second : nullptr;
}

Value Dictionary::get(std::string_view key) const {
    const Value* v = find(key);
    // A missing key and a stored null look the same here; find() and contains() tell them apart.
    return v ? *v : Value();
}

const Value& Dictionary::operator[](std::string_view key) const {
    const Value* v = find(key);
    // A missing key is not inserted; the reference is to one null shared by all dictionaries.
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
    // Nothing was found, so the document is not marked as changed.
    if (i < 0) return false;
    changing(impl_)->entries.erase(static_cast<std::size_t>(i));
    // Every later entry has moved down by one, so the stored positions are stale. This makes each
    // removal cost time in proportion to the size.
    impl_->rebuildIndex();
    return true;
}

std::size_t Dictionary::removeNullEntries() {
    // One pass closes all gaps and the index is rebuilt once, where repeated remove() calls would
    // do both each time. From a:null, b:1, c:null, d:2, b moves to position 0 and d to 1, and the
    // answer is 4 - 2 = 2.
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
    // The slots would still name entries that are gone; look-ups now scan an empty list.
    impl_->dropIndex();
}

void Dictionary::reserve(std::size_t n) {
    // The index stays right when entries move, since it stores positions and not addresses.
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
    // The source's keys are already unique, so entries are pushed without look-ups. Containers
    // among the values stay shared with the source.
    for (const Entry& e : *this) d.impl_->entries.push(Entry(e));
    d.impl_->rebuildIndex();
    return d;
}

Dictionary Dictionary::deepCopy() const {
    Dictionary d;
    d.impl_->entries.reserve(size());
    // Nested arrays and dictionaries are copied all the way down; other values are copied as they
    // are.
    for (const Entry& e : *this) d.impl_->entries.push(Entry(e.first, deepCopyValue(e.second)));
    d.impl_->rebuildIndex();
    return d;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.same(b)) return true;
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        // Order is ignored. With equal sizes and unique keys, finding each entry of `a` in `b`
        // leaves no room for an extra one in `b`.
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

std::size_t Dictionary::hash() const {
    // A sum of per-entry hashes, so that key order does not matter.
    std::size_t sum = 0;
    // Key and value are combined before adding, so swapping the values of two keys changes the
    // terms of the sum.
    for (const auto& [key, value] : *this) sum += combine(hashKey(key), value.hash());
    return mix(sum ^ size());
}

}  // namespace base
