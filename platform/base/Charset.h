// Text in a named character set (IANA names and their usual aliases: "utf-8", "iso-8859-1", "windows-1252",
// "shift_jis", "koi8-r", "us-ascii", "utf-16le", ...) to and from UTF-8, with ICU converters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

class Charset {
public:
    Charset() = delete;

    enum class Invalid {
        Fail,     // bytes that are not valid in the charset make the conversion answer nothing
        Replace,  // they become U+FFFD
    };

    // Whether a converter exists for the name (compared without regard to case).
    static bool isKnown(std::string_view name);
    // The bytes read in `charset`, as UTF-8. Nothing for an unknown charset (the caller picks a fallback)
    // or, with Invalid::Fail, for bytes the charset does not define.
    static std::optional<std::string> toUTF8(std::string_view bytes, std::string_view charset,
                                             Invalid invalid = Invalid::Fail);
    // UTF-8 text written in `charset`. Nothing for an unknown charset or, with Invalid::Fail, for a
    // character the charset cannot hold (Replace writes the charset's substitute character instead).
    static std::optional<std::string> fromUTF8(std::string_view text, std::string_view charset,
                                               Invalid invalid = Invalid::Fail);
};

}  // namespace base
