// The process's orderly end. Answers that arrive while the program ends must find nothing destroyed, so the
// end goes in this order: every queue stops taking work (base::DispatchQueue::close), the steps that the
// layers added end the threads that deliver work from outside (the network's), the work already running on
// worker threads is waited for, and only then may static objects go. When work is still running after the
// grace time, the process ends without destroying them.
#pragma once

#include <functional>

namespace base {

class Shutdown {
public:
    // Adds a step; steps run once, in the reverse order of adding, after the queues are closed.
    static void addStep(std::function<void()> step);
    // Runs the shutdown (once; later calls answer the first one's result). True when nothing runs anymore.
    static bool run(double graceSeconds = 5);
    // For the program's last statement, `return base::Shutdown::finish(code);`: runs the shutdown and answers
    // `code`; when work is still running, flushes the standard streams and ends the process with `code` at
    // once.
    static int finish(int code, double graceSeconds = 5);
};

}  // namespace base
