// The window host's pacing: the display's ticks on the main run loop, each a turn that handles the desktop's
// events and shows a frame when something changed; sleeping at rest and waking on the X connection, a changed
// layer or layout, a near animation event or SIGINT and SIGTERM; and a frame that waits for the moving
// finger's next move.
#include "views/WindowHost.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <utility>

#include "base/DispatchQueue.h"
#include "base/Timer.h"
#include "gfx/BitmapMemory.h"
#include "views/Animation.h"
#include "views/AnimationEngine.h"
#include "views/Layer.h"
#include "views/LayoutRequests.h"
#include "views/Window.h"
#include "views/WindowHostDesktop.h"

namespace views {

using windowhost::threadSeconds;
using windowhost::WheelGesture;

namespace {

constexpr double frameInterval = 1.0 / 60;
// A finger that moved in the last frame is expected to move again in this one. A 60 Hz device's events arrive
// about when the frame is due, now a little before it, now a little after: a frame shown on the tick would
// show nothing new now and two moves in the next (a stall of two frames). A frame whose move has not come yet
// waits for it instead, looking again every `moveRetry`, until the next tick: it is shown as the move
// arrives, and the ticks start again from there, so that the next moves come a little before theirs.
// A finger whose moves come further apart than `moveGapToWait` (a slower device; the shorter of its last two
// gaps, as one late move leaves a long gap) leaves frames without a move anyway: its frames wait for nothing.
constexpr double moveRetry = 0.001;
constexpr double moveGapToWait = 1.5 * frameInterval;
// How far ahead an animation's next event keeps the window from counting as quiet.
constexpr double quietHorizon = 2;

// SIGINT and SIGTERM close the window. SDL's own handlers would turn them into a quit event at its next look
// at the desktop's events, which a sleeping host does not take: the host's handlers write to a descriptor
// that it watches instead.
int signalDescriptor() {
    static int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void signalled(int) {
    int saved = errno;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(signalDescriptor(), &one, sizeof one);
    errno = saved;
}

// Whether one of the layer's animations may change its opacity (a group's, or one of the opacity itself).
bool fades(const Layer& layer) {
    for (const auto& key : layer.animationKeys()) {
        auto animation = layer.animationForKey(key);
        if (animation && (animation->keyPath.empty() || animation->keyPath == "opacity")) return true;
    }
    return false;
}

// True while an animation changes what the layer tree shows (or begins to by the next frame).
bool animating(const Layer& layer, double now) {
    // What is hidden shows nothing, however it moves.
    if (layer.isHidden()) return false;
    // Nor what is wholly transparent, unless an animation of its opacity shows it.
    if (layer.opacity() <= 0.001 && !fades(layer)) return false;
    if (layer.hasAnimationsInProgress(now, now + frameInterval)) return true;
    for (auto& sub : layer.sublayers()) {
        if (animating(*sub, now)) return true;
    }
    if (auto& mask = layer.mask()) return animating(*mask, now);
    return false;
}

}  // namespace

void WindowHost::Desktop::frameDue() {
    if (moveTimer) moveTimer->invalidate();
    moveTimer.reset();
    moveDeadline = currentMediaTime() + frameInterval - moveRetry;
    host.processEvents();
    if (host.atRest()) sleep();
}

void WindowHost::Desktop::startTicks() {
    timer = base::Timer::scheduledTimer(frameInterval, true, [this] { frameDue(); });
}

void WindowHost::Desktop::startRunning() {
    running = true;
    startTicks();
    // The descriptor exists before a handler can write to it.
    watchSignals();
    struct sigaction handler {};
    handler.sa_handler = &signalled;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigaction(SIGINT, &handler, &previousInterrupt);
    sigaction(SIGTERM, &handler, &previousTerminate);
}

void WindowHost::Desktop::stopRunning() {
    if (!running) return;
    running = false;
    wake();
    if (timer) timer->invalidate();
    timer.reset();
    if (moveTimer) moveTimer->invalidate();
    moveTimer.reset();
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    if (signalWatch) net::SocketWatcher::shared().unwatch(std::exchange(signalWatch, 0));
}

std::function<void(short)> WindowHost::Desktop::poster(Task task) {
    return [this, alive = std::weak_ptr<int>(alive), task](short) {
        base::DispatchQueue::main()->async([this, alive, task] {
            if (alive.lock()) task(*this);
        });
    };
}

void WindowHost::Desktop::watchSignals() {
    signalWatch = net::SocketWatcher::shared().watch(signalDescriptor(), POLLIN, poster([](Desktop& d) {
                                                         d.signalWatch = 0;
                                                         std::uint64_t count = 0;
                                                         [[maybe_unused]] auto read =
                                                             ::read(signalDescriptor(), &count, sizeof count);
                                                         if (!d.running) return;
                                                         d.watchSignals();
                                                         d.host.close();
                                                     }));
}

int SDLCALL WindowHost::Desktop::eventPushed(void* self, SDL_Event*) {
    auto& d = *static_cast<Desktop*>(self);
    if (d.asleep.load()) d.poster([](Desktop& desktop) { desktop.wake(); })(0);
    return 0;
}

void WindowHost::Desktop::sleep() {
    if (!timer || asleep || (!connection && !eventsArePushed)) return;
    // Events SDL has read already would wait for the next wake-up.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    timer->invalidate();
    timer.reset();
    asleep = true;
    wakeOnNextChange([this, alive = std::weak_ptr<int>(alive)] {
        if (alive.lock()) wake();
    });
    if (connection) {
        connectionWatch = net::SocketWatcher::shared().watch(*connection, POLLIN, poster([](Desktop& d) {
            d.connectionWatch = 0;
            d.wake();
        }));
    }
    // Quiet: a frame past the moment the next animation event stops counting as far ahead. Waiting on a
    // near one (nothing on screen moving meanwhile): that event itself.
    double next = AnimationEngine::shared().nextEventTime();
    if (std::isfinite(next)) {
        double at = host.quiet_ ? next - quietHorizon + frameInterval : next;
        alarm = base::Timer::scheduledTimer(std::max(frameInterval, at - currentMediaTime()), false,
                                            [this] { wake(); });
    }
}

void WindowHost::Desktop::wake() {
    if (!asleep) return;
    asleep = false;
    // The first turn after a sleep walks the window whatever woke it (an animation starting changes no
    // layer).
    host.waiting_ = false;
    cancelWakeOnChange();
    if (connectionWatch) net::SocketWatcher::shared().unwatch(std::exchange(connectionWatch, 0));
    if (alarm) alarm->invalidate();
    alarm.reset();
    if (!running || host.closed_) return;
    startTicks();
    frameDue();
}

bool WindowHost::Desktop::waitForMove() {
    if (!mouseTouch || !fingerMoving || moved || handledInput) return false;
    if (!(std::min(moveGaps[0], moveGaps[1]) < moveGapToWait)) return false;
    double now = currentMediaTime();
    if (now + 1e-9 >= moveDeadline) return false;
    moveTimer =
        base::Timer::scheduledTimer(std::min(moveRetry, moveDeadline - now), false, [this] { moveDue(); });
    return true;
}

void WindowHost::Desktop::moveDue() {
    auto shown = host.frames_;
    host.processEvents();
    if (host.frames_ == shown || !timer || host.closed_) return;
    timer->invalidate();
    startTicks();
}

void WindowHost::start() {
    if (closed_ || isRunning()) return;
    desktop_->startRunning();
}

void WindowHost::stop() {
    desktop_->stopRunning();
}

bool WindowHost::isRunning() const {
    return desktop_->running;
}

bool WindowHost::isAsleep() const {
    return desktop_->asleep;
}

bool WindowHost::atRest() const {
    const Desktop& d = *desktop_;
    if (!(quiet_ || waiting_) || closed_ || d.handledInput || d.mouseTouch || d.wheel != WheelGesture::None ||
        d.exposed || Layer::redrawCounter() != shownRedraws_ || layoutRequestCounter() != seenLayoutRequests_)
        return false;
    double next = AnimationEngine::shared().nextEventTime();
    double now = currentMediaTime();
    return quiet_ ? next >= now + quietHorizon : next > now;
}

bool WindowHost::processEvents() {
    if (closed_) return false;
    auto& account = desktop_->account;
    account.turnStart = currentMediaTime();
    double cpu = threadSeconds();
    account.elsewhere += cpu - account.cpuStart;
    account.cpuStart = cpu;
    account.waited += account.turnStart - account.lastTurnEnd;
    ++account.turns;
    SDL_Event event;
    desktop_->serverTime.reset();
    desktop_->serverControl.reset();
    desktop_->handledInput = false;
    while (!closed_ && SDL_PollEvent(&event)) desktop_->handle(event);
    if (closed_) return false;
    desktop_->liftIdleWheelFingers();
    account.input += currentMediaTime() - account.turnStart;
    if (desktop_->waitForMove()) {
        desktop_->endTurn();
        return true;
    }
    // A quiet window that nothing has touched since its last turn (no input, no layer changed, no layout
    // asked for, no animation due soon) has nothing to lay out or draw: the turn ends without walking its
    // view and layer trees (with every screen loaded, most of what the application at rest spent).
    if (atRest()) {
        desktop_->endTurn();
        return true;
    }
    double now = currentMediaTime();
    // Layouts asked for during this one get a turn of their own.
    seenLayoutRequests_ = layoutRequestCounter();
    window_->layoutIfNeeded();
    // Quiet: nothing handled, no finger down, nothing new shown, and no animation event due soon (an
    // animation that repeats for good, a spinner, keeps its end far ahead; it counts only while it draws).
    bool handled = desktop_->handledInput || desktop_->mouseTouch || desktop_->wheel != WheelGesture::None;
    bool due = AnimationEngine::shared().nextEventTime() < now + quietHorizon;
    bool moving = animating(*window_->layer(), now);
    auto shown = frames_;
    if (frames_ == 0 || Layer::redrawCounter() != shownRedraws_ || moving) presentFrame();
    bool busy = handled || due || frames_ != shown;
    // Nothing shown moves and only an animation event is near (an end or a start, of what is hidden or out of
    // the window maybe): the host sleeps until it rather than come round every frame for it.
    waiting_ = !handled && !moving && frames_ == shown && due;
    desktop_->fingerMoving = desktop_->moved && desktop_->mouseTouch;
    desktop_->moved = false;
    desktop_->endTurn();
    if (busy) {
        quiet_ = false;
    } else if (!quiet_) {
        quiet_ = true;
        // Bitmap memory kept for the next frames to reuse has none to serve while nothing draws: let go of
        // now, not by the first frame after the rest (unmapping it there made that frame late).
        gfx::BitmapMemory::releaseKept();
        logLine("idle %llu\n", static_cast<unsigned long long>(frames_));
    }
    return true;
}

}  // namespace views
