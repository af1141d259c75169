// Dynamic values: the JSON-compatible data that flows between the backend, the stores and the screens.
//
// `Value` is a small tagged union (16 bytes). Strings are immutable UTF-8 `String`s that copy cheaply (they
// read like a const std::string), integers and doubles are kept apart (an integer read from JSON stays an
// integer), and binary data is `Data`.
//
// `Array` and `Dictionary` are *handles* with reference semantics, like the shared collection objects they
// stand in for: copying a handle shares the storage, `same()` compares identity, `==` compares contents
// deeply. `copy()` makes a new container with the same elements (elements are shared, not cloned).
// Dictionaries keep their keys in insertion order.
//
// A container is one block (reference count, size, and the elements right after them) whose handle is a
// single pointer; elements move bit for bit. The JSON reader makes the blocks of a whole document in a
// ValueArena, sized exactly; nothing about them differs for their users, and their elements move to the heap
// like any other's once they grow. The texts of its strings and keys are borrowed from the same arena (see
// String).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/String.h"

namespace base {

class ValueArena;

class Value;
class Array;
class Dictionary;

// Immutable-by-default byte buffer; copies share the bytes until one of them is changed.
class Data {
public:
    Data() noexcept = default;
    Data(const void* bytes, std::size_t size);
    explicit Data(std::string_view bytes);
    explicit Data(std::vector<std::uint8_t> bytes);
    static Data fromString(std::string_view text) { return Data(text); }
    static Data adopting(std::string&& bytes);  // takes the buffer over without copying it
    Data(const Data& other) noexcept;
    Data(Data&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
    Data& operator=(const Data& other) noexcept;
    Data& operator=(Data&& other) noexcept;
    ~Data();

    const std::uint8_t* bytes() const;  // followed by a NUL byte that size() does not count
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    std::string_view view() const;  // the bytes as a string_view
    std::string toString() const;   // the bytes copied into a std::string
    std::vector<std::uint8_t> toVector() const;

    void append(const void* bytes, std::size_t size);
    void append(const Data& other) { append(other.bytes(), other.size()); }
    Data subdata(std::size_t offset, std::size_t length) const;

    friend bool operator==(const Data& a, const Data& b);
    std::size_t hash() const;

private:
    struct Buffer;
    Buffer* buffer_ = nullptr;  // shared, counted; null means empty
};

class Array {
public:
    using Storage = std::vector<Value>;  // elements to make an array from
    struct Rep;

    Array();  // a new, empty array
    Array(std::initializer_list<Value> items);
    explicit Array(Storage items);
    Array(const Array& other) noexcept;
    Array(Array&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    Array& operator=(const Array& other) noexcept;
    Array& operator=(Array&& other) noexcept;
    ~Array();

    // For readers that build a whole tree at once: an array in memory of `arena` that takes the `count`
    // values at `items` over bit for bit (they must not be destroyed). Its texts may be borrowed from the
    // same arena. `held`: the positions below 64 of the values whose end gives something back (containers,
    // texts not borrowed).
    static Array adoptingInArena(ValueArena& arena, Value* items, std::size_t count, std::uint64_t held);

    std::size_t size() const;
    bool empty() const;
    const Value& operator[](std::size_t index) const;  // asserts in range
    const Value& at(std::size_t index) const;          // asserts in range
    Value get(std::size_t index) const;                // null when out of range
    const Value& front() const;
    const Value& back() const;

    void push_back(Value value);
    // The dictionary at `index`, moved out of the array with null left in its place (every holder of the
    // array sees the change); nothing when the element is no dictionary. For a reader that lets go of the
    // array afterwards: the dictionary changes hands without a count going up and down.
    std::optional<Dictionary> takeDictionary(std::size_t index);
    void insert(std::size_t index, Value value);
    void set(std::size_t index, Value value);
    void removeAt(std::size_t index);
    std::size_t removeAll(const Value& value);  // every element equal to `value`; answers how many
    void clear();
    void reserve(std::size_t n);

    const Value* begin() const;
    const Value* end() const;
    std::span<const Value> items() const;

    bool contains(const Value& value) const;  // deep equality
    std::optional<std::size_t> indexOf(const Value& value) const;

    Array copy() const;      // new identity, same elements
    Array deepCopy() const;  // new identity, containers cloned recursively
    bool same(const Array& other) const { return rep_ == other.rep_; }
    friend bool operator==(const Array& a, const Array& b);
    std::size_t hash() const;

private:
    explicit Array(Rep* rep) noexcept : rep_(rep) {}

    Rep* rep_;
};

class Dictionary {
public:
    // A key is a String that also converts implicitly from std::string, so that entries read {key, value}.
    class Key : public String {
    public:
        Key() noexcept = default;
        Key(String text) noexcept : String(std::move(text)) {}
        Key(const char* text) : String(text) {}
        Key(std::string_view text) : String(text) {}
        Key(const std::string& text) : String(std::string_view(text)) {}
    };
    using Entry = std::pair<Key, Value>;
    struct Impl;

