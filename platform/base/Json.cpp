#include "base/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "base/Sanitizers.h"

// The reader's vector scans read whole 16-byte blocks, past the end of the text (never past its page);
// AddressSanitizer would take that for an overflow.
#if !defined(MURVEL_ADDRESS_SANITIZER)
#if defined(__SSE4_2__)  // only when the build targets it
#define RAPIDJSON_SSE42
#elif defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "base/KeptMemory.h"
#include "base/TextHash.h"
#include "base/ValueArena.h"

namespace base {

namespace {

// ------------------------------------------------------------------------------------------------ reading

// Length of the valid UTF-8 sequence that starts at s[i] (a lead byte >= 0x80), or 0 when it is invalid:
// overlong forms, surrogates and code points above U+10FFFF are refused.
std::size_t utf8SequenceLength(const char* s, std::size_t size, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > size) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return n;
}

// Whether every byte is below 0x80 (and so valid UTF-8): most texts, checked eight bytes at a time.
inline bool isAscii(const char* s, std::size_t size) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        bits |= word;
    }
    for (; i < size; ++i) bits |= static_cast<unsigned char>(s[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

// Position of the first byte that does not start valid UTF-8, or `size` when all of it is valid.
std::size_t firstInvalidUtf8(const char* s, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {  // eight ASCII bytes at a time
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8SequenceLength(s, size, i);
        if (n == 0) return i;
        i += n;
    }
    return size;
}

constexpr std::size_t kDepthCeiling = 10000;  // bounds the reader's recursion whatever the options say

// The keys of one document: each text is made once, and the objects that use it borrow it. A key is known by
// its number (its slot's position + 1). Each slot keeps the key that followed it last time: objects of one
// document mostly repeat the keys of others in the same order, so that key is tried before the table. It also
// keeps the number of the last object that had it. Objects are numbered as they open, so a key last had by
// the object being read or by a later one (which lies within it) may be a repeated one; only then are the
// object's keys so far looked through.
class KeyTable {
public:
    explicit KeyTable(ValueArena& arena) : arena_(arena) {}
    ~KeyTable() { std::free(slots_); }
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    // What the table knows of the object being read.
    struct Object {
        std::uint64_t number = 0;   // counts the document's objects
        std::uint32_t lastKey = 0;  // the number of its last key so far, 0 before its first
        bool repeated = false;      // whether one of its keys came twice
    };

    void open(Object& object) { object = Object{++objects_, 0, false}; }

    // The key with this text, for the next member of `object`; `valid` checks a text that is not in the table
    // yet, `seen` whether a key came before in the object. At least 8 readable bytes follow the text. False
    // when it fails.
    template <typename Check, typename Seen>
    bool key(const char* text, std::size_t length, base::String& key, Object& object, Check&& valid,
             Seen&& seen) {
        if (length == 0) {
            if (emptyKey_ >= object.number && !object.repeated) object.repeated = seen(key);
            emptyKey_ = object.number;
            return true;
        }
        std::uint32_t previous = object.lastKey;
        std::uint32_t guess = previous ? slots_[previous - 1].next : first_;
        std::uint32_t found = 0;
        if (guess) {
            const Slot& slot = slots_[guess - 1];
            if (slot.length == length && sameBytes<true>(slot.key.data(), text, length)) found = guess;
        }
        if (!found) {
            std::size_t capacity = capacity_;
            found = lookUp(text, length, valid);
            if (!found) return false;
            if (!previous)
                first_ = found;
            else if (capacity ==
                     capacity_)  // the table has not grown: `previous` still numbers the same slot
                slots_[previous - 1].next = found;
        }
        Slot& slot = slots_[found - 1];
        key = slot.key.borrowed();
        if (slot.object >= object.number && !object.repeated) [[unlikely]]
            object.repeated = seen(key);
        slot.object = object.number;
        object.lastKey = found;
        return true;
    }

private:
    struct Slot {
        std::uint64_t hash;
        std::uint32_t length;  // 0 for a free slot
        std::uint32_t next;    // the key that followed this one last time, or 0
        std::uint64_t object;  // the last object that had this key
        base::String key;      // borrowed
    };

    // The number of the slot with this text, made when it is new; 0 when `valid` refuses a new text.
    template <typename Check>
    std::uint32_t lookUp(const char* text, std::size_t length, Check& valid) {
        if ((used_ + 1) * 2 > capacity_) grow();
        std::uint64_t hash = hashText<true>(text, length);
        for (std::size_t s = hash & (capacity_ - 1);; s = (s + 1) & (capacity_ - 1)) {
            Slot& slot = slots_[s];
            if (slot.length == 0) {
                if (!valid()) return 0;
                slot.hash = hash;
                slot.length = static_cast<std::uint32_t>(length);
                slot.key = base::String::borrowedInArena(arena_, std::string_view(text, length));
                ++used_;
                return static_cast<std::uint32_t>(s + 1);
            }
            if (slot.hash == hash && slot.length == length && sameBytes<true>(slot.key.data(), text, length))
                return static_cast<std::uint32_t>(s + 1);
        }
    }

    void grow() {
        std::size_t capacity = capacity_ ? capacity_ * 2 : 64;
        auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));  // all free, with empty keys
        if (!slots) throw std::bad_alloc();
        for (std::size_t i = 0; i < capacity_; ++i) {
            if (slots_[i].length == 0) continue;
            std::size_t s = slots_[i].hash & (capacity - 1);
            while (slots[s].length != 0) s = (s + 1) & (capacity - 1);
            std::memcpy(static_cast<void*>(&slots[s]), &slots_[i],
                        sizeof(Slot));  // borrowed: moves bit for bit
            slots[s].next = 0;          // the numbers have changed
        }
        first_ = 0;
        std::free(slots_);
        slots_ = slots;
        capacity_ = capacity;
    }

    ValueArena& arena_;
    Slot* slots_ = nullptr;  // borrowed keys need no destruction
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::uint64_t objects_ = 0;
    std::uint64_t emptyKey_ = 0;  // the last object that had the empty key
    std::uint32_t first_ = 0;     // the first key of the last object that had one
};

