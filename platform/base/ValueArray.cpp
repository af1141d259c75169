// Array: a handle to a counted block of values.
#include "base/Value.h"

#include <algorithm>
#include <atomic>

#include "base/Assert.h"
#include "base/ValueElements.h"

namespace base {

using valuestore::changing;
using valuestore::combine;
using valuestore::deepCopyValue;
using valuestore::Elements;
using valuestore::makeInArena;
using valuestore::makeOnHeap;
using valuestore::mix;
using valuestore::release;
using valuestore::retain;
using valuestore::share;
using valuestore::take;

// An Array is one pointer to a counted Rep, and copying the handle shares the block, so a change
// made through one handle is seen through all the others. Readers go straight to the elements,
// while the changing methods first pass the block through changing(), which tells an arena
// document that it can no longer be freed in one step. A handle that was assigned from by move
// holds null, and the methods that use elements do not check for that. Separate elements come from
// copy() or deepCopy().
struct Array::Rep {
    // free() destroys the elements but returns their storage only when it is on the heap; elements
    // lying in an arena block go with the document.
    ~Rep() { items.free(); }
    Value* inlineItems() { return reinterpret_cast<Value*>(this + 1); }

    std::atomic<std::uint32_t> references{1};
    std::uint32_t chunk = 0;  // distance back to its arena chunk, or 0 for a block on the heap
    Elements<Value> items;
};

// Elements of an arena block start right behind the Rep, at byte 32, so the size has to stay a
// multiple of the 8-byte alignment the arena gives.
static_assert(sizeof(Array::Rep) == 32);

Array::Array() : rep_(makeOnHeap<Rep>()) {}

Array::Array(std::initializer_list<Value> items) : Array() {
    rep_->items.reserve(items.size());
    // The list's elements are const and must be copied; the reserve() before keeps push() from
    // growing the storage.
    for (const Value& v : items) rep_->items.push(Value(v));
}

Array::Array(Storage items) : Array() {
    rep_->items.reserve(items.size());
    for (Value& v : items) rep_->items.push(std::move(v));
}

// The values are moved bit for bit, so the caller must not destroy its originals. Bit i of `held`
// says that element i has something to give back; the size is set first because setHeld() ignores
// the mask above 64 elements. Capacity equals count, so the first push leaves the arena block:
// with 3 elements, reserve(4) takes heap room for max(4, 6, 4) = 6.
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
    // share() retains the other block before releasing ours, so assigning an array to itself
    // cannot free it.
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

// Unlike at(), an index past the end gives a default Value, and the result is a copy that later
// changes to the array do not touch.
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
    // An index equal to the size is allowed and appends.
    MURVEL_ASSERT(index <= rep_->items.size, "array insert index out of range");
    changing(rep_)->items.insert(index, std::move(value));
}

void Array::set(std::size_t index, Value value) {
    MURVEL_ASSERT(index < rep_->items.size, "array index out of range");
    // change() also forgets the `held` list: the new value may own something where the old one did
    // not, and destroyAll() would otherwise skip it.
    changing(rep_)->items.change(index) = std::move(value);
}

std::optional<Dictionary> Array::takeDictionary(std::size_t index) {
    MURVEL_ASSERT(index < rep_->items.size, "array index out of range");
    // The type is checked before changing(), so a refusal leaves the array and its document as
    // they were.
    if (!rep_->items.data[index].isDictionary()) return std::nullopt;
    // The dictionary's block counts on its document by itself, so it may outlive the array; texts are never
    // moved out this way (a borrowed one counts nothing).
    Value& slot = changing(rep_)->items.change(index);
    // changing() has to come before this move: the block now leaves the tree, and the root's end
    // must not free the document under it. The slot stays in the array, so later indexes do not
    // shift.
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
    // Going backwards, an erase shifts only elements already looked at. Removing 5 from {5, 5, 7}
    // erases at index 1, then at 0, and answers 2.
    for (std::size_t i = rep_->items.size; i-- > 0;)
        if (rep_->items.data[i] == target) {
            changing(rep_)->items.erase(i);
            ++removed;
        }
    return removed;
}

void Array::clear() {
    // Only the size goes to zero; the storage is kept for later pushes.
    changing(rep_)->items.destroyAll();
}
void Array::reserve(std::size_t n) {
    // Growing moves the elements, so pointers and references taken earlier become invalid.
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

// Copies one level: the new array has its own block, but containers inside are still shared with
// this one.
Array Array::copy() const {
    Array a;
    a.rep_->items.reserve(size());
    for (const Value& v : *this) a.rep_->items.push(Value(v));
    return a;
}

Array Array::deepCopy() const {
    Array a;
    a.rep_->items.reserve(size());
    for (const Value& v : *this) a.rep_->items.push(deepCopyValue(v));
    return a;
}

bool operator==(const Array& a, const Array& b) {
    if (a.same(b)) return true;
    // The four-iterator form also compares lengths, so a prefix is not equal to the longer array.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::size_t Array::hash() const {
    std::size_t h = mix(size());
    // Each step feeds the previous hash into the next, so element order matters, as it does for
    // ==.
    for (const Value& v : *this) h = combine(h, v.hash());
    return h;
}

}  // namespace base