    Dictionary();  // a new, empty dictionary
    Dictionary(std::initializer_list<Entry> entries);
    // Takes the entries as they are; a repeated key keeps its first position and its last value.
    explicit Dictionary(std::vector<Entry> entries);
    Dictionary(const Dictionary& other) noexcept;
    Dictionary(Dictionary&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }
    Dictionary& operator=(const Dictionary& other) noexcept;
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    // For readers that build a whole tree at once: a dictionary in memory of `arena` that takes the `count`
    // entries at `entries` over bit for bit (they must not be destroyed). `repeatedKeys`: whether some key
    // may appear twice (they are folded as above). Its texts may be borrowed from the same arena. `held`: the
    // positions below 64 of the entries whose end gives something back (containers, texts not borrowed).
    static Dictionary adoptingInArena(ValueArena& arena, Entry* entries, std::size_t count, bool repeatedKeys,
                                      std::uint64_t held);

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const;
    const Value* find(std::string_view key) const;        // nullptr when absent
    Value get(std::string_view key) const;                // null Value when absent
    const Value& operator[](std::string_view key) const;  // a shared null Value when absent

    // Typed look-ups: nothing when absent or of another type.
    const String* getString(std::string_view key) const;
    std::optional<Dictionary> getDictionary(std::string_view key) const;
    std::optional<Array> getArray(std::string_view key) const;

    void set(Key key, Value value);  // replaces in place, or appends a new key at the end
    bool remove(std::string_view key);
    std::size_t removeNullEntries();  // the entries whose value is null; answers how many
    void clear();
    void reserve(std::size_t n);

    // Entries in insertion order.
    const Entry* begin() const;
    const Entry* end() const;
    std::span<const Entry> entries() const;
    std::vector<std::string> keys() const;

    Dictionary copy() const;
    Dictionary deepCopy() const;
    bool same(const Dictionary& other) const { return impl_ == other.impl_; }
    // Deep equality; key order does not matter.
    friend bool operator==(const Dictionary& a, const Dictionary& b);
    std::size_t hash() const;  // independent of key order

private:
    explicit Dictionary(Impl* impl) noexcept : impl_(impl) {}

