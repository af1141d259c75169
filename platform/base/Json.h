// JSON text <-> base::Value.
//
// Reading: strict RFC 8259 JSON with full UTF-8 validation. Integers that fit in 64 bits stay Int; larger
// integers and numbers with a fraction or an exponent become Double. Object keys keep their order; a repeated
// key keeps its first position and its last value. Errors carry a message and the byte offset where the
// reader stopped.
//
// Writing: compact JSON (no spaces), keys in insertion order, integers exact, doubles in the shortest text
// that reads back to the same double, strings escaped as RFC 8259 asks (control characters as \u00XX, "/"
// left alone). Values that JSON cannot hold make the write fail rather than change silently: binary Data,
// NaN and the infinities, and strings that are not valid UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace base {

struct JsonError {
    std::string message;
    std::size_t offset = 0;  // byte offset in the input
};

struct JsonOptions {
    bool allowFragments = false;  // a top-level value that is neither an object nor an array
    std::size_t maxDepth = 512;   // nesting of arrays and objects; deeper input is an error
};

class Json {
public:
    // The value of a whole document (only whitespace may follow it), or nothing with `error` filled in.
    static std::optional<Value> parse(const std::string& text, JsonError* error = nullptr,
                                      const JsonOptions& options = {});
    static std::optional<Value> parse(std::string_view text, JsonError* error = nullptr,
                                      const JsonOptions& options = {});
    static std::optional<Value> parse(const char* text, JsonError* error = nullptr,
                                      const JsonOptions& options = {});
    static std::optional<Value> parse(const String& text, JsonError* error = nullptr,
                                      const JsonOptions& options = {});
    static std::optional<Value> parse(const Data& data, JsonError* error = nullptr,
                                      const JsonOptions& options = {});

    // Compact JSON text, or nothing (with the reason in `error`) when the value holds something JSON cannot.
    static std::optional<std::string> write(const Value& value, std::string* error = nullptr);

    // Diagnostic text: like write(), but never fails (data as <hex>, non-finite numbers by name).
    static std::string describe(const Value& value);
};

// Reads one top-level JSON value from bytes that arrive in pieces (an HTTP answer body).
//
// feed() takes the pieces as they come; finish() marks the end of the input. The parser then calls exactly
// one of the handlers once: the value handler with the value, or the error handler with the error. Input that
// is empty (or only whitespace) or that ends before the value is complete calls neither: the caller decides
// what such an answer means. A second value after the first is an error. Handlers run on the thread that
// calls finish(); they may destroy the parser.
class JsonStreamParser {
public:
    using ValueHandler = std::function<void(Value)>;
    using ErrorHandler = std::function<void(const JsonError&)>;

    JsonStreamParser(JsonOptions options, ValueHandler onValue, ErrorHandler onError);

    void feed(std::string_view bytes);
    void feed(const Data& bytes) { feed(bytes.view()); }
    void feed(const void* bytes, std::size_t size) {
        feed(std::string_view(static_cast<const char*>(bytes), size));
    }
    void finish();

private:
    JsonOptions options_;
    ValueHandler onValue_;
    ErrorHandler onError_;
    std::string buffer_;
    bool finished_ = false;
};

}  // namespace base
