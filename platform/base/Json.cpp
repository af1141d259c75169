#include "base/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// The reader's vector scans read whole 16-byte blocks, past the end of the text (never past its page);
// AddressSanitizer would take that for an overflow.
#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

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

// Builds Values straight from the reader's events. Finished array elements and object members wait on two
// stacks until their container ends; the container is then made in one go with its exact size, in memory of the
// reading's arena.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
public:
    // `stream` reads a private copy of `original`, which it changes as it decodes strings in place.
    Builder(const rapidjson::InsituStringStream& stream, const char* original, std::size_t maxDepth)
        : stream_(stream), original_(original), maxDepth_(maxDepth) {
        values_.reserve(64);
        keys_.reserve(32);
        members_.reserve(64);
        inObject_.reserve(32);
    }

    bool Null() { return push(Value()); }
    bool Bool(bool b) { return push(Value(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return push(number(text, length)); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (!validText(text, length)) return false;
        return push(Value(base::String::inArena(arena_, std::string_view(text, length))));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (!validText(text, length)) return false;
        keys_.push_back(base::String::inArena(arena_, std::string_view(text, length)));
        return true;
    }
    bool StartObject() { return enter(true); }
    bool StartArray() { return enter(false); }

    bool EndObject(rapidjson::SizeType count) {
        inObject_.pop_back();
        return push(Dictionary(take(members_, count), arena_));
    }

    bool EndArray(rapidjson::SizeType count) {
        inObject_.pop_back();
        return push(Array(take(values_, count), arena_));
    }

    Value takeRoot() { return std::move(values_.back()); }
    const std::optional<JsonError>& error() const { return error_; }

private:
    // The last `count` items of a stack, moved into storage of exactly that size from the arena.
    template <typename T>
    std::vector<T, ValueAllocator<T>> take(std::vector<T>& stack, std::size_t count) {
        std::vector<T, ValueAllocator<T>> items(ValueAllocator<T>(count > 0 ? &arena_ : nullptr));
        if (count == 0) return items;
        items.reserve(count);  // the one allocation from the arena
        auto first = stack.end() - static_cast<std::ptrdiff_t>(count);
        items.insert(items.end(), std::make_move_iterator(first), std::make_move_iterator(stack.end()));
        stack.erase(first, stack.end());
        return items;
    }

    bool push(Value&& v) {
        if (failed_) return false;
        if (!inObject_.empty() && inObject_.back()) {
            members_.emplace_back(std::move(keys_.back()), std::move(v));
            keys_.pop_back();
        } else
            values_.push_back(std::move(v));
        return true;
    }

    bool enter(bool object) {
        if (inObject_.size() >= maxDepth_) return fail("Nesting too deep.", position() - 1);
        inObject_.push_back(object);
        return true;
    }

    std::size_t position() const { return static_cast<std::size_t>(stream_.src_ - stream_.head_); }

    bool fail(const char* message, std::size_t offset) {
        error_ = JsonError{message, offset};
        failed_ = true;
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

    // Where the number just read starts (see rawString about the stream's position).
    std::size_t numberStart(const char* text, std::size_t length) const {
        std::size_t at = position(), i = 0;
        while (i < length && original_[at + i] == text[i]) ++i;  // stops at the text's closing NUL
        return i == length ? at : at - length;
    }

    Value number(const char* text, std::size_t length) {
        const char* end = text + length;
        // Most numbers are short integers or short decimal fractions: those are read exactly right here.
        // (The reader has checked the syntax: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?)
        static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const char* p = text;
        bool negative = *p == '-';
        if (negative) ++p;
        std::uint64_t digits = 0;
        int count = 0;
        for (; p != end && *p >= '0' && *p <= '9' && count < 19; ++p, ++count)
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
        if (p == end && count <= 18) {
            auto magnitude = static_cast<std::int64_t>(digits);
            return Value(negative ? -magnitude : magnitude);
        }
        if (p != end && *p == '.') {
            const char* fraction = ++p;
            for (; p != end && *p >= '0' && *p <= '9' && count < 16; ++p, ++count)
                digits = digits * 10 + static_cast<unsigned>(*p - '0');
            // Below 10^15 the digits are an exact double, and so is the power of ten: one division rounds right.
            if (p == end && count <= 15) {
                double magnitude = static_cast<double>(digits) / kPowersOfTen[p - fraction];
                return Value(negative ? -magnitude : magnitude);
            }
        }

        bool integral = true;
        for (const char* p = text; p != end; ++p)
            if (*p == '.' || *p == 'e' || *p == 'E') {
                integral = false;
                break;
            }
        if (integral) {
            std::int64_t i = 0;
            auto r = std::from_chars(text, end, i);
            if (r.ec == std::errc() && r.ptr == end) return Value(i);
        }
        double d = 0;
        auto r = std::from_chars(text, end, d, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow is an error, like the reader's own number handling.
            const char* e = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
            if (e + 1 < end && e[1] == '-') return Value(text[0] == '-' ? -0.0 : 0.0);
            fail("Number too big to be stored in double.", numberStart(text, length));
            return Value();
        }
        return Value(d);
    }

    const rapidjson::InsituStringStream& stream_;
    const char* original_;
    std::size_t maxDepth_;
    bool failed_ = false;
    std::optional<JsonError> error_;
    std::vector<Value> values_;               // elements of the open arrays, and the root
    std::vector<base::String> keys_;               // keys of the members being read
    std::vector<Dictionary::Entry> members_;  // members of the open objects
    std::vector<bool> inObject_;              // the open containers, innermost last
    ValueArena arena_;                        // memory of the containers

};

enum class Outcome { Complete, Failed, Incomplete };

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

    // The reader decodes strings in place in a private copy (faster than decoding them into a stack of its own);
    // the original stays for locating errors.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';  // the reader stops at a NUL byte
    rapidjson::InsituStringStream stream(copy.get());
    Builder builder(stream, text.data(), std::min(options.maxDepth, kDepthCeiling));
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, builder);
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
            case Value::Type::Null: out_ += "null"; return true;
            case Value::Type::Bool: out_ += *v.getBool() ? "true" : "false"; return true;
            case Value::Type::Int: appendNumber(*v.getInt()); return true;
            case Value::Type::Double: return writeDouble(*v.getDouble());
            case Value::Type::String: return writeString(*v.getString());
            case Value::Type::Data: return writeData(*v.getData());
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
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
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
