/*
 * Looks up helper programs and runs them without waiting for them to end. start spawns the child
 * at once, then hands its pid to a detached thread that waits for it and posts the outcome to the
 * main queue.
 */
#include "device/DesktopProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/DispatchQueue.h"

extern char** environ;

namespace device {

bool DesktopProgram::isInstalled(const std::string& name) {
    if (name.empty()) return false;
    // A name with a slash is not searched for in PATH, and a relative one such as "bin/tool" is
    // refused.
    if (name.find('/') != std::string::npos) return name.front() == '/' && ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        auto colon = folders.find(':', start);
        std::string folder =
            folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

bool DesktopProgram::start(const std::vector<std::string>& argv, std::function<void(bool)> finished) {
    if (argv.empty()) return false;
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    // The pointers refer into arguments, a modifiable copy, so it must stay unchanged until the
    // spawn; the closing nullptr marks the end of the list.
    for (auto& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        return false;
    std::thread([pid, finished = std::move(finished)] {
        int status = 0;
        // A child ended by a signal fails WIFEXITED and so counts as not succeeded.
        bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (finished) base::DispatchQueue::main()->async([finished, ok] { finished(ok); });
    }).detach();
    return true;
}

}  // namespace device
