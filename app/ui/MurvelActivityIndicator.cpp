/*
 * Builds two loader layers when the indicator starts and discards them when it stops, so each
 * start plays from the beginning. Layout, being shown and the application becoming active lead to
 * startAnimating, the last by way of a layout pass. The view's hidden flag is the running state,
 * and layout starts nothing while it is set.
 */
#include "ui/MurvelActivityIndicator.h"

#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "views/AppNotification.h"

namespace murvel {

void MurvelActivityIndicator::awakeFromNib() {
    auto weak = base::weakSelf(this);
    becameActive_ = base::NotificationCenter::defaultCenter().addObserver(
        views::AppNotification::DidBecomeActive, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->applicationDidBecomeActive();
        });
    setBackgroundColor(gfx::Color::clear());
    solidColor_.reset();
}

void MurvelActivityIndicator::applicationDidBecomeActive() {
    setNeedsLayout();
}

std::shared_ptr<MurvelAnimatedLoaderLayer> MurvelActivityIndicator::makeLayer(double duration,
                                                                              bool ring) const {
    auto l = MurvelAnimatedLoaderLayer::create();
    l->setFrame(bounds());
    if (ring)
        l->createAnimation2(duration);
    else
        l->createAnimation1(duration);
    if (solidColor_)
        l->setFillColor(*solidColor_);
    else if (ring)
        l->createColorAnimation2(duration);
    else
        l->createColorAnimation1(duration);
    l->setContentsScale(layer()->contentsScale());
    return l;
}

void MurvelActivityIndicator::configureLayersAndStartAnimation(double duration) {
    murvelLayer1_ = makeLayer(duration, false);
    layer()->insertSublayer(murvelLayer1_, 1);
    // With kDuration the mark takes 0.5 s a pass and the ring 0.25 s, so the ring shrinks and
    // grows back during one morph.
    murvelLayer2_ = makeLayer(duration / 2, true);
    layer()->insertSublayer(murvelLayer2_, 2);  // the ring above the mark
}

void MurvelActivityIndicator::layoutSubviews() {
    View::layoutSubviews();
    if (!isHidden()) startAnimating();
}

void MurvelActivityIndicator::setHidden(bool hidden) {
    View::setHidden(hidden);
    if (hidden)
        stopAnimating();
    else
        startAnimating();
}

void MurvelActivityIndicator::startAnimating() {
    // Drops the previous pair first; without this every layout pass would add two more layers.
    stopAnimating();
    // Goes to the base's setHidden, since this class's own would call startAnimating again without
    // end.
    View::setHidden(false);
    configureLayersAndStartAnimation(kDuration);
}

void MurvelActivityIndicator::stopAnimating() {
    View::setHidden(true);
    if (!murvelLayer1_) return;
    for (auto* l : {&murvelLayer1_, &murvelLayer2_}) {
        if (!*l) continue;
        (*l)->removeAllAnimations();
        (*l)->removeFromSuperlayer();
        l->reset();
    }
}

}  // namespace murvel
