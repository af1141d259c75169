// The main of every test program: a fault in how the application is joined together (a segue that is not
// there, a start-up hook left unset, an action that no responder handles) fails the test that meets it. The
// shipped program only logs them; a test that provokes one on purpose holds a
// base::NavigationFaults::Capture. The program ends as the application does (base::Shutdown): the network's
// threads stop before the libraries' own clean-up runs, which a handshake still loading its certificates met
// at exit. The main-queue checks of views, layers and caches (base/ThreadChecks.h) are on in every test
// program.
#include <gtest/gtest.h>

#include "base/NavigationFaults.h"
#include "base/Shutdown.h"
#include "base/ThreadChecks.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    base::setThreadChecks(true);  // in the optimised test build too
    base::NavigationFaults::setReporter(
        [](const std::string& fault) { ADD_FAILURE() << "Navigation fault: " << fault; });
    return base::Shutdown::finish(RUN_ALL_TESTS());
}
