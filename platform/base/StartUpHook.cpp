/*
 * Keeps the process-wide list of hooks made while listing() is true on their thread, and asks them
 * on demand whether they are filled.
 */
#include "base/StartUpHook.h"

#include <mutex>

namespace base {

namespace {

struct Listed {
    std::string name;
    // Holds the hook's address, which stays good because installed structures are never destroyed.
    std::function<bool()> isInstalled;
};

std::mutex listLock;
std::vector<Listed>& listedHooks() {
    static std::vector<Listed> hooks;
    return hooks;
}

}  // namespace

bool& StartUpHooks::listing() {
    thread_local bool listing = false;
    return listing;
}

void StartUpHooks::list(const char* name, std::function<bool()> isInstalled) {
    std::lock_guard guard(listLock);
    listedHooks().push_back({name, std::move(isInstalled)});
}

std::vector<std::string> StartUpHooks::unset() {
    std::vector<Listed> hooks;
    {
        std::lock_guard guard(listLock);
        // Copied so that the checks, which take each hook's own lock, run without this one held.
        hooks = listedHooks();
    }
    std::vector<std::string> names;
    for (const auto& hook : hooks)
        if (!hook.isInstalled()) names.push_back(hook.name);
    return names;
}

size_t StartUpHooks::reportUnset() {
    const auto names = unset();
    for (const auto& name : names)
        NavigationFaults::report("The start-up hook '%s' is not installed", name.c_str());
    return names.size();
}

}  // namespace base
