// The window host's desktop window: SDL's video started (or why it cannot be), the window opened at the
// display's pixel density and closed, the desktop's clipboard while it is open, and raising it.
#include "views/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/RunLoop.h"
#include "base/Timer.h"
#include "views/Animation.h"
#include "views/Pasteboard.h"
#include "views/Window.h"
#include "views/WindowHostDesktop.h"
#include "views/WindowHostEventTime.h"

namespace views {

WindowHost::Desktop::~Desktop() {
    SDL_DelEventWatch(&Desktop::eventPushed, this);
    stopRunning();
    if (moveTimer) moveTimer->invalidate();
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowHost::WindowHost(std::shared_ptr<Window> window) : WindowHost(std::move(window), Options()) {}

namespace {

// Starts SDL's video with `videoDriver` (or SDL's choice); the reason when there is no real display.
std::optional<std::string> startVideo(const std::string& videoDriver) {
    if (!videoDriver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, videoDriver.c_str());
    // The window's own surface, not one kept in an OpenGL texture: through the texture every update uploads
    // and draws the whole window (in software GL, as under Xvfb, at a greater cost than the frame itself),
    // where the desktop's own surface copies only the rectangles that changed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The host handles SIGINT and SIGTERM itself while it runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("no desktop window: no display could be opened (") + SDL_GetError() + ")";
    }
    const char* chosen = SDL_GetCurrentVideoDriver();
    std::string driver = chosen ? chosen : "";
    bool asked = !videoDriver.empty() || SDL_getenv("SDL_VIDEODRIVER");
    if (!asked && (driver == "offscreen" || driver == "dummy" || driver.empty())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "no desktop window: no display could be opened (SDL fell back to its \"" + driver +
               "\" video driver; is DISPLAY or WAYLAND_DISPLAY set?)";
    }
    return std::nullopt;
}

// Pixels per point from the display's density: 96 dots per inch is 1, in quarter steps.
double densityScale() {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0 || !(hdpi > 0) || !std::isfinite(hdpi)) return 1;
    return std::clamp(std::round(hdpi / 96.0 * 4) / 4, 1.0, 4.0);
}

}  // namespace

std::optional<std::string> WindowHost::displayProblem(const std::string& videoDriver) {
    auto problem = startVideo(videoDriver);
    if (!problem) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return problem;
}

WindowHost::WindowHost(std::shared_ptr<Window> window, Options options)
    : window_(std::move(window)), options_(std::move(options)) {
    if (!window_) throw std::invalid_argument("a window host needs a window");
    if (auto problem = startVideo(options_.videoDriver)) throw std::runtime_error(*problem);
    if (!(options_.scale > 0) || !std::isfinite(options_.scale)) options_.scale = densityScale();
    desktop_ = std::make_unique<Desktop>(*this);
    const char* driver = SDL_GetCurrentVideoDriver();
    desktop_->eventsArePushed =
        driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
    SDL_AddEventWatch(&Desktop::eventPushed, desktop_.get());
    gfx::Size size = window_->bounds().size;
    int width = std::max(1, static_cast<int>(std::lround(size.width * options_.scale)));
    int height = std::max(1, static_cast<int>(std::lround(size.height * options_.scale)));
    desktop_->sdlWindow = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    if (!desktop_->sdlWindow) throw std::runtime_error(std::string("no desktop window: ") + SDL_GetError());
    desktop_->connection = desktopConnection(desktop_->sdlWindow);
    desktop_->bitmap = std::make_unique<gfx::BitmapContext>(size, options_.scale, true);
    // The frame buffer holds what the desktop window shows: a picture of part of the screen is read from it,
    // without drawing anything again.
    window_->setPresentedPictureSource(
        [this](const gfx::Rect& rect, double scale) { return presentedPicture(rect, scale); });
    SDL_StartTextInput();
    // The clipboard is the desktop's while the window is open (SDL's calls belong to the main thread).
    Pasteboard::setSystem({[]() -> std::optional<std::string> {
                               char* text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
                               if (!text) return std::nullopt;
                               std::string copy = text;
                               SDL_free(text);
                               return copy;
                           },
                           [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }});
    // The X server's time of each input event comes in the window-system messages.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    onClose = [] { base::RunLoop::main().stop(); };
    if (!options_.frameLog.empty()) {
        frameLog_ = std::fopen(options_.frameLog.c_str(), "a");
        if (!frameLog_)
            std::fprintf(stderr, "window: the frame log %s cannot be written\n", options_.frameLog.c_str());
    }
}

WindowHost::~WindowHost() {
    Pasteboard::setSystem({});
    window_->setPresentedPictureSource(nullptr);
    if (frameLog_) std::fclose(frameLog_);
}

void WindowHost::close() {
    if (closed_) return;
    closed_ = true;
    stop();
    desktop_->eventTime = currentMediaTime();
    desktop_->cancelMouse();
    desktop_->liftWheelFingers();
    SDL_HideWindow(desktop_->sdlWindow);
    if (onClose) onClose();
}

void WindowHost::bringToFront() {
    if (closed_) return;
    SDL_RestoreWindow(desktop_->sdlWindow);
    SDL_RaiseWindow(desktop_->sdlWindow);
}

}  // namespace views
