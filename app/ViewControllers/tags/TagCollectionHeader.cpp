/*
 * Builds three overlapping faces once, in the constructor, and afterwards just switches which of
 * them is visible. Each setter stores its content, shows its face and asks for a layout, since the
 * hairlines and the bar get their frames in layoutSubviews from the text sizes and the progress. A
 * pass lays out the hidden faces too, so a header can change face without rebuilding views.
 */
#include "ViewControllers/tags/TagCollectionHeader.h"

#include <algorithm>
#include <cmath>

#include "ui/Theme.h"
#include "views/Label.h"
#include "views/Layer.h"

namespace murvel {

namespace {

// Read from the theme on first use, not during static initialisation, and then kept for the life
// of the process.
const gfx::Color& headerPrimary() {
    static const gfx::Color color = Theme::color(ColorRole::tag);
    return color;
}
const gfx::Color& headerSecondary() {
    static const gfx::Color color = Theme::color(ColorRole::placeholderDisc);
    return color;
}

}  // namespace

TagCollectionHeader::TagCollectionHeader() : views::CollectionReusableView(gfx::Rect{0, 0, 390, 40}) {
    auto face = [this] {
        auto view = views::View::create(bounds());
        view->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
        view->setUserInteractionEnabled(false);
        return view;
    };
    auto label = [](double size) {
        auto l = std::make_shared<views::Label>();
        l->setFont(Theme::font(Theme::Bold, size));
        l->setTextColor(headerPrimary());
        return l;
    };
    latestView_ = face();
    timeSpanLabel_ = label(15);
    latestLineView_ = views::View::create();
    latestLineView_->setBackgroundColor(headerSecondary());
    latestView_->addSubview(latestLineView_);
    latestView_->addSubview(timeSpanLabel_);

    alphaView_ = face();
    alphaLabel_ = label(20);
    alphaLineView_ = views::View::create();
    alphaLineView_->setBackgroundColor(headerSecondary());
    alphaView_->addSubview(alphaLineView_);
    alphaView_->addSubview(alphaLabel_);

    commonView_ = face();
    progressBackgroundView_ = views::View::create();
    progressBackgroundView_->setBackgroundColor(headerSecondary());
    progressView_ = views::View::create();
    progressView_->setBackgroundColor(headerPrimary());
    // The bar lies inside its track, so its frame is in the track's coordinates and the track's
    // rounded ends clip it.
    progressBackgroundView_->addSubview(progressView_);
    commonView_->addSubview(progressBackgroundView_);

    for (auto* v : {&latestView_, &alphaView_, &commonView_}) addSubview(*v);
    setBackgroundColor(gfx::Color::white().withAlpha(0.94));
    // Without this choice the three faces would show on top of each other until a setter runs.
    showFace(latestView_);
}

// Compares pointers, so `face` must be one of the three members; a different view would leave them
// all hidden.
void TagCollectionHeader::showFace(const std::shared_ptr<views::View>& face) {
    for (auto* v : {&latestView_, &alphaView_, &commonView_}) (*v)->setHidden(*v != face);
}

void TagCollectionHeader::layoutSubviews() {
    views::CollectionReusableView::layoutSubviews();
    double w = bounds().width(), h = bounds().height();
    for (auto* v : {&latestView_, &alphaView_, &commonView_}) (*v)->setFrame({0, 0, w, h});
    double mid = std::round(h / 2);
    // A label on a hairline across the header.
    gfx::Size text = timeSpanLabel_->sizeThatFits({w, h});
    // With w = 390 and a text 100 wide, the label covers 24 to 124 and the line runs from 136 to
    // 366, 24 short of the right edge. A long text is cut at w - 48, and the line's width then
    // stops at 0 instead of going negative.
    timeSpanLabel_->setFrame({24, 0, std::min(text.width, w - 48), h});
    latestLineView_->setFrame({24 + text.width + 12, mid, std::max(0.0, w - 24 - text.width - 12 - 24), 1});
    gfx::Size letter = alphaLabel_->sizeThatFits({w, h});
    alphaLabel_->setFrame({14, 0, letter.width, h});
    alphaLineView_->setFrame(
        {14 + letter.width + 10, mid, std::max(0.0, w - 14 - letter.width - 10 - 40), 1});
    // The bar's track spans the header less the margin; the bar fills `progress` of that width.
    double barHeight = 6;
    // At w = 390 the track is 330 wide, from 24 to 354; a progress of 0.5 gives a bar 165 wide.
    double span = std::max(0.0, w - BarMargin);
    progressBackgroundView_->setFrame({24, mid - barHeight / 2, span, barHeight});
    progressBackgroundView_->layer()->setCornerRadius(barHeight / 2);
    progressBackgroundView_->setClipsToBounds(true);
    progressView_->setFrame({0, 0, progress_ * span, barHeight});
}

void TagCollectionHeader::setTimeSpan(const std::string& text) {
    timeSpanLabel_->setText(text);
    showFace(latestView_);
    setNeedsLayout();
}

void TagCollectionHeader::setAlphaString(const std::string& text) {
    alphaLabel_->setText(text);
    showFace(alphaView_);
    setNeedsLayout();
}

void TagCollectionHeader::setProgress(double fraction) {
    // The finite test comes first because clamp would let a NaN through and it would end up in the
    // bar's frame; NaN and both infinities become 0.
    progress_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    showFace(commonView_);
    setNeedsLayout();
    // The bar has its new width when the call returns, whereas the two text setters leave their
    // layout to the next pass.
    layoutIfNeeded();
}

}  // namespace murvel
