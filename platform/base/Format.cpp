/*
 * Renders printf-style texts by parsing each "%" specification itself and using snprintf only for
 * single numbers. formatArgs walks the format, collects flags, width, precision and length in a
 * Spec, picks an argument and passes both to a render function. That function converts the
 * argument to the type its conversion needs, then pads text itself or builds a fresh specification
 * matching the value it passes, so the argument's own kind never decides what snprintf reads.
 * Sequential arguments share one running index, which a value chosen by position neither uses nor
 * advances.
 */
#include "base/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/Text.h"

namespace base {

namespace {

// Casting a double outside the 64-bit range is undefined, so the ends are tested first. The bound
// is 2^63: the largest int64 has no exact double, hence ">=" rather than ">".
std::int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::string shortestDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    // to_chars writes no terminating NUL; only result.ptr marks the end.
    return std::string(buffer, result.ptr);
}

// Width and precision use -1 for "not given", which must stay distinct from 0: "%.0f" rounds to a
// whole number, while "%f" keeps printf's default.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;  // hh h l ll q z t j L
    char conversion = 0;
};

bool isLengthChar(char c) {
    return c == 'h' || c == 'l' || c == 'q' || c == 'z' || c == 't' || c == 'j' || c == 'L';
}

// Pads `text` to `width` UTF-16 units, on the right with the "-" flag.
std::string pad(std::string text, const Spec& spec) {
    if (spec.width <= 0) return text;
    const std::size_t length = utf16Length(text);
    if (length >= static_cast<std::size_t>(spec.width)) return text;
    // The check above keeps this subtraction from wrapping. The fill is spaces even with the "0"
    // flag, which matters only to numbers sent through snprintf.
    const std::string fill(static_cast<std::size_t>(spec.width) - length, ' ');
    return spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

// The length comes from the renderer, not from spec.length, because it must describe the value
// really passed: "%-8.3hd" becomes "%-8.3lld" for a long long.
std::string printfSpec(const Spec& spec, const char* length, char conversion) {
    std::string f(1, '%');
    f += spec.flags;
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) {
        f += '.';
        f += std::to_string(spec.precision);
    }
    f += length;
    f += conversion;
    return f;
}

// `T` must be exactly the type that `spec` names, since snprintf cannot check it. A result too
// long for the stack buffer is formatted a second time at its exact size.
template <typename T>
std::string cprintf(const std::string& spec, T value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return std::string();
    // `n` leaves out the terminating NUL, so 127 characters still fit here and 128 need the larger
    // buffer.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string renderText(const FormatArg* arg, const Spec& spec) {
    std::string text = arg ? arg->textValue() : std::string("(null)");
    // Precision cuts before the padding is added: "%5.2s" with "abcd" gives three spaces and "ab".
    if (spec.precision >= 0) text = utf16Substring(text, 0, static_cast<std::size_t>(spec.precision));
    return pad(std::move(text), spec);
}

// Only "hh" and "h" narrow the value, so 300 with "%hhd" prints 44. Without a modifier all 64 bits
// are printed, unlike in renderUnsigned.
std::string renderSigned(const FormatArg& arg, const Spec& spec) {
    std::int64_t v = arg.intValue();
    if (spec.length == "hh") v = static_cast<signed char>(v);
    if (spec.length == "h") v = static_cast<short>(v);
    return cprintf(printfSpec(spec, "ll", 'd'), static_cast<long long>(v));
}

// No modifier means 32 bits: -1 prints as ffffffff with "%x" but as sixteen f's with "%lx".
std::string renderUnsigned(const FormatArg& arg, const Spec& spec) {
    std::uint64_t v = arg.uintValue();
    if (spec.length == "hh")
        v = static_cast<std::uint8_t>(v);
    else if (spec.length == "h")
        v = static_cast<std::uint16_t>(v);
    else if (spec.length.empty())
        v = static_cast<std::uint32_t>(v);
    return cprintf(printfSpec(spec, "ll", spec.conversion), static_cast<unsigned long long>(v));
}

// The length modifier is dropped because a double is passed; an "L" kept here would make snprintf
// read a long double.
std::string renderDouble(const FormatArg& arg, const Spec& spec) {
    return cprintf(printfSpec(spec, "", spec.conversion), arg.doubleValue());
}

// A text gives its first UTF-16 unit and a number is taken as a code point. Zero and negative
// numbers add no character, leaving just the padding.
std::string renderCharacter(const FormatArg& arg, const Spec& spec) {
    std::string out;
    const std::int64_t v = arg.kind() == FormatArg::Kind::Text ? 0 : arg.intValue();
    if (arg.kind() == FormatArg::Kind::Text) {
        std::string text = arg.textValue();
        out = utf16Substring(text, 0, 1);
    } else if (v > 0) {
        appendUTF8(out, static_cast<char32_t>(v & 0x1FFFFF));
    }
    return pad(std::move(out), spec);
}

}  // namespace

std::int64_t FormatArg::intValue() const {
    switch (kind_) {
        case Kind::Int:
            return int_;
        case Kind::UInt:
        case Kind::Pointer:
            return static_cast<std::int64_t>(uint_);
        case Kind::Double:
            return clampToInt64(double_);
        case Kind::Text:
            // Parsing stops at the first non-digit: "12 items" gives 12 and "abc" gives 0. Values
            // out of range saturate.
            return std::strtoll(text_.c_str(), nullptr, 10);
        case Kind::Null:
            break;
    }
    return 0;
}

