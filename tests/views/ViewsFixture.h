// Views tests run on the manual clock with a fresh animation engine and application.
#pragma once

#include "support/ManualClockFixture.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/TestDriver.h"

namespace views::test {

class ViewsTest : public support::ManualClockFixture {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
    static void stepFrames(int n) { TestDriver::stepFrames(n); }

private:
    static void resetAll() {
        AnimationEngine::shared().reset();
        Application::shared().reset();
    }
};

}  // namespace views::test
