/*
 * Prints the failed check to stderr, flushes it and aborts; a null message prints as empty text.
 */
#include "base/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void assertionFailed(const char* expr, const char* message, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s (%s) at %s:%d\n", message ? message : "", expr, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace base
