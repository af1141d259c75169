// Starts one of the desktop's helper programs ("xdg-open", "xdg-email") directly, never through a shell: the
// arguments reach it exactly as given. The program is reaped in the background.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace device {

class DesktopProgram {
public:
    // Whether `name` is an executable file in a folder of PATH (or, given as an absolute path, that file).
    static bool isInstalled(const std::string& name);
    // Starts argv[0] (looked up in PATH) with the rest as its arguments; false when it cannot be started, and
    // `finished` is then not called. Otherwise `finished` hears on the main queue whether it ended well
    // (exit status 0).
    static bool start(const std::vector<std::string>& argv,
                      std::function<void(bool succeeded)> finished = nullptr);
};

}  // namespace device
