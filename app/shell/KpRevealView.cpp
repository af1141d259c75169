#include "shell/KpRevealView.h"

#include <algorithm>
#include <cmath>

#include "shell/KpRevealViewController.h"

namespace murvel {

KpRevealView::KpRevealView(const gfx::Rect& frame, std::weak_ptr<KpRevealViewController> controller)
    : View(frame), controller_(std::move(controller)) {
    frontView_ = views::View::create(bounds());
    frontView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    reloadShadow();
}

std::shared_ptr<KpRevealView> KpRevealView::create(const gfx::Rect& frame, std::weak_ptr<KpRevealViewController> controller) {
    auto view = std::make_shared<KpRevealView>(frame, std::move(controller));
    view->addSubview(view->frontView_);  // a subview needs its superview owned first
    return view;
}

void KpRevealView::reloadShadow() {
    auto c = controller();
    if (!c) return;
    auto& layer = *frontView_->layer();
    layer.setShadowColor(c->frontViewShadowColor());
    layer.setShadowOpacity(c->frontViewShadowOpacity());
    layer.setShadowOffset(c->frontViewShadowOffset());
    layer.setShadowRadius(c->frontViewShadowRadius());
}

void KpRevealView::prepareRearViewForPosition(int position) { prepareSideView(rearView_, position); }

void KpRevealView::prepareRightViewForPosition(int position) { prepareSideView(rightView_, position); }

void KpRevealView::prepareSideView(std::shared_ptr<views::View>& side, int position) {
    if (!side) {
        side = views::View::create(bounds());
        side->setAutoresizingMask(views::Autoresizing::FlexibleHeight);
        insertSubviewBelow(side, frontView_.get());
    }
    if (auto c = controller()) layoutRearViewsForLocation(frontLocationForPosition(c->frontViewPosition()));
    prepareForNewPosition(position);
}

void KpRevealView::unloadRearView() {
    if (rearView_) rearView_->removeFromSuperview();
    rearView_.reset();
}

void KpRevealView::unloadRightView() {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_.reset();
}

double KpRevealView::frontLocationForPosition(int position) const {
    auto c = controller();
    if (!c) return 0;
    int symmetry = position < KpFrontHome ? -1 : 1;
    double width, overdraw;
    c->getRevealWidth(width, overdraw, symmetry);
    int mirrored = KpRevealViewController::getAdjustedFrontViewPosition(position, symmetry);
    double location = 0;
    if (mirrored == KpFrontRight) {
        location = width;
    } else if (mirrored > KpFrontRight) {
        location = width + overdraw;
    }
    return location * symmetry;
}

void KpRevealView::dragFrontViewToXLocation(double x) {
    double a = adjustedDragLocationForLocation(x);
    layoutRearViewsForLocation(a);
    gfx::Rect b = bounds();
    frontView_->setFrame({a, 0, b.width(), b.height()});
}

void KpRevealView::layoutSubviews() {
    if (disableLayout_) return;
    auto c = controller();
    if (!c) return;
    int position = c->frontViewPosition();
    double x = frontLocationForPosition(position);
    layoutRearViewsForLocation(x);
    gfx::Rect b = bounds();
    frontView_->setFrame({x, 0, b.width(), b.height()});
    const auto& front = c->frontViewController();
    bool shows = front && front->isViewLoaded() && position >= KpFrontLeftFar && position <= KpFrontRightFar;
    shadowPath_ = shows ? frontView_->bounds() : gfx::Rect{};
}

void KpRevealView::layoutRearViewsForLocation(double x) {
    auto c = controller();
    if (!c) return;
    gfx::Rect b = bounds();
    double bw = b.width(), bh = b.height();
    if (rearView_) {
        double w = c->rearViewRevealWidth;
        if (w < 0) w += bw;
        double d = c->rearViewRevealDisplacement;
        double o = c->rearViewRevealOverdraw;
        double rx = x * d / w - d;
        rx = std::isnan(rx) ? -d : std::clamp(rx, -d, 0.0);
        rearView_->setFrame({rx, 0, w + o, bh});
    }
    if (rightView_) {
        double w = c->rightViewRevealWidth;
        if (w < 0) w += bw;
        double d = c->rightViewRevealDisplacement;
        double o = c->rightViewRevealOverdraw;
        double t = (x + w) * d / w;
        t = std::isnan(t) ? 0 : std::clamp(t, 0.0, d);
        rightView_->setFrame({bw - (w + o) + t, 0, w + o, bh});
    }
}

void KpRevealView::prepareForNewPosition(int position) {
    if (!rearView_ || !rightView_) return;
    const auto& list = subviews();
    auto index = [&](const views::View* v) {
        return static_cast<size_t>(std::find_if(list.begin(), list.end(), [v](auto& s) { return s.get() == v; }) -
                                   list.begin());
    };
    size_t rear = index(rearView_.get()), right = index(rightView_.get());
    // Below home the right view lies above the rear view; otherwise the other way round.
    bool wrong = position < KpFrontHome ? right < rear : rear < right;
    if (wrong) exchangeSubviews(rear, right);
}

double KpRevealView::adjustedDragLocationForLocation(double x) const {
    auto c = controller();
    if (!c) return x;
    int symmetry = x < 0 ? -1 : 1;
    double width, overdraw;
    c->getRevealWidth(width, overdraw, symmetry);
    bool bounce, stable;
    c->getBounceBack(bounce, stable, symmetry);
    int position = c->frontViewPosition();
    if (!bounce || stable || position == KpFrontLeftFar || position == KpFrontRightFar) {
        width += overdraw;
        overdraw = 0;
    }
    double a = x * symmetry;
    if (a > width) a = a <= width + 2 * overdraw ? width + (a - width) / 2 : width + overdraw;
    return a * symmetry;
}

}  // namespace murvel
