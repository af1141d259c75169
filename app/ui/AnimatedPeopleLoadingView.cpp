#include "ui/AnimatedPeopleLoadingView.h"

#include <algorithm>
#include <cmath>

#include "model/HTMLColor.h"
#include "views/BasicAnimation.h"
#include "views/CollectionView.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/Layer.h"

namespace murvel {

AnimatedPeopleLoadingView::AnimatedPeopleLoadingView(const gfx::Rect& frame) : views::View(frame) {
    setUserInteractionEnabled(false);
    setBackgroundColor(gfx::Color::white());
}

std::shared_ptr<AnimatedPeopleLoadingView> AnimatedPeopleLoadingView::create(const gfx::Rect& frame) {
    return std::make_shared<AnimatedPeopleLoadingView>(frame);
}

void AnimatedPeopleLoadingView::setTemplateView(const std::shared_ptr<views::CollectionView>& collection) {
    template_ = collection;
    setNeedsLayout();
}

void AnimatedPeopleLoadingView::layoutSubviews() {
    views::View::layoutSubviews();
    gfx::Size item{80, 94};
    gfx::EdgeInsets inset{15, 24, 15, 24};
    double spacing = 10, lineSpacing = 10, top = 0;
    if (auto collection = template_.lock()) {
        if (auto flow = std::dynamic_pointer_cast<views::CollectionViewFlowLayout>(collection->collectionViewLayout())) {
            item = flow->itemSize;
            inset = flow->sectionInset;
            spacing = flow->minimumInteritemSpacing;
            lineSpacing = flow->minimumLineSpacing;
            top = flow->headerReferenceSize.height;
        }
        top += collection->contentInset().top;
    }
    if (item.width <= 0 || item.height <= 0) return;
    double w = bounds().width(), h = bounds().height();
    int columns = std::max(1, static_cast<int>((w - inset.left - inset.right + spacing) / (item.width + spacing)));
    int rows = std::max(0, static_cast<int>(std::ceil((h - top - inset.top) / (item.height + lineSpacing))));
    std::size_t wanted = static_cast<std::size_t>(columns * rows);
    static const gfx::Color pale = *HTMLColor::colorWithHTMLColor("d7e2e2");
    while (discs_.size() < wanted) {
        auto disc = views::View::create();
        disc->setBackgroundColor(pale);
        auto bar = views::View::create();
        bar->setBackgroundColor(pale);
        addSubview(disc);
        addSubview(bar);
        discs_.push_back(disc);
        bars_.push_back(bar);
    }
    while (discs_.size() > wanted) {
        discs_.back()->removeFromSuperview();
        bars_.back()->removeFromSuperview();
        discs_.pop_back();
        bars_.pop_back();
    }
    double used = columns * item.width + (columns - 1) * spacing;
    double left = inset.left + std::max(0.0, (w - inset.left - inset.right - used) / 2);
    double side = std::max(0.0, std::min(item.width - 8, item.height - 26));
    for (std::size_t i = 0; i < discs_.size(); ++i) {
        int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        double x = left + column * (item.width + spacing), y = top + inset.top + row * (item.height + lineSpacing);
        discs_[i]->setFrame({std::round(x + (item.width - side) / 2), y + 2, side, side});
        discs_[i]->layer()->setCornerRadius(side / 2);
        // Names differ in length: the bars do too.
        double barWidth = item.width * (0.45 + 0.1 * static_cast<double>((i * 7) % 4));
        bars_[i]->setFrame({std::round(x + (item.width - barWidth) / 2), y + side + 10, barWidth, 8});
        bars_[i]->layer()->setCornerRadius(4);
    }
}

void AnimatedPeopleLoadingView::startAnimation() {
    if (animating_) return;
    animating_ = true;
    auto pulse = views::BasicAnimation::withKeyPath("opacity");
    pulse->fromValue = 1.0;
    pulse->toValue = 0.45;
    pulse->duration = PulseDuration;
    pulse->autoreverses = true;
    pulse->repeatCount = views::Animation::infinity;
    layer()->addAnimation(pulse, AnimationKey);
}

void AnimatedPeopleLoadingView::stopAnimation() {
    animating_ = false;
    layer()->removeAnimationForKey(AnimationKey);
}

}  // namespace murvel