// Whether a number's magnitude is one or more (its first significant digit before the decimal point, after
// its exponent is applied); read from its text, for numbers out of a double's range.
bool beyondOne(std::string_view number) {
    const std::size_t exponentAt = number.find_first_of("eE");
    const std::string_view significand = number.substr(0, exponentAt);
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::size_t i = exponentAt + 1;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(significand.find('.'), significand.size());
    const std::size_t first = significand.find_first_of("123456789");
    if (first == std::string_view::npos) return false;  // zero
    const long long magnitude =
        first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
    return magnitude + exponent > 0;
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

enum class ShortNumber { Integer, Double, Other };

// Most numbers of an answer in one pass over their text (which the reader has checked against JSON's grammar,
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?): a whole number of at most 18 digits is an integer; a number
// whose digits, without the point, make at most 2^53 and whose power of ten lies within 22 either way is the
// nearest double, as both the digits and the power are exact doubles and one multiplication or division
// rounds once; a zero is a zero of its sign. Every other number is left to the general conversion.
ShortNumber readShortNumber(const char* p, const char* end, std::int64_t& whole, double& real) {
    const bool negative = *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    int significant = 0;  // digits taken from the first that is not zero: 19 cannot overflow
    auto take = [&](char c) {
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        significant += digits != 0;
    };
    const char* integerStart = p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) take(*p);
    if (p == end) {
        if (p - integerStart > 18) return ShortNumber::Other;
        whole = negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
        return ShortNumber::Integer;
    }
    if (significant > 19) return ShortNumber::Other;
    long exponent = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        for (; p < end && static_cast<unsigned>(*p - '0') < 10 && significant < 19; ++p) take(*p);
        if (p < end && static_cast<unsigned>(*p - '0') < 10) return ShortNumber::Other;
        exponent = -(p - fraction);
    }
    if (p < end) {  // an exponent
        ++p;
        const bool below = *p == '-';
        p += *p == '-' || *p == '+';
        long written = 0;
        for (; p < end; ++p) {
            written = written * 10 + (*p - '0');
            if (written > 100000) return ShortNumber::Other;
        }
        exponent += below ? -written : written;
    }
    if (digits == 0) {
        real = negative ? -0.0 : 0.0;
        return ShortNumber::Double;
    }
    if (digits > (std::uint64_t(1) << 53) || exponent > 22 || exponent < -22) return ShortNumber::Other;
    real = exponent >= 0 ? static_cast<double>(digits) * kExactPowersOfTen[exponent]
                         : static_cast<double>(digits) / kExactPowersOfTen[-exponent];
    if (negative) real = -real;
    return ShortNumber::Double;
}

