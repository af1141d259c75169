// A hook that the application's start-up installs into a lower layer (a presenter, a check, a loader): read
// where the lower layer needs it, set once at start. A hook read while unset is a navigation fault
// (base/NavigationFaults.h), never skipped in silence, and answers the value its type makes by default.
// Every hook names itself in one list, so that a start-up can be checked for the hooks it left unset.
//
//   base::StartUpHook<void(int)>& presenter() {
//       static base::StartUpHook<void(int)> hook("Timeline: the wheel presenter");
//       return hook;
//   }
//   [[maybe_unused]] const bool listed = (presenter(), true);  // listed before any start-up runs
//
//   presenter().install(...);  // at start
//   presenter()(3);            // where it is needed
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/NavigationFaults.h"

namespace base {

class StartUpHooks {
public:
    // The names of the hooks listed and unset now.
    static std::vector<std::string> unset();
    // A navigation fault for each hook listed and unset now; answers how many there were.
    static size_t reportUnset();

private:
    template <class Signature>
    friend class StartUpHook;
    static void list(const char* name, std::function<bool()> isInstalled);
};

template <class Signature>
class StartUpHook;

template <class Result, class... Arguments>
class StartUpHook<Result(Arguments...)> {
public:
    using Function = std::function<Result(Arguments...)>;

    explicit StartUpHook(const char* name) : name_(name) {
        StartUpHooks::list(name, [this] { return static_cast<bool>(function_); });
    }
    StartUpHook(const StartUpHook&) = delete;
    StartUpHook& operator=(const StartUpHook&) = delete;

    void install(Function function) { function_ = std::move(function); }
    // Puts `function` in the hook's place and answers the one it replaced (a test that stands in for the
    // start-up's hook puts that one back).
    Function replace(Function function) { return std::exchange(function_, std::move(function)); }
    bool installed() const { return static_cast<bool>(function_); }
    const Function& function() const { return function_; }
    // Whether the hook is installed; a navigation fault when it is not (for a caller that has something
    // else to do without it).
    bool ready() const {
        if (!function_) NavigationFaults::report("The start-up hook '%s' is not installed", name_);
        return static_cast<bool>(function_);
    }
    const char* name() const { return name_; }

    Result operator()(Arguments... arguments) const {
        if (!function_) {
            NavigationFaults::report("The start-up hook '%s' is not installed", name_);
            if constexpr (!std::is_void_v<Result>)
                return Result{};
            else
                return;
        }
        return function_(std::forward<Arguments>(arguments)...);
    }

private:
    const char* name_;
    Function function_;
};

}  // namespace base
