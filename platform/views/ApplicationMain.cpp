/*
 * Takes the application from launch to termination by driving the shared Application through its
 * states. ApplicationMain launches first and then either renders a single frame or hands the
 * window to a desktop host and blocks in the main run loop. A URL from outside reuses the same
 * state changes, and finds the host through a file-level pointer that is set only around the loop.
 */
#include "views/ApplicationMain.h"

#include <stdexcept>

#include "base/RunLoop.h"
#include "views/Application.h"
#include "views/ApplicationDelegate.h"
#include "views/Renderer.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/Window.h"
#ifdef MURVEL_WINDOW_HOST
#include "views/WindowHost.h"
#endif

namespace views {

void ApplicationLaunch(const std::shared_ptr<ApplicationDelegate>& delegate,
                       const std::string& mainStoryboard) {
    auto& app = Application::shared();
    app.setDelegate(delegate);
    // The application object starts out Active, and setting the same state again does nothing, so
    // without this step the final move to Active would announce nothing.
    app.setApplicationState(ApplicationState::Inactive);
    auto window = delegate->window();
    // A root controller the delegate has already installed is kept, and the storyboard is then not
    // loaded.
    if (window && !window->rootViewController()) {
        if (auto root = Storyboard(mainStoryboard).instantiateInitial()) window->setRootViewController(root);
    }
    delegate->didFinishLaunchingWithOptions({});
    if (window) window->makeKeyAndVisible();
    app.setApplicationState(ApplicationState::Active);
}

namespace {
#ifdef MURVEL_WINDOW_HOST
// Points at a local of ApplicationMain, so it must be cleared before that function returns.
WindowHost* runningHost = nullptr;
#endif
}  // namespace

bool ApplicationOpenURLFromOutside(const std::string& url) {
    auto& app = Application::shared();
    // From the background this announces the return to the foreground; from Active it announces
    // the resignation.
    if (app.applicationState() != ApplicationState::Inactive)
        app.setApplicationState(ApplicationState::Inactive);
    bool opened = app.openIncomingURL(url);
#ifdef MURVEL_WINDOW_HOST
    if (runningHost) runningHost->bringToFront();
#endif
    app.setApplicationState(ApplicationState::Active);
    return opened;
}

bool ApplicationHasDesktopWindow() {
#ifdef MURVEL_WINDOW_HOST
    return true;
#else
    return false;
#endif
}

int ApplicationMain(const std::shared_ptr<ApplicationDelegate>& delegate,
                    const ApplicationMainOptions& options) {
    base::RunLoop::main().attachToCurrentThread();
    ApplicationLaunch(delegate, options.mainStoryboard);
    auto window = delegate->window();
    if (!window) throw std::runtime_error("the application has no window");
    // This path returns with the application still Active, and the delegate is not told of
    // termination.
    if (options.headless) {
        window->layoutIfNeeded();
        // At the desktop window's scale: one pixel per point.
        auto frame = Renderer::snapshot(*window, 1, true);
        if (options.onFirstFrame) options.onFirstFrame(frame);
        return 0;
    }
#ifdef MURVEL_WINDOW_HOST
    WindowHost::Options hostOptions;
    hostOptions.videoDriver = options.videoDriver;
    hostOptions.scale = options.scale;
    hostOptions.frameLog = options.frameLog;
    WindowHost host(window, hostOptions);
    if (options.onFirstFrame) {
        host.presentFrame();
        options.onFirstFrame(host.screenshot());
    }
    host.start();
    runningHost = &host;
    base::RunLoop::main().run();
    runningHost = nullptr;
    // Coming from Active, this passes through resigning and entering the background, so the
    // delegate hears both before the termination call.
    Application::shared().setApplicationState(ApplicationState::Background);
    delegate->applicationWillTerminate();
    return 0;
#else
    throw std::runtime_error("this build has no desktop window (SDL2 was missing when it was built)");
#endif
}

}  // namespace views