std::uint64_t FormatArg::uintValue() const {
    switch (kind_) {
        case Kind::Int:
            return static_cast<std::uint64_t>(int_);
        case Kind::UInt:
        case Kind::Pointer:
            return uint_;
        case Kind::Double:
            // Going through the signed type makes -1.0 wrap just as the integer -1 does.
            return static_cast<std::uint64_t>(clampToInt64(double_));
        case Kind::Text:
            return std::strtoull(text_.c_str(), nullptr, 10);
        case Kind::Null:
            break;
    }
    return 0;
}

double FormatArg::doubleValue() const {
    switch (kind_) {
        case Kind::Int:
            return static_cast<double>(int_);
        case Kind::UInt:
        case Kind::Pointer:
            return static_cast<double>(uint_);
        case Kind::Double:
            return double_;
        case Kind::Text:
            return std::strtod(text_.c_str(), nullptr);
        case Kind::Null:
            break;
    }
    return 0;
}

std::string FormatArg::textValue() const {
    switch (kind_) {
        case Kind::Int:
            return std::to_string(int_);
        case Kind::UInt:
            return std::to_string(uint_);
        case Kind::Double:
            return shortestDouble(double_);
        case Kind::Text:
            return text_;
        case Kind::Pointer:
            return cprintf("0x%llx", static_cast<unsigned long long>(uint_));
        case Kind::Null:
            break;
    }
    return "(null)";
}

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    std::size_t next = 0;  // index of the next sequential argument
    const auto take = [&](std::size_t index) -> const FormatArg* {
        return index < args.size() ? &args[index] : nullptr;
    };
    // Advances the caller's index past all the digits, while the value stops at 100000 so that it
    // cannot overflow and bounds the padding.
    const auto readNumber = [&](std::size_t& i) {
        long long n = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            n = std::min<long long>(n * 10 + (format[i] - '0'), 100000);
            ++i;
        }
        return static_cast<int>(n);
    };

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            const std::size_t at = format.find('%', i);
            const std::size_t end = at == format.npos ? format.size() : at;
            out.append(format.substr(i, end - i));
            i = end;
            continue;
        }
        // `start` keeps the place of the "%", so that an unfinished or unknown specification can
        // be copied whole.
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec spec;
        // Position ("%2$@").
        std::size_t position = std::string::npos;
        {
            // Looks ahead on a copy of the index: the digits of "%5d" have no "$" after them, so
            // `i` stays put and they are read again as the width. "%2$@" selects index 1.
            std::size_t j = i;
            const int n = readNumber(j);
            if (j > i && j < format.size() && format[j] == '$' && n > 0) {
                position = static_cast<std::size_t>(n - 1);
                i = j + 1;
            }
        }
        // Leading zeros are taken here as flags, so "%02d" gets flag "0" and width 2.
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            spec.flags += format[i++];
        if (i < format.size() && format[i] == '*') {
            ++i;
            // A "*" takes its argument before the value does: "%*d" with 6 and 42 prints 42 in a
            // width of 6.
            const FormatArg* w = take(next++);
            spec.width = w ? static_cast<int>(std::min<std::int64_t>(std::abs(w->intValue()), 100000)) : -1;
            // As in C, a negative width means left alignment within its magnitude.
            if (w && w->intValue() < 0) spec.flags += '-';
        } else {
            const std::size_t before = i;
            const int n = readNumber(i);
            if (i > before) spec.width = n;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                ++i;
                // A missing or negative precision argument counts as no precision, whereas a "."
                // without digits means 0.
                const FormatArg* p = take(next++);
                spec.precision = p && p->intValue() >= 0
                                     ? static_cast<int>(std::min<std::int64_t>(p->intValue(), 100000))
                                     : -1;
            } else {
                spec.precision = readNumber(i);
            }
        }
        while (i < format.size() && isLengthChar(format[i]) && spec.length.size() < 2)
            spec.length += format[i++];
        if (i >= format.size()) {  // a lone "%" at the end
            out.append(format.substr(start));
            break;
        }
        spec.conversion = format[i++];
        // Must follow the "*" handling, which may have moved `next`. The lambda advances `next`
        // only when a conversion calls it, even if the argument turns out to be missing.
        const std::size_t index = position != std::string::npos ? position : next;
        const auto argument = [&]() -> const FormatArg* {
            if (position == std::string::npos) ++next;
            return take(index);
        };
        switch (spec.conversion) {
            case '@':
            case 's':
            case 'S':
                out += renderText(argument(), spec);
                break;
            case 'd':
            case 'i':
            case 'D':
                if (const FormatArg* a = argument()) out += renderSigned(*a, spec);
                break;
            case 'u':
            case 'U':
            case 'x':
            case 'X':
            case 'o':
            case 'O':
                // "%U" and "%O" act as "%lu" and "%lo". The length is set before rendering, or
                // renderUnsigned would cut the value to 32 bits.
                if (spec.conversion == 'U' || spec.conversion == 'O') spec.length.assign(1, 'l');
                if (spec.conversion == 'U') spec.conversion = 'u';
                if (spec.conversion == 'O') spec.conversion = 'o';
                if (const FormatArg* a = argument()) out += renderUnsigned(*a, spec);
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (const FormatArg* a = argument()) out += renderDouble(*a, spec);
                break;
            case 'c':
            case 'C':
                if (const FormatArg* a = argument()) out += renderCharacter(*a, spec);
                break;
            case 'p':
                // The prefix is written out because the C library's own "%p" output varies by
                // platform.
                if (const FormatArg* a = argument())
                    out += pad(cprintf("0x%llx", static_cast<unsigned long long>(a->uintValue())), spec);
                break;
            default:  // unknown conversion: copied as written, no argument used
                out.append(format.substr(start, i - start));
                break;
        }
    }
    return out;
}

}  // namespace base