// Builds Values straight from the reader's events. Finished values, and the keys of object members right
// before their values, wait on one stack until their container ends: a member's key and value lie there
// exactly as a dictionary entry. The container is then made in one go with its exact size, in memory of the
// reading's arena, and takes its elements over bit for bit. Everything on the stack lives in the arena (texts
// are borrowed from it), so a reading that fails simply forgets the stack and lets the arena free it all.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
public:
    // `stream` reads a private copy of `original`, which it changes as it decodes strings in place.
    Builder(const rapidjson::InsituStringStream& stream, const char* original, std::size_t length,
            std::size_t maxDepth)
        : stream_(stream), original_(original), maxDepth_(maxDepth), arena_(length * 2), keys_(arena_) {}
    ~Builder() { std::free(stack_); }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    bool Null() { return push(); }
    bool Bool(bool b) { return push(b); }
    bool Int(int i) { return push(std::int64_t(i)); }
    bool Uint(unsigned u) { return push(std::int64_t(u)); }
    bool Int64(std::int64_t i) { return push(i); }
    bool Uint64(std::uint64_t u) {  // beyond the 64-bit signed integers: a double
        if (u <= std::uint64_t(INT64_MAX)) return push(std::int64_t(u));
        return push(static_cast<double>(u));
    }
    bool Double(double d) { return push(d); }
    // Numbers arrive as their text and are converted here: the reader's own conversion is undefined for some
    // (a zero significand with a large exponent, long digit runs with one). Whole numbers within 64 bits are
    // integers, every other number the nearest double; one too small for a double is zero, one too large an
    // error.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* end = text + length;
        std::int64_t whole = 0;
        double d = 0;
        switch (readShortNumber(text, end, whole, d)) {
            case ShortNumber::Integer:
                return push(whole);
            case ShortNumber::Double:
                return push(d);
            case ShortNumber::Other:
                break;
        }
        const std::string_view number(text, length);
        if (number.find_first_of(".eE") == std::string_view::npos) {
            auto [stop, failure] = std::from_chars(text, end, whole);
            if (failure == std::errc() && stop == end) return push(whole);
        }
        auto [stop, failure] = std::from_chars(text, end, d);
        const auto offset = static_cast<std::size_t>(text - stream_.head_);
        if (failure == std::errc::result_out_of_range && stop == end) {
            if (!beyondOne(number)) return push(number.front() == '-' ? -0.0 : 0.0);
            return fail("Number too big to be stored in double.", offset);
        }
        if (failure != std::errc() || stop != end) return fail("Invalid number.", offset);
        return push(d);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        bool ascii;
        auto* value = new (reserve(sizeof(Value)))
            Value(base::String::borrowedInArena(arena_, std::string_view(text, length), 0, &ascii));
        top_ += sizeof(Value);
        return ascii || validText(value->getString()->data(), length);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        auto* key = new (reserve(sizeof(base::String))) base::String();
        top_ += sizeof(base::String);
        Frame& frame = frames_[depth_];
        return keys_.key(
            text, length, *key, frame.object, [&] { return validText(text, length); },
            [&](const base::String& k) { return seenBefore(frame, k); });
    }
    bool StartObject() {
        if (!enter(true)) return false;
        keys_.open(frames_[depth_].object);
        return true;
    }
    bool StartArray() { return enter(false); }

    bool EndObject(rapidjson::SizeType count) {
        const Frame& frame = frames_[depth_--];
        top_ -= count * sizeof(Dictionary::Entry);
        auto* entries = reinterpret_cast<Dictionary::Entry*>(top_);
        return pushContainer(
            Dictionary::adoptingInArena(arena_, entries, count, frame.object.repeated, frame.held));
    }

    bool EndArray(rapidjson::SizeType count) {
        std::uint64_t held = frames_[depth_--].held;
        top_ -= count * sizeof(Value);
        return pushContainer(Array::adoptingInArena(arena_, reinterpret_cast<Value*>(top_), count, held));
    }

    // The document's value; the arena's memory now belongs to it.
    Value takeRoot() {
        Value& root = *reinterpret_cast<Value*>(stack_);
        // A text on its own is held by no container: it holds its document itself.
        Value result = root.isString() ? Value(base::String(root.string())) : std::move(root);
        top_ = stack_;
        arena_.finish();
        return result;
    }
    const std::optional<JsonError>& error() const { return error_; }

