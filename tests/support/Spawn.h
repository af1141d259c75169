// Starting another program from a test process that has threads of its own (a backend, a run loop). After a
// fork the child may only make calls that are safe there: a lock another thread held at the moment of the
// fork (the allocator's, the environment's) stays held in the child for good, so an allocation or a setenv
// between fork and exec can hang the child before it ever runs the program. Everything is made before the
// fork; the child only redirects its output and execs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

struct Spawn {
    std::string program;
    std::vector<std::string> arguments;
    // The environment: this process's, less `unset`, with `set` over it.
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
    std::string output = "/dev/null";  // standard output goes here (appended)
    std::string errors = "/dev/null";  // standard error goes here (appended)

    // The child's process id, or -1 when there is none.
    pid_t start() const {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            std::string_view name = entry.substr(0, entry.find('='));
            bool replaced =
                std::find(unset.begin(), unset.end(), name) != unset.end() ||
                std::any_of(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
            if (!replaced) environment.emplace_back(entry);
        }
        for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        pid_t child = ::fork();
        if (child == 0) {
            int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) ::dup2(out, 1);
            if (err >= 0) ::dup2(err, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }
};

}  // namespace support
