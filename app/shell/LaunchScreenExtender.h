// Keeps the animated launch screen over the root container during start-up: attaches it once per process,
// detaches it with a fade, and gives up by itself after a given time. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace base {
class Timer;
}
namespace views {
class View;
}

namespace murvel {

class LaunchView;

class LaunchScreenExtender {
public:
    static LaunchScreenExtender& getSingletonInstance();

    // True until attachToView() has run once in this process.
    bool isFirstTime() const { return firstTime_; }
    const std::shared_ptr<LaunchView>& launchView() const { return launchView_; }

    // Covers `view` with the launch view and schedules the give-up `seconds` later.
    void attachToView(const std::shared_ptr<views::View>& view, double giveUpAfter);
    // On the main queue: cancels the give-up, then fades the launch view out and removes it.
    void detach();
    // Grows the launch view's super-ellipse over the screen, then runs `completion` (at once when no launch
    // view is attached, so that what waits for it still comes).
    void transitionToPink(std::function<void()> completion);

    void attachFromMainThread(const std::shared_ptr<views::View>& view);
    void detachFromMainThread();
    void timeOutDetach();

    // Back to the state of a new process (tests).
    void resetForTesting();

private:
    LaunchScreenExtender() = default;
    void cancelGiveUp();

    bool firstTime_ = true;
    std::shared_ptr<LaunchView> launchView_;
    std::shared_ptr<base::Timer> giveUp_;
};

}  // namespace murvel
