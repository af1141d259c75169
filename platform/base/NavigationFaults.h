// Faults in how the application is joined together: a segue asked for that its scene does not have, a hook
// that the application's start-up should have installed but did not, an action that no responder handles.
// Each is logged as an error; a reporter installed by the process (the test programs install one that fails
// the running test) hears of it too. The shipped program only logs.
//
//   if (!hook) base::NavigationFaults::report("The hook '%s' is not installed", "reportVisit");
//
// A test that provokes a fault on purpose keeps a Capture for the time it does, and reads what it caught.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class NavigationFaults {
public:
    using Reporter = std::function<void(const std::string& fault)>;

    [[gnu::format(printf, 1, 2)]] static void report(const char* format, ...);
    static void reportText(std::string_view fault);
    // Who hears of the faults from now on (none by default); answers the reporter it replaced.
    static Reporter setReporter(Reporter reporter);

    // Takes the faults reported during its life (from any thread) instead of the reporter, and restores the
    // reporter at its end. The faults are still logged.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> faults() const;
        bool contains(std::string_view part) const;

    private:
        struct Shared;
        std::shared_ptr<Shared> shared_;
        Reporter previous_;
    };
};

}  // namespace base
