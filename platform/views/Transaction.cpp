/*
 * Keeps a process-wide stack of open transactions. Setters write to the innermost frame, creating
 * an implicit one when the stack is empty, while getters search outwards for the nearest value.
 * Closing a frame removes it from the stack and then closes its completion group.
 */
#include "views/Transaction.h"

#include <vector>

#include "base/Assert.h"
#include "views/AnimationEngine.h"
#include "views/CompletionGroup.h"

namespace views {
namespace {

// An empty optional means "not set here" and sends lookup on to the next outer frame.
struct Frame {
    std::optional<bool> disableActions;
    std::optional<double> duration;
    std::optional<TimingFunction> timing;
    std::shared_ptr<std::function<void()>> completion = std::make_shared<std::function<void()>>();
    std::shared_ptr<CompletionGroup> group;
    bool implicit = false;
};

std::vector<Frame>& stack() {
    static std::vector<Frame> frames;
    return frames;
}

// With an outer duration of 1.0 and none in the inner frame this gives 1.0; with none anywhere the
// caller's default applies.
template <class T>
std::optional<T> lookup(std::optional<T> Frame::*member) {
    auto& s = stack();
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if ((*it).*member) return (*it).*member;
    }
    return std::nullopt;
}

Frame makeFrame() {
    Frame f;
    auto completion = f.completion;
    // The group exists before a completion block can be set, so its callback captures the shared
    // holder and reads it only when it runs. The frame itself may be moved or popped by then.
    f.group = std::make_shared<CompletionGroup>([completion](bool) {
        if (*completion) (*completion)();
    });
    return f;
}

// Settings made outside any transaction go into an implicit one, committed when the main queue next turns.
Frame& currentFrame() {
    auto& s = stack();
    if (s.empty()) {
        Frame f = makeFrame();
        f.implicit = true;
        s.push_back(std::move(f));
        AnimationEngine::shared().post([] {
            auto& frames = stack();
            // Explicit transactions may have been pushed above the implicit frame, so it is
            // searched for, not taken from the back.
            for (auto it = frames.begin(); it != frames.end(); ++it) {
                if (it->implicit) {
                    // The group must outlive its frame, which is erased first so that code run by
                    // close no longer finds it on the stack.
                    auto group = it->group;
                    frames.erase(it);
                    group->close();
                    break;
                }
            }
        });
    }
    return s.back();
}

}  // namespace

void Transaction::begin() {
    stack().push_back(makeFrame());
}

void Transaction::commit() {
    // An implicit frame is removed by its posted task, not by commit.
    MURVEL_ASSERT(!stack().empty() && !stack().back().implicit, "Transaction::commit without begin");
    auto group = stack().back().group;
    stack().pop_back();
    group->close();
}

bool Transaction::disableActions() {
    return lookup(&Frame::disableActions).value_or(false);
}

void Transaction::setDisableActions(bool disable) {
    currentFrame().disableActions = disable;
}

double Transaction::animationDuration() {
    return lookup(&Frame::duration).value_or(0.25);
}

void Transaction::setAnimationDuration(double seconds) {
    currentFrame().duration = seconds;
}

TimingFunction Transaction::animationTimingFunction() {
    return lookup(&Frame::timing).value_or(TimingFunction::defaultFunction());
}

void Transaction::setAnimationTimingFunction(const TimingFunction& function) {
    currentFrame().timing = function;
}

void Transaction::setCompletionBlock(std::function<void()> completion) {
    *currentFrame().completion = std::move(completion);
}

std::vector<std::shared_ptr<CompletionGroup>> Transaction::openGroups() {
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    for (auto& f : stack()) groups.push_back(f.group);
    return groups;
}

}  // namespace views
