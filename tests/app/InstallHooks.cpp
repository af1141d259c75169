// Every test program of the application starts as the program starts (murvel::startUp, without the desktop's
// own programs), reaches no host but this machine, and finds none of the desktop's own folders (pictures,
// contacts...) of whoever runs it. A hook that the start-up leaves unset fails the program before its first
// test: every screen that reads it would meet it.
#include <gtest/gtest.h>

#include "ApplicationHooks.h"
#include "base/StartUpHook.h"
#include "device/DesktopFolders.h"
#include "support/LoopbackOnlyTransport.h"

namespace {

const bool installed = (murvel::startUp({}), support::LoopbackOnlyTransport::installAsDefault(),
                        device::DesktopFolders::setHomeForTesting("/nonexistent/murvel-test-home"), true);

class StartUpLeavesNoHookUnset : public testing::Environment {
public:
    void SetUp() override {
        for (const auto& name : base::StartUpHooks::unset())
            ADD_FAILURE() << "The start-up left the hook '" << name << "' unset";
    }
};
testing::Environment* const startUpCheck = testing::AddGlobalTestEnvironment(new StartUpLeavesNoHookUnset);

}  // namespace
