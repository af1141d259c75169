// Where a call was made (file, line and function), filled in at the call by a default argument:
//
//   void report(std::string message, base::SourceLocation where = base::SourceLocation::current());
//
// The same as std::source_location, which clang 14 with the C++ library of Debian 12 cannot compile (it
// lacks the builtin that library's version needs); the builtins used here exist in both compilers.
#pragma once

#include <cstdint>

namespace base {

class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) noexcept {
        return SourceLocation(file, line, function);
    }

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    constexpr SourceLocation(const char* file, int line, const char* function) noexcept
        : file_(file), line_(static_cast<std::uint_least32_t>(line)), function_(function) {}

    const char* file_;
    std::uint_least32_t line_;
    const char* function_;
};

}  // namespace base