    Impl* impl_;
};

class Value {
public:
    enum class Type : std::uint8_t { Null, Bool, Int, Double, String, Data, Array, Dictionary };

    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : type_(Type::Bool) { b_ = b; }
    Value(int i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    Value(long i) noexcept : type_(Type::Int) { i_ = static_cast<std::int64_t>(i); }
    Value(long long i) noexcept : type_(Type::Int) { i_ = static_cast<std::int64_t>(i); }
    Value(unsigned i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    Value(double d) noexcept : type_(Type::Double) { d_ = d; }
    Value(const char* s) : Value(String(s)) {}
    Value(const std::string& s) : Value(String(s)) {}
    Value(std::string_view s) : Value(String(s)) {}
    Value(base::String s) noexcept : type_(Type::String) { new (&s_) base::String(std::move(s)); }
    Value(base::Data d) noexcept : type_(Type::Data) { new (&data_) base::Data(std::move(d)); }
    Value(base::Array a) noexcept : type_(Type::Array) { new (&array_) base::Array(std::move(a)); }
    Value(base::Dictionary d) noexcept : type_(Type::Dictionary) {
        new (&dictionary_) base::Dictionary(std::move(d));
    }

    Value(const Value& other);
    // A moved-from value is null.
    Value(Value&& other) noexcept : type_(other.type_) { take(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            reset();
            type_ = other.type_;
            take(other);
        }
        return *this;
    }
    ~Value() { reset(); }

    Type type() const { return type_; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble() || isBool(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Strict access: nullptr when the value is of another type.
    const bool* getBool() const { return isBool() ? &b_ : nullptr; }
    const std::int64_t* getInt() const { return isInt() ? &i_ : nullptr; }
    const double* getDouble() const { return isDouble() ? &d_ : nullptr; }
    const base::String* getString() const { return isString() ? &s_ : nullptr; }
    const base::Data* getData() const { return isData() ? &data_ : nullptr; }
    const base::Array* getArray() const { return isArray() ? &array_ : nullptr; }
    const base::Dictionary* getDictionary() const { return isDictionary() ? &dictionary_ : nullptr; }

    // Asserting access for values whose type the caller has checked.
    const base::String& string() const;
    const base::Array& array() const;
    const base::Dictionary& dictionary() const;
    const base::Data& data() const;

    // Lenient conversions in the manner of a number or text object asked for a scalar:
    // numbers convert between each other; texts are parsed from their leading characters
    // ("12abc" -> 12, "3.5" -> 3.5, "yes"/"true"/"1..9" -> true); anything else gives 0 / false / "".
    bool boolValue() const;
    std::int64_t intValue() const;
    double doubleValue() const;
    // Text of a scalar: strings as they are, integers in decimal, doubles in shortest form, bools "1"/"0".
    std::string stringValue() const;

    friend bool operator==(const Value& a, const Value& b);  // deep; Int 1 == Double 1.0, Bool true != Int 1
    std::size_t hash() const;                                // consistent with ==

    // Diagnostic text (compact JSON where possible; data as <hex>).
    std::string description() const;

private:
    friend class Array;  // takeDictionary moves an element's payload out

    // Moves the payload of `other` (whose type this value already has) here, and leaves `other` null.
    void take(Value& other) noexcept {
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
                new (&s_) base::String(std::move(other.s_));
                other.s_.~String();
                break;
            case Type::Data:
                new (&data_) base::Data(std::move(other.data_));
                other.data_.~Data();
                break;
            case Type::Array:
                new (&array_) base::Array(std::move(other.array_));
                other.array_.~Array();
                break;
            case Type::Dictionary:
                new (&dictionary_) base::Dictionary(std::move(other.dictionary_));
                other.dictionary_.~Dictionary();
                break;
        }
        other.type_ = Type::Null;
    }

    void reset() noexcept {
        switch (type_) {
            case Type::String:
                s_.~String();
                break;
            case Type::Data:
                data_.~Data();
                break;
            case Type::Array:
                array_.~Array();
                break;
            case Type::Dictionary:
                dictionary_.~Dictionary();
                break;
            default:
                break;
        }
        type_ = Type::Null;
    }

    union {
        bool b_;
        std::int64_t i_;
        double d_;
        base::String s_;
        base::Data data_;
        base::Array array_;
        base::Dictionary dictionary_;
    };
    Type type_ = Type::Null;
};

// Writes description() (test failure messages, logs).
std::ostream& operator<<(std::ostream& out, const Value& value);
std::ostream& operator<<(std::ostream& out, const Array& value);
std::ostream& operator<<(std::ostream& out, const Dictionary& value);

// Removes every null entry from a dictionary, recursively through nested dictionaries and arrays
// (null elements of arrays are removed too). Returns a new tree; the argument is unchanged.
Dictionary removingNulls(const Dictionary& dictionary);
Value removingNulls(const Value& value);

static_assert(sizeof(Value) == 16);

}  // namespace base

template <>
struct std::hash<base::Value> {
    std::size_t operator()(const base::Value& v) const { return v.hash(); }
};
template <>
struct std::hash<base::Dictionary> {
    std::size_t operator()(const base::Dictionary& v) const { return v.hash(); }
};
template <>
struct std::hash<base::Array> {
    std::size_t operator()(const base::Array& v) const { return v.hash(); }
};
