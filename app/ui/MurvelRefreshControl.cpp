/*
 * Keeps the logo in step with the list it sits in. Joining a scroll view starts watching its
 * content offset, and each change is turned into a pull distance that decides whether the
 * container shows, where it sits and how large it is. The loader layers are made on the first
 * layout and then kept, looping by themselves while the container around them is moved and scaled.
 */
#include "ui/MurvelRefreshControl.h"

#include <algorithm>

#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "views/AppNotification.h"
#include "views/ScrollView.h"

namespace murvel {

MurvelRefreshControl::MurvelRefreshControl()
    : containerView_(views::View::create({0, 0, kContainerSide, kContainerSide})) {}

std::shared_ptr<MurvelRefreshControl> MurvelRefreshControl::create() {
    auto control = std::make_shared<MurvelRefreshControl>();
    control->initialize();
    return control;
}

void MurvelRefreshControl::initialize() {
    addSubview(containerView_);
    yOffset_ = 0;
    // The subscription ends with the control, so the observer may hold it plainly.
    becameActive_ = base::NotificationCenter::defaultCenter().addObserver(
        views::AppNotification::DidBecomeActive, nullptr,
        [this](const base::Notification&) { applicationDidBecomeActive(); });
}

void MurvelRefreshControl::willMoveToSuperview(views::View* newSuperview) {
    RefreshControl::willMoveToSuperview(newSuperview);
    // Stops watching the old list before the move; didMoveToSuperview subscribes anew if the new
    // parent is a scroll view.
    contentOffset_.cancel();
}

void MurvelRefreshControl::didMoveToSuperview() {
    RefreshControl::didMoveToSuperview();
    auto scrollView = std::dynamic_pointer_cast<views::ScrollView>(superview());
    if (!scrollView) return;
    auto weak = base::weakSelf(this);
    contentOffset_ = scrollView->observeContentOffset([weak] {
        if (auto self = weak.lock()) self->observeContentOffset();
    });
}

void MurvelRefreshControl::observeContentOffset() {
    auto scrollView = std::dynamic_pointer_cast<views::ScrollView>(superview());
    if (!scrollView) return;
    // With a top inset of 64 the list rests at offset -64, a pull of 0; dragged to -124 it gives
    // 60.
    double pull = -scrollView->contentOffset().y - scrollView->contentInset().top;
    // The logo shows (and its endless animation draws) only while the list is pulled or refreshing.
    containerView_->setHidden(pull <= 0 && !isRefreshing());
    // While refreshing without a pull, the logo stays visible at its last place and scale.
    if (pull > 0) centerAnimation(pull);
}

void MurvelRefreshControl::centerAnimation(double pull) {
    double width = bounds().width();
    // Up to 50 points the centre stays 25 below the offset, half the container's height; beyond
    // that it is half the pull. Both give 25 at 50, so the logo does not jump.
    containerView_->setCenter({width / 2, pull > 50 ? pull / 2 + yOffset_ : yOffset_ + 25});
    // A pull of 40 gives 0.85, and 65 or more gives the limit of 1.35; just above 0 it is about
    // 0.05, so the scale stays positive for a positive pull.
    double scale = std::min((pull - 40) / 50, 0.5) + 0.85;
    containerView_->setTransform(gfx::AffineTransform::makeScale(scale, scale));
}

void MurvelRefreshControl::configureLayersAndStartAnimation(double duration) {
    auto make = [&](double d, bool ring) {
        auto l = MurvelAnimatedLoaderLayer::create();
        l->setFrame({5, 5, 40, 40});  // centred in the 50-point container, so on the list's middle
        if (ring) {
            l->createAnimation2(d);
            l->createColorAnimation2(d);
        } else {
            l->createAnimation1(d);
            l->createColorAnimation1(d);
        }
        l->setContentsScale(layer()->contentsScale());
        return l;
    };
    murvelLayer1_ = make(duration, false);
    containerView_->layer()->insertSublayer(murvelLayer1_, 1);
    murvelLayer2_ = make(duration / 2, true);
    containerView_->layer()->insertSublayer(murvelLayer2_, 2);
    // The loader layers start from now, as added; the container starts upright.
    containerView_->setTransform(gfx::AffineTransform::identity());
}

void MurvelRefreshControl::layoutSubviews() {
    RefreshControl::layoutSubviews();
    if (!murvelLayer1_) configureLayersAndStartAnimation(0.5);
    for (const auto& subview : subviews())
        if (subview != containerView_) subview->setAlpha(0);  // the control's own spinner stays invisible
}

}  // namespace murvel
