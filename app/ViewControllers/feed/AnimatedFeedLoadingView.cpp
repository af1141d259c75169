/*
 * Builds a tall column of placeholder pictures and moves its layer in an endless loop, fading the
 * view in and out around it. create() makes the view and then its column, whose measured
 * scrollDistance_ sets both the path and the duration of the loop. Two flags steer the rest:
 * animationRequested_ records that the animation is wanted, and animationRunning_ that a scroll
 * has been started and not stopped.
 */
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"

#include "ViewControllers/feed/FeedImages.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/Theme.h"
#include "views/AppNotification.h"
#include "views/BasicAnimation.h"
#include "views/ImageView.h"

namespace murvel {

AnimatedFeedLoadingView::AnimatedFeedLoadingView(const gfx::Rect& frame) : views::View(frame) {
    setBackgroundColor(Theme::color(ColorRole::loadingBackground));
    setUserInteractionEnabled(false);
    setClipsToBounds(false);
}

std::shared_ptr<AnimatedFeedLoadingView> AnimatedFeedLoadingView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<AnimatedFeedLoadingView>(frame);
    // The column is built after construction because its observers need a weak reference to the
    // view, which exists only once a shared pointer owns it.
    view->buildColumn();
    return view;
}

void AnimatedFeedLoadingView::buildColumn() {
    if (feedElementImages_.empty()) {
        for (auto name :
             {"loading_list_eventdoc", "loading_list_photos", "loading_list_comm", "loading_list_photos"}) {
            if (auto image = feedImage(name)) feedElementImages_.push_back(image);
        }
    }
    setAlpha(0);
    const double width = frame().width();
    auto scaled = [&](const gfx::Image& image) {
        // Heights follow the view's width: a 640 by 400 picture in a view 320 wide becomes 200
        // high. A picture without width counts as 0 rather than dividing by zero.
        return image.size().width > 0 ? image.size().height * width / image.size().width : 0;
    };
    scrollDistance_ = 0;
    for (const auto& image : feedElementImages_) scrollDistance_ += scaled(*image);
    // The height is read here because setFrame sets it to 0 below. With four pictures of 200 the
    // scroll distance is 800; a view 600 high then wants 1400, which takes seven pictures.
    const double wanted = frame().height() + scrollDistance_;
    // The top edge is the layer's position, so that the scroll runs from D to 0.
    layer()->setAnchorPoint({0.5, 0});
    setFrame({0, 0, width, 0});
    double height = 0;
    // The test of scrollDistance_ ends the loop when no picture was found or none has a height;
    // otherwise it would never finish, or would divide by an empty count.
    for (std::size_t next = 0; height < wanted && scrollDistance_ > 0;
         next = (next + 1) % feedElementImages_.size()) {
        const auto& image = feedElementImages_[next];
        double h = scaled(*image);
        auto view = std::make_shared<views::ImageView>(image);
        view->setFrame({0, height, width, h});
        addSubview(view);
        height += h;
        setFrame({0, 0, width, height});
    }
    auto weak = base::weakSelf(this);
    auto& center = base::NotificationCenter::defaultCenter();
    observers_.clear();
    observers_.push_back(center.addObserver(views::AppNotification::WillResignActive, nullptr,
                                            [weak](const base::Notification&) {
                                                if (auto self = weak.lock())
                                                    self->applicationWillResignActive();
                                            }));
    observers_.push_back(center.addObserver(views::AppNotification::DidBecomeActive, nullptr,
                                            [weak](const base::Notification&) {
                                                if (auto self = weak.lock())
                                                    self->applicationDidBecomeActive();
                                            }));
}

void AnimatedFeedLoadingView::restartAnimation() {
    if (scrollDistance_ <= 0) return;
    auto f = frame();
    setFrame({0, 0, f.width(), f.height()});
    animationRunning_ = true;
    auto scroll = views::BasicAnimation::withKeyPath("position.y");
    scroll->fromValue = scrollDistance_;
    scroll->toValue = 0.0;
    // A column that repeats after 800 points takes 800 / 50 = 16 seconds a round. The jump back to
    // the start is exactly one repeat of the pictures.
    scroll->duration = scrollDistance_ / PointsPerSecond;
    scroll->repeatCount = views::Animation::infinity;
    layer()->addAnimation(scroll, AnimationKey);
}

void AnimatedFeedLoadingView::startAnimation() {
    animationRequested_ = true;
    if (animationRunning_) return;
    auto weak = base::weakSelf(this);
    views::View::animate(FadeDuration, [weak] {
        if (auto self = weak.lock()) self->setAlpha(1);
    });
    restartAnimation();
}

void AnimatedFeedLoadingView::animateIfAnimating() {
    // The request flag decides here, not the running flag, so the scroll is added again even where
    // startAnimation would return early.
    if (!animationRequested_) return;
    setAlpha(1);
    restartAnimation();
}

void AnimatedFeedLoadingView::stopAnimationWithCompletion(std::function<void()> completion) {
    animationRequested_ = false;
    if (!animationRunning_) return;
    // The flag drops before the fade ends, so a second stop during the fade returns without
    // calling its completion.
    animationRunning_ = false;
    auto weak = base::weakSelf(this);
    views::View::animate(
        FadeDuration,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(0);
        },
        [weak, completion = std::move(completion)](bool) {
            if (auto self = weak.lock()) self->layer()->removeAllAnimations();
            // The completion runs even when the view has gone by the end of the fade.
            if (completion) completion();
        });
}

void AnimatedFeedLoadingView::applicationWillResignActive() {
    // Both flags stay as they are, so the state reported to callers does not change while the
    // scroll is off the layer.
    layer()->removeAllAnimations();
}

void AnimatedFeedLoadingView::applicationDidBecomeActive() {
    restartAnimation();
}

}  // namespace murvel
