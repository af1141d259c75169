// Every test program of the application installs the hooks that the program installs at start, reaches no
// host but this machine, and finds none of the desktop's own folders (pictures, contacts...) of whoever runs
// it.
#include "ApplicationHooks.h"
#include "device/DesktopFolders.h"
#include "support/LoopbackOnlyTransport.h"

namespace {
const bool installed = (murvel::installApplicationHooks(), support::LoopbackOnlyTransport::installAsDefault(),
                        device::DesktopFolders::setHomeForTesting("/nonexistent/murvel-test-home"), true);
}  // namespace