private:
    // A container being read.
    struct Frame {
        std::size_t start;        // where its elements begin on the stack
        std::uint64_t held;       // the positions (below 64) of its elements that are containers
        KeyTable::Object object;  // an array's number is 0
    };

    // Every value and key passes here: the check stays inline, the growth out of the way.
    [[gnu::always_inline]] char* reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - top_) < bytes) [[unlikely]]
            grow();
        return top_;
    }

    [[gnu::noinline]] void grow() {
        std::size_t used = static_cast<std::size_t>(top_ - stack_);
        std::size_t capacity = std::max<std::size_t>(4096, 2 * static_cast<std::size_t>(end_ - stack_));
        // Values and keys move bit for bit (see Value.h).
        auto* stack = static_cast<char*>(std::realloc(stack_, capacity));
        if (!stack) throw std::bad_alloc();
        stack_ = stack;
        top_ = stack + used;
        end_ = stack + capacity;
    }

    template <typename... Args>
    bool push(Args&&... args) {
        new (reserve(sizeof(Value))) Value(std::forward<Args>(args)...);
        top_ += sizeof(Value);
        return true;
    }

    bool enter(bool object) {
        if (depth_ >= maxDepth_) return fail("Nesting too deep.", position() - 1);
        ++depth_;
        if (depth_ >= frames_.size()) frames_.resize(std::max<std::size_t>(16, 2 * depth_));
        Frame& frame = frames_[depth_];
        frame.start = static_cast<std::size_t>(top_ - stack_);
        frame.held = 0;
        frame.object.number = object;  // 0 for an array; an object's number follows at once
        return true;
    }

    // Of the values a container holds, only containers give something back when destroyed: the texts are
    // borrowed. The container that holds this one learns its position.
    bool pushContainer(Value&& container) {
        if (depth_ > 0) {
            const Frame& parent = frames_[depth_];
            std::size_t at = static_cast<std::size_t>(top_ - stack_) - parent.start;
            std::size_t index = parent.object.number ? (at - sizeof(base::String)) / sizeof(Dictionary::Entry)
                                                     : at / sizeof(Value);
            if (index < 64) frames_[depth_].held |= std::uint64_t(1) << index;
        }
        return push(std::move(container));
    }

    std::size_t position() const { return static_cast<std::size_t>(stream_.src_ - stream_.head_); }

    // Whether one of the object's members so far has this key (the object's texts are the key table's).
    bool seenBefore(const Frame& frame, const base::String& key) const {
        const char* member = stack_ + frame.start;
        const char* last = top_ - sizeof(base::String);  // the key's own place
        for (; member < last; member += sizeof(Dictionary::Entry)) {
            const base::String& other = reinterpret_cast<const Dictionary::Entry*>(member)->first;
            if (key.empty() ? other.empty() : other.data() == key.data()) return true;
        }
        return false;
    }

    bool fail(const char* message, std::size_t offset) {
        error_ = JsonError{message, offset};
        return false;
    }

    // Strings arrive decoded. Invalid UTF-8 is either raw in the input (found again there for its offset) or
    // made by \u escapes of unpaired surrogates, which the reader decodes without complaint.
    bool validText(const char* text, std::size_t length) {
        if (isAscii(text, length) || firstInvalidUtf8(text, length) == length) return true;
        std::size_t begin, end;
        rawString(begin, end);
        std::size_t raw = begin + firstInvalidUtf8(original_ + begin, end - begin);
        if (raw < end) return fail("Invalid encoding in string.", raw);
        return fail("Invalid \\u escape: unpaired UTF-16 surrogate.", begin == 0 ? 0 : begin - 1);
    }

    // The raw bytes of the string just read, between its quotes. The reader scans a string on a copy of the
    // stream, so the stream may still stand at the opening quote; otherwise it stands after the closing one.
    void rawString(std::size_t& begin, std::size_t& end) const {
        const char* head = original_;
        std::size_t at = position();
        if (head[at] == '"') {
            begin = at + 1;
            end = begin;
            while (head[end] != '"' && head[end] != '\0') end += head[end] == '\\' && head[end + 1] ? 2 : 1;
            return;
        }
        end = at - 1;
        begin = end;
        while (begin > 0 && !(head[begin - 1] == '"' && !escaped(begin - 1))) --begin;
    }

    bool escaped(std::size_t quote) const {
        std::size_t slashes = 0;
        while (quote > slashes && original_[quote - slashes - 1] == '\\') ++slashes;
        return slashes % 2 == 1;
    }

    const rapidjson::InsituStringStream& stream_;
    const char* original_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    std::optional<JsonError> error_;
    ValueArena arena_;  // memory of the document
    KeyTable keys_;
    std::vector<Frame> frames_;  // the containers being read, by depth (from 1)
    char* stack_ = nullptr;      // values and keys waiting for their container
    char* top_ = nullptr;
    char* end_ = nullptr;
};

