// Stops the program with a message when an impossible state is reached, in every build type.
#pragma once

namespace base {
[[noreturn]] void assertionFailed(const char* expr, const char* message, const char* file, int line);
}

#define MURVEL_ASSERT(cond, msg)                                                \
    do {                                                                        \
        if (!(cond)) ::base::assertionFailed(#cond, (msg), __FILE__, __LINE__); \
    } while (0)
