// The window host's frame log (Options::frameLog): its lines, and the account of where the time of a slow
// frame went.
#include "views/WindowHost.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "views/Animation.h"
#include "views/WindowHostDesktop.h"

namespace views {

namespace {

// A frame shown this long after the one before is accounted for in the frame log.
constexpr double slowFrame = 0.025;

}  // namespace

namespace windowhost {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace windowhost

using windowhost::threadSeconds;

void WindowHost::logLine(const char* format, ...) {
    if (!frameLog_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(frameLog_, format, args);
    va_end(args);
    // Whoever reads it waits on each line.
    std::fflush(frameLog_);
}

void WindowHost::logSlowFrame(double shown) {
    auto& a = desktop_->account;
    double interval = shown - a.lastFrame;
    if (a.lastFrame >= 0 && interval > slowFrame) {
        logLine(
            "slow %llu %.1f waited %.1f input %.1f layout %.1f render %.1f present %.1f cpu %.1f elsewhere "
            "%.1f turns %d "
            "moves %d stores %zu\n",
            static_cast<unsigned long long>(frames_), interval * 1e3, a.waited * 1e3, a.input * 1e3,
            a.layout * 1e3, a.render * 1e3, a.present * 1e3, (a.cpu + threadSeconds() - a.cpuStart) * 1e3,
            a.elsewhere * 1e3, a.turns, a.moves, a.storesDrawn);
    }
    // The rest of this turn counts towards the next frame.
    a = Desktop::Account{
        .lastFrame = shown, .lastTurnEnd = a.lastTurnEnd, .turnStart = shown, .cpuStart = threadSeconds()};
}

void WindowHost::Desktop::endTurn() {
    account.lastTurnEnd = currentMediaTime();
    double cpu = threadSeconds();
    account.cpu += cpu - account.cpuStart;
    account.cpuStart = cpu;
}

void WindowHost::Desktop::logInput(const char* kind) {
    host.logLine("input %s %.6f\n", kind, eventTime);
}

}  // namespace views