enum class Outcome { Complete, Failed, Incomplete };

constexpr std::size_t kReadPadding = 16;

// The reader's copy of the text. A large one is kept a moment after the reading, for the next large answer
// (base::KeptMemory::forDocuments).
class ReadCopy {
public:
    static constexpr std::size_t kKeptFrom = std::size_t(256) << 10;

    explicit ReadCopy(std::size_t bytes) : capacity_(bytes) {
        if (bytes >= kKeptFrom) data_ = static_cast<char*>(KeptMemory::forDocuments().take(bytes, capacity_));
        if (!data_) data_ = static_cast<char*>(::operator new(bytes));
    }
    ~ReadCopy() {
        if (capacity_ >= kKeptFrom)
            KeptMemory::forDocuments().give(data_, capacity_);
        else
            ::operator delete(data_);
    }
    ReadCopy(const ReadCopy&) = delete;
    ReadCopy& operator=(const ReadCopy&) = delete;
    char* get() const { return data_; }

private:
    char* data_ = nullptr;
    std::size_t capacity_;
};

Outcome parseDocument(std::string_view text, const JsonOptions& options, Value& result, JsonError& error) {
    std::size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
        ++start;
    if (start == text.size()) {
        error = JsonError{"The document is empty.", start};
        return Outcome::Incomplete;
    }
    if (!options.allowFragments && text[start] != '{' && text[start] != '[') {
        error = JsonError{"The top-level value is neither an object nor an array.", start};
        return Outcome::Failed;
    }

    // The reader decodes strings in place in a private copy (faster than decoding them into a stack of its
    // own); the original stays for locating errors. Its texts are followed by at least 8 readable bytes, so
    // that short ones are read and copied in one go.
    ReadCopy copy(text.size() + kReadPadding);
    std::memcpy(copy.get(), text.data(), text.size());
    std::memset(copy.get() + text.size(), 0, kReadPadding);  // the reader stops at a NUL byte
    rapidjson::InsituStringStream stream(copy.get());
    Builder builder(stream, text.data(), text.size(), std::min(options.maxDepth, kDepthCeiling));
    rapidjson::Reader reader;
    // Numbers come as text, converted by the builder to the nearest double (so that written doubles read back
    // the same) or an integer. (The reader checks UTF-8 apart, on the texts it hands over.)
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult parsed;
    try {
        parsed = reader.Parse<kFlags>(stream, builder);
    } catch (const std::length_error&) {
        // A text longer than 4 GB or a container of more than 2^30 elements: more than a Value holds.
        error = JsonError{"A text or container is too large.", stream.Tell()};
        return Outcome::Failed;
    }
    bool atEnd = stream.Tell() == text.size();
    if (parsed.IsError()) {
        if (builder.error()) {
            error = *builder.error();
            return Outcome::Failed;
        }
        error = JsonError{rapidjson::GetParseError_En(parsed.Code()), parsed.Offset()};
        return atEnd ? Outcome::Incomplete : Outcome::Failed;
    }
    if (!atEnd) {  // the reader stops at a NUL byte as if the input ended there
        error = JsonError{"Unexpected NUL byte.", stream.Tell()};
        return Outcome::Failed;
    }
    result = builder.takeRoot();
    return Outcome::Complete;
}

// ------------------------------------------------------------------------------------------------ writing

constexpr std::size_t kWriteDepthLimit = 10000;  // a deeper tree is almost surely a container holding itself

class Writer {
public:
    Writer(std::string& out, bool describe) : out_(out), describe_(describe) {}

    bool write(const Value& v, std::size_t depth = 0) {
        if (depth > kWriteDepthLimit) return fail("nesting too deep (a container holding itself?)");
        switch (v.type()) {
            case Value::Type::Null:
                out_ += "null";
                return true;
            case Value::Type::Bool:
                out_ += *v.getBool() ? "true" : "false";
                return true;
            case Value::Type::Int:
                appendNumber(*v.getInt());
                return true;
            case Value::Type::Double:
                return writeDouble(*v.getDouble());
            case Value::Type::String:
                return writeString(*v.getString());
            case Value::Type::Data:
                return writeData(*v.getData());
            case Value::Type::Array: {
                out_ += '[';
                bool first = true;
                for (const Value& item : *v.getArray()) {
                    if (!first) out_ += ',';
                    first = false;
                    if (!write(item, depth + 1)) return false;
                }
                out_ += ']';
                return true;
            }
            case Value::Type::Dictionary: {
                out_ += '{';
                bool first = true;
                for (const auto& [key, item] : *v.getDictionary()) {
                    if (!first) out_ += ',';
                    first = false;
                    if (!writeString(key)) return false;
                    out_ += ':';
                    if (!write(item, depth + 1)) return false;
                }
                out_ += '}';
                return true;
            }
        }
        return false;
    }

