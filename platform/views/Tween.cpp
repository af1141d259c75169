#include "views/Tween.h"

#include <algorithm>

#include "views/Animation.h"
#include "views/DisplayLink.h"

namespace views {

std::shared_ptr<Tween> Tween::start(double duration, Curve curve, std::function<void(double)> step,
                                    std::function<void()> done) {
    if (duration <= 0) {
        if (step) step(1);
        if (done) done();
        return nullptr;
    }
    std::shared_ptr<Tween> tween(new Tween());
    double begin = currentMediaTime();
    tween->link_ = DisplayLink::create(
        [begin, duration, curve, step = std::move(step), done = std::move(done)](DisplayLink& link) {
            // Frame times are large numbers: a frame that lands on the end within rounding is the last one.
            double t = std::clamp((link.timestamp() - begin) / duration, 0.0, 1.0);
            if (t > 1 - 1e-6) t = 1;
            // The link runs a copy of this closure, so the callbacks may stop or drop the tween.
            if (t >= 1) link.invalidate();
            if (step) step(t >= 1 ? 1 : curve(t));
            if (t >= 1 && done) done();
        });
    tween->link_->start();
    return tween;
}

Tween::~Tween() {
    stop();
}

void Tween::stop() {
    if (link_) link_->invalidate();
}

bool Tween::isRunning() const {
    return link_ && link_->isValid();
}

}  // namespace views
