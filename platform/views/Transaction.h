// Groups layer changes: whether they animate implicitly (disableActions), with what duration and pacing,
// and a completion block that runs once every animation added inside has stopped. Transactions nest; a
// setting not made in the inner one comes from the outer ones. Outside any explicit transaction the
// defaults apply (actions enabled, 0.25 s, default pacing).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "views/TimingFunction.h"

namespace views {

class CompletionGroup;

class Transaction {
public:
    static void begin();
    static void commit();
    // Present for code that flushes; changes are applied at once here, so it does nothing.
    static void flush() {}

    static bool disableActions();
    static void setDisableActions(bool disable);
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static TimingFunction animationTimingFunction();
    static void setAnimationTimingFunction(const TimingFunction& function);
    static void setCompletionBlock(std::function<void()> completion);

    // Every open transaction's group, innermost last (animations added now join them all).
    static std::vector<std::shared_ptr<CompletionGroup>> openGroups();
};

}  // namespace views
