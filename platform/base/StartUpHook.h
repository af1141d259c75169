// A hook that the application's start-up installs into a lower layer (a presenter, a check, a loader): read
// where the lower layer needs it, set at start. A hook read while unset is a navigation fault
// (base/NavigationFaults.h), never skipped in silence, and answers the value its type makes by default.
//
// Each layer keeps its hooks as one structure of named hooks, reached through `base::installedHooks`; the
// application's start-up hands every layer its structure filled. The hooks of those installed structures
// are listed, so that a start-up can be checked for the hooks it left unset; a copy of a structure (a
// test's changed set, the start-up's own before it is handed in) is not.
//
//   struct TimelineHooks {
//       base::StartUpHook<void(int)> presenter{"Timeline: the wheel presenter"};
//       static TimelineHooks& installed() { return base::installedHooks<TimelineHooks>(); }
//   };
//
//   TimelineHooks::installed() = hooks;          // at start
//   TimelineHooks::installed().presenter(3);     // where it is needed
//
// A hook may be read on any thread; installing one while another thread reads it is safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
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
    template <class Hooks>
    friend Hooks& installedHooks();
    static void list(const char* name, std::function<bool()> isInstalled);
    // Whether the hooks made now on this thread belong to an installed structure.
    static bool& listing();
};

// The one instance of a structure of hooks that its layer reads; made on first use, never destroyed (a hook
// may be read while the process ends).
template <class Hooks>
Hooks& installedHooks() {
    static Hooks* const hooks = [] {
        StartUpHooks::listing() = true;
        auto* made = new Hooks();
        StartUpHooks::listing() = false;
        return made;
    }();
    return *hooks;
}

template <class Signature>
class StartUpHook;

template <class Result, class... Arguments>
class StartUpHook<Result(Arguments...)> {
public:
    using Function = std::function<Result(Arguments...)>;

    explicit StartUpHook(const char* name) : name_(name) {
        if (StartUpHooks::listing()) StartUpHooks::list(name, [this] { return installed(); });
    }
    // A copy has the hook's function, and is not listed.
    StartUpHook(const StartUpHook& other) : name_(other.name_), function_(other.shared()) {}
    StartUpHook& operator=(const StartUpHook& other) {
        if (this != &other) install(other.shared());
        return *this;
    }
    StartUpHook& operator=(Function function) {
        install(function ? std::make_shared<const Function>(std::move(function)) : nullptr);
        return *this;
    }
    // Puts `function` in the hook's place and answers the one it replaced.
    Function replace(Function function) {
        auto previous = shared();
        *this = std::move(function);
        return previous ? *previous : Function();
    }

    bool installed() const { return shared() != nullptr; }
    // Whether the hook is installed; a navigation fault when it is not (for a caller that has something
    // else to do without it).
    bool ready() const {
        const bool ready = installed();
        if (!ready) NavigationFaults::report("The start-up hook '%s' is not installed", name_);
        return ready;
    }
    const char* name() const { return name_; }

    Result operator()(Arguments... arguments) const {
        auto function = shared();
        if (!function) {
            NavigationFaults::report("The start-up hook '%s' is not installed", name_);
            if constexpr (!std::is_void_v<Result>)
                return Result{};
            else
                return;
        }
        return (*function)(std::forward<Arguments>(arguments)...);
    }

private:
    std::shared_ptr<const Function> shared() const {
        std::lock_guard guard(lock_);
        return function_;
    }
    void install(std::shared_ptr<const Function> function) {
        std::lock_guard guard(lock_);
        function_ = std::move(function);
    }

    const char* name_;
    mutable std::mutex lock_;
    std::shared_ptr<const Function> function_;
};

// A test's stand-in for one hook, for as long as it lives; the hook it replaced comes back after.
template <class Signature>
class StandIn {
public:
    using Function = typename StartUpHook<Signature>::Function;
    StandIn(StartUpHook<Signature>& hook, Function function)
        : hook_(hook), replaced_(hook.replace(std::move(function))) {}
    ~StandIn() { hook_ = std::move(replaced_); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    StartUpHook<Signature>& hook_;
    Function replaced_;
};

template <class Signature, class Function>
StandIn(StartUpHook<Signature>&, Function) -> StandIn<Signature>;

}  // namespace base
