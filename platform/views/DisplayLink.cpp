/*
 * Turns the media clock into evenly spaced frame callbacks. Once started, the link registers with
 * the shared animation engine, reports when its next frame falls, and queues its callback when
 * processFrame is given a time that reaches it. Frame times come from an origin and a frame
 * number, so rounding errors do not add up.
 */
#include "views/DisplayLink.h"

#include <cmath>

#include "views/Animation.h"
#include "views/AnimationEngine.h"

namespace views {

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback) {
    return std::make_shared<DisplayLink>(std::move(callback));
}

void DisplayLink::start() {
    if (!valid_ || started_) return;
    started_ = true;
    origin_ = currentMediaTime();
    frame_ = 0;
    timestamp_ = origin_;
    AnimationEngine::shared().watch(shared_from_this());
}

void DisplayLink::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (!paused_ && started_ && valid_) {
        // Resume on the grid, from the next frame after now.
        double now = currentMediaTime();
        // The last grid frame already past, so frames that fell during the pause are not
        // delivered.
        frame_ = static_cast<long long>(std::floor((now - origin_) * fps_ + 1e-6));
        AnimationEngine::shared().watch(shared_from_this());
    }
}

void DisplayLink::invalidate() {
    valid_ = false;
    callback_ = nullptr;
}

void DisplayLink::setPreferredFramesPerSecond(int fps) {
    if (fps <= 0) fps = 60;
    if (started_) {
        origin_ = currentMediaTime();
        frame_ = 0;
    }
    fps_ = fps;
}

double DisplayLink::nextEventTime() const {
    if (!valid_ || !started_ || paused_) return Animation::infinity;
    return origin_ + static_cast<double>(frame_ + 1) / fps_;
}

void DisplayLink::processFrame(double now, std::vector<std::function<void()>>& events) {
    if (!valid_ || !started_ || paused_) return;
    double due = nextEventTime();
    if (now < due - 1e-6) return;
    // One callback per wake-up; frames missed by a slow host are skipped.
    frame_ = std::max(frame_ + 1, static_cast<long long>(std::floor((now - origin_) * fps_ + 1e-6)));
    // At 60 frames per second with frame_ at 3, a call 0.1 s after the origin moves frame_ to 6.
    timestamp_ = origin_ + static_cast<double>(frame_) / fps_;
    auto self = shared_from_this();
    events.push_back([self] {
        if (self->valid_ && self->callback_) {
            // The copy keeps the function alive while it runs, as it may call invalidate(), which
            // clears callback_.
            auto cb = self->callback_;
            cb(*self);
        }
    });
}

}  // namespace views
