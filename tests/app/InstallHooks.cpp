// Every test program of the application installs the hooks that the program installs at start.
#include "ApplicationHooks.h"

namespace {
const bool installed = (murvel::installApplicationHooks(), true);
}  // namespace
