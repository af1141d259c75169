#include "base/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace base {

namespace {

// ------------------------------------------------------------------------------------------------ reading

// A bounded input stream for rapidjson::Reader: reads as NUL at the end and never past it.
class InputStream {
public:
    using Ch = char;
    explicit InputStream(std::string_view text) : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

    Ch Peek() const { return cur_ != end_ ? *cur_ : '\0'; }
    Ch Take() { return cur_ != end_ ? *cur_++ : '\0'; }
    std::size_t Tell() const { return static_cast<std::size_t>(cur_ - begin_); }
    bool atEnd() const { return cur_ == end_; }

    // Output side, unused by the reader in this mode.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    const char* begin_;
    const char* cur_;
    const char* end_;
};

constexpr std::size_t kDepthCeiling = 10000;  // bounds the reader's recursion whatever the options say

// Builds Values straight from the reader's events. Finished values wait on a stack until their container
// ends; the container is then made in one go with its exact size.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
public:
    Builder(const InputStream& stream, std::size_t maxDepth) : stream_(stream), maxDepth_(maxDepth) {
        values_.reserve(64);
        keys_.reserve(32);
    }

    bool Null() { return push(Value()); }
    bool Bool(bool b) { return push(Value(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return push(number(text, length)); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (!checkSurrogates(text, length)) return false;
        return push(Value(std::string(text, length)));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (!checkSurrogates(text, length)) return false;
        keys_.emplace_back(text, length);
        return true;
    }
    bool StartObject() { return enter(); }
    bool StartArray() { return enter(); }

    bool EndObject(rapidjson::SizeType count) {
        --depth_;
        std::size_t firstKey = keys_.size() - count, firstValue = values_.size() - count;
        std::vector<Dictionary::Entry> entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            entries.emplace_back(std::move(keys_[firstKey + i]), std::move(values_[firstValue + i]));
        keys_.resize(firstKey);
        values_.resize(firstValue);
        values_.emplace_back(Dictionary(std::move(entries)));
        return true;
    }

    bool EndArray(rapidjson::SizeType count) {
        --depth_;
        std::size_t first = values_.size() - count;
        Array::Storage items(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(first)),
                             std::make_move_iterator(values_.end()));
        values_.resize(first);
        values_.emplace_back(Array(std::move(items)));
        return true;
    }

    Value takeRoot() { return std::move(values_.back()); }
    const std::optional<JsonError>& error() const { return error_; }

private:
    bool push(Value v) {
        if (failed_) return false;
        values_.push_back(std::move(v));
        return true;
    }

    bool enter() {
        if (++depth_ > maxDepth_) return fail("Nesting too deep.", stream_.Tell() - 1);
        return true;
    }

    bool fail(const char* message, std::size_t offset) {
        error_ = JsonError{message, offset};
        failed_ = true;
        return false;
    }

    // The reader decodes \uD800-\uDFFF escapes that are not a proper pair into UTF-8 of a surrogate
    // (0xED 0xA0..0xBF ...), which is not UTF-8. Raw input bytes of that form were already refused.
    bool checkSurrogates(const char* text, std::size_t length) {
        const char* p = text;
        const char* end = text + length;
        while ((p = static_cast<const char*>(std::memchr(p, '\xED', static_cast<std::size_t>(end - p))))) {
            if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)
                return fail("Invalid \\u escape: unpaired UTF-16 surrogate.", stream_.Tell());
            ++p;
        }
        return true;
    }

    Value number(const char* text, std::size_t length) {
        const char* end = text + length;
        bool integral = std::memchr(text, '.', length) == nullptr && std::memchr(text, 'e', length) == nullptr &&
                        std::memchr(text, 'E', length) == nullptr;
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
            fail("Number too big to be stored in double.", stream_.Tell() - length);
            return Value();
        }
        return Value(d);
    }

    const InputStream& stream_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    bool failed_ = false;
    std::optional<JsonError> error_;
    std::vector<Value> values_;
    std::vector<std::string> keys_;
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

    InputStream stream(text);
    Builder builder(stream, std::min(options.maxDepth, kDepthCeiling));
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, builder);
    if (parsed.IsError()) {
        if (builder.error()) {
            error = *builder.error();
            return Outcome::Failed;
        }
        error = JsonError{rapidjson::GetParseError_En(parsed.Code()), parsed.Offset()};
        return stream.atEnd() ? Outcome::Incomplete : Outcome::Failed;
    }
    if (!stream.atEnd()) {  // the reader stops at a NUL byte as if the input ended there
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

    // Length of the valid UTF-8 sequence at s[i], or 0.
    static std::size_t utf8Length(std::string_view s, std::size_t i) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        unsigned char c = byte(i);
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
        for (std::size_t k = 1; k < n; ++k)
            if ((byte(i + k) & 0xC0) != 0x80) return 0;
        unsigned char c1 = byte(i + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
        if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
        if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
        return n;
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
                std::size_t n = utf8Length(s, i);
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

std::optional<Value> Json::parse(std::string_view text, JsonError* error, const JsonOptions& options) {
    Value result;
    JsonError failure;
    if (parseDocument(text, options, result, failure) == Outcome::Complete) return result;
    if (error) *error = std::move(failure);
    return std::nullopt;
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
