// Every test program of the application installs the hooks that the program installs at start, and reaches no
// host but this machine.
#include "ApplicationHooks.h"
#include "support/LoopbackOnlyTransport.h"

namespace {
const bool installed = (murvel::installApplicationHooks(), support::LoopbackOnlyTransport::installAsDefault(), true);
}  // namespace
