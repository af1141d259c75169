// printf-style formatting of the application's format texts ("%@ (%lu)", "%.3fs", "%02d:%02d", "%%").
//
//   base::format("%@: %@ (%ld, %@, %.3fs)", date, url, status, size, seconds)
//
// Conversions: %@ and %s (any text, a base::Value, or an object with description() / stringValue()),
// %d %i %u %x %X %o %c %C with the length modifiers hh h l ll q z t j L, %f %F %e %E %g %G %a %A, %p and %%;
// flags "-+ #0", width and precision (also "*"), and positions ("%2$@").
//
// It never crashes on a mismatch: a missing argument renders "(null)" for %@ and %s and nothing for the
// other conversions; an argument of another kind is converted (a double for %d is truncated, a text for %d
// gives its leading integer, a number for %@ its decimal text); an unknown conversion is copied as written.
// Integers print in full for %d; for %u %x %X %o a negative value wraps to 32 bits without a length modifier
// and to 64 bits with l/ll/q/z, as the C conventions do.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Value.h"

namespace base {

class FormatArg {
public:
    enum class Kind { Null, Int, UInt, Double, Text, Pointer };

    FormatArg(std::nullptr_t) {}
    template <typename T>
    requires std::is_integral_v<T> FormatArg(T v) {
        if constexpr (std::is_signed_v<T> || std::is_same_v<T, bool>) {
            kind_ = Kind::Int;
            int_ = static_cast<std::int64_t>(v);
        } else {
            kind_ = Kind::UInt;
            uint_ = static_cast<std::uint64_t>(v);
        }
    }
    template <typename T>
    requires std::is_enum_v<T> FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(double v) : kind_(Kind::Double), double_(v) {}
    FormatArg(float v) : kind_(Kind::Double), double_(v) {}
    FormatArg(long double v) : kind_(Kind::Double), double_(static_cast<double>(v)) {}
    FormatArg(const char* v) {
        if (v) kind_ = Kind::Text, text_ = v;
    }
    FormatArg(char* v) : FormatArg(static_cast<const char*>(v)) {}
    FormatArg(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const String& v) : kind_(Kind::Text), text_(v.str()) {}
    FormatArg(const void* v) : kind_(Kind::Pointer), uint_(reinterpret_cast<std::uintptr_t>(v)) {}
    // A value formats as its text (strings as they are, numbers in decimal, bools as 1 or 0, null as
    // "(null)", containers and data as their description).
    FormatArg(const Value& v) {
        if (const auto* s = v.getString()) {
            kind_ = Kind::Text, text_ = *s;
        } else if (const auto* i = v.getInt()) {
            kind_ = Kind::Int, int_ = *i;
        } else if (const auto* d = v.getDouble()) {
            kind_ = Kind::Double, double_ = *d;
        } else if (const auto* b = v.getBool()) {
            kind_ = Kind::Int, int_ = *b ? 1 : 0;
        } else if (!v.isNull()) {
            kind_ = Kind::Text, text_ = v.description();
        }
    }
    // Any object that describes itself.
    template <typename T>
    requires requires(const T& t) {
        { t.description() } -> std::convertible_to<std::string>;
    }
    FormatArg(const T& v) : kind_(Kind::Text), text_(v.description()) {}
    template <typename T>
    requires(!requires(const T& t) { t.description(); }) && requires(const T& t) {
        { t.stringValue() } -> std::convertible_to<std::string>;
    }
    FormatArg(const T& v) : kind_(Kind::Text), text_(v.stringValue()) {}
    // Shared objects: their text, or "(null)".
    template <typename T>
    requires std::constructible_from<FormatArg, const T&> FormatArg(const std::shared_ptr<T>& p) {
        if (p) *this = FormatArg(static_cast<const T&>(*p));
    }

    Kind kind() const { return kind_; }
    std::int64_t intValue() const;
    std::uint64_t uintValue() const;
    double doubleValue() const;
    std::string textValue() const;  // what %@ shows

private:
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    std::uint64_t uint_ = 0;
    double double_ = 0;
    std::string text_;
};

// Formats with arguments collected at run time.
std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    return formatArgs(fmt, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace base
