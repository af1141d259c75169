// Demo mode: the application runs on a demo account, providers stay inactive and some write commands are
// answered locally. Only the switch exists so far; entering and leaving demo mode come with its sign-in flow.
#pragma once

#include <atomic>

namespace murvel {

class DemoController {
public:
    static DemoController& getSingletonInstance();

    bool isDemoMode() const { return demoMode_.load(); }
    void setDemoMode(bool on) { demoMode_.store(on); }

private:
    DemoController() = default;
    std::atomic<bool> demoMode_{false};
};

}  // namespace murvel
