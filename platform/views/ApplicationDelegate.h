// What the application tells its delegate: the end of launching, the moves between active, inactive and
// background, URLs that open the application, and which orientations a window supports. The delegate owns
// the application's window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "views/ViewController.h"

namespace views {

class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The application's window (made on first use).
    virtual std::shared_ptr<Window> window() = 0;

    virtual bool didFinishLaunchingWithOptions(const base::Dictionary& /*options*/) { return true; }
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillTerminate() {}
    // A URL that opens the application, from `sourceApplication`; true when it was handled.
    virtual bool openURL(const std::string& /*url*/, const std::optional<std::string>& /*sourceApplication*/,
                         const base::Value& /*annotation*/) {
        return false;
    }
    virtual unsigned supportedInterfaceOrientationsForWindow(Window* /*window*/) {
        return InterfaceOrientationMask::AllButUpsideDown;
    }
};

}  // namespace views