    const std::string& error() const { return error_; }

private:
    template <typename T>
    void appendNumber(T n) {
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, r.ptr);
    }

    bool writeDouble(double d) {
        if (std::isfinite(d)) {
            appendNumber(d);
            return true;
        }
        if (!describe_) return fail("NaN and infinite numbers cannot be written as JSON");
        out_ += std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
        return true;
    }

    bool writeData(const Data& data) {
        if (!describe_) return fail("binary data cannot be written as JSON");
        static const char hex[] = "0123456789abcdef";
        out_ += '<';
        for (std::size_t i = 0; i < data.size(); ++i) {
            out_ += hex[data.bytes()[i] >> 4];
            out_ += hex[data.bytes()[i] & 15];
        }
        out_ += '>';
        return true;
    }

    bool writeString(std::string_view s) {
        static const char hex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t run = 0;  // start of the pending run of characters copied as they are
        std::size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
                ++i;
                continue;
            }
            if (c >= 0x80) {
                std::size_t n = utf8SequenceLength(s.data(), s.size(), i);
                if (n > 0) {
                    i += n;
                    continue;
                }
                if (!describe_) return fail("string is not valid UTF-8");
                out_.append(s.data() + run, i - run);
                out_ += "\\ufffd";
                run = ++i;
                continue;
            }
            out_.append(s.data() + run, i - run);
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 15];
            }
            run = ++i;
        }
        out_.append(s.data() + run, s.size() - run);
        out_ += '"';
        return true;
    }

    bool fail(const char* message) {
        error_ = message;
        return false;
    }

    std::string& out_;
    bool describe_;
    std::string error_;
};

}  // namespace

namespace {

std::optional<Value> parseText(std::string_view text, JsonError* error, const JsonOptions& options) {
    Value result;
    JsonError failure;
    if (parseDocument(text, options, result, failure) == Outcome::Complete) return result;
    if (error) *error = std::move(failure);
    return std::nullopt;
}

}  // namespace

std::optional<Value> Json::parse(const std::string& text, JsonError* error, const JsonOptions& options) {
    return parseText(text, error, options);
}

std::optional<Value> Json::parse(const char* text, JsonError* error, const JsonOptions& options) {
    return parseText(text, error, options);
}

std::optional<Value> Json::parse(const String& text, JsonError* error, const JsonOptions& options) {
    return parseText(text.view(), error, options);
}

std::optional<Value> Json::parse(std::string_view text, JsonError* error, const JsonOptions& options) {
    return parseText(text, error, options);
}

std::optional<Value> Json::parse(const Data& data, JsonError* error, const JsonOptions& options) {
    return parseText(data.view(), error, options);
}

std::optional<std::string> Json::write(const Value& value, std::string* error) {
    std::string out;
    Writer writer(out, false);
    if (writer.write(value)) return out;
    if (error) *error = writer.error();
    return std::nullopt;
}

std::string Json::describe(const Value& value) {
    std::string out;
    Writer(out, true).write(value);
    return out;
}

// ------------------------------------------------------------------------------------------- stream parser

JsonStreamParser::JsonStreamParser(JsonOptions options, ValueHandler onValue, ErrorHandler onError)
    : options_(options), onValue_(std::move(onValue)), onError_(std::move(onError)) {}

void JsonStreamParser::feed(std::string_view bytes) {
    if (!finished_) buffer_.append(bytes);
}

void JsonStreamParser::finish() {
    if (finished_) return;
    finished_ = true;
    std::string text = std::move(buffer_);
    buffer_.clear();
    Value value;
    JsonError error;
    // Handlers are moved out first: they may destroy this parser.
    switch (parseDocument(text, options_, value, error)) {
        case Outcome::Complete: {
            auto handler = std::move(onValue_);
            if (handler) handler(std::move(value));
            break;
        }
        case Outcome::Failed: {
            auto handler = std::move(onError_);
            if (handler) handler(error);
            break;
        }
        case Outcome::Incomplete:
            break;
    }
}

}  // namespace base
