// Runs the application: the delegate's window gets the initial scene of the main storyboard as its root,
// the delegate finishes launching, the window becomes key and visible and the application active; then the
// main run loop serves it until the desktop window closes.
//
// On a desktop the window is shown by WindowHost (builds with SDL2 only). Headless, the first frame is
// rendered off screen, handed to `onFirstFrame`, and the run ends there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gfx/Image.h"

namespace views {

class ApplicationDelegate;

struct ApplicationMainOptions {
    std::string mainStoryboard = "Main";
    bool headless = false;
    // The desktop's video driver (empty: SDL's choice; "dummy" for tests).
    std::string videoDriver;
    // Desktop pixels per point; 0: from the display's density.
    double scale = 0;
    // The window host's frame log (see WindowHost::Options::frameLog).
    std::string frameLog;
    std::function<void(const std::shared_ptr<gfx::Image>& frame)> onFirstFrame;
};

// The loop's result: 0 after a normal end; throws std::runtime_error when no desktop window can be opened.
int ApplicationMain(const std::shared_ptr<ApplicationDelegate>& delegate,
                    const ApplicationMainOptions& options);

// Launches without running the loop: storyboard root, launch, key window, active (tests and hosts).
void ApplicationLaunch(const std::shared_ptr<ApplicationDelegate>& delegate,
                       const std::string& mainStoryboard);

// A URL handed over from outside while the application runs (the desktop's handler of its scheme). As when
// another application opens it on a phone, the application comes to the front: it resigns active (or leaves
// the background), the delegate gets the URL, and it becomes active again, which is when what the URL asks
// for is shown. The desktop window, if one runs, is raised. The delegate's answer.
bool ApplicationOpenURLFromOutside(const std::string& url);

// Whether this build can show a desktop window.
bool ApplicationHasDesktopWindow();

}  // namespace views
