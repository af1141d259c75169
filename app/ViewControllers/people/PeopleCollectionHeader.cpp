/*
 * Draws a section header that shows one of three groups in the same area: a time span with a line,
 * a letter with a line, or a progress bar. All three are built up front; each setter fills its own
 * group, hides the other two and asks for layout, so the last setter called decides what is seen.
 * Layout sizes the hidden groups too, so a switch finds them in place.
 */
#include "ViewControllers/people/PeopleCollectionHeader.h"

#include <algorithm>
#include <cmath>

#include "ui/Theme.h"
#include "views/Label.h"

namespace murvel {

PeopleCollectionHeader::PeopleCollectionHeader(const gfx::Rect& frame)
    : views::CollectionReusableView(frame) {
    // Pinned at the top, the header stands over the rows passing under it: it hides them rather than
    // drawing its letter, its rule or its bar across their faces and names.
    setBackgroundColor(gfx::Color::white());
    setOpaque(true);
    // The setters use the labels without a null check, so the pieces must exist before the
    // constructor ends.
    buildPieces();
}

void PeopleCollectionHeader::buildPieces() {
    const auto light = Theme::color(ColorRole::peopleLight);
    const auto green = Theme::color(ColorRole::people);
    auto group = [this] {
        auto v = views::View::create();
        addSubview(v);
        return v;
    };
    auto label = [&](double size) {
        auto l = std::make_shared<views::Label>();
        l->setFont(Theme::font(Theme::Semibold, size));
        l->setTextColor(green);
        return l;
    };
    latestView_ = group();
    timeSpanLabel_ = label(14);
    latestLineView_ = views::View::create();
    latestLineView_->setBackgroundColor(light);
    latestView_->addSubview(timeSpanLabel_);
    latestView_->addSubview(latestLineView_);
    alphaView_ = group();
    alphaLabel_ = label(18);
    alphaLineView_ = views::View::create();
    alphaLineView_->setBackgroundColor(light);
    alphaView_->addSubview(alphaLabel_);
    alphaView_->addSubview(alphaLineView_);
    commonView_ = group();
    progressBackgroundView_ = views::View::create();
    progressBackgroundView_->setBackgroundColor(light);
    progressView_ = views::View::create();
    progressView_->setBackgroundColor(green);
    // The bar is a child of its track, whose clipping rounds the bar's ends as well.
    progressBackgroundView_->addSubview(progressView_);
    commonView_->addSubview(progressBackgroundView_);
    show(commonView_);
}

double PeopleCollectionHeader::progressWidth(double progress, double containerWidth) {
    // std::clamp would pass a NaN through, so it is replaced first. The 60 is the track's margin
    // of 30 on each side: progress 0.5 in a width of 390 gives 165, and a width under 60 gives 0.
    if (!std::isfinite(progress)) progress = 0;
    return std::clamp(progress, 0.0, 1.0) * std::max(0.0, containerWidth - 60);
}

void PeopleCollectionHeader::show(const std::shared_ptr<views::View>& group) {
    for (const auto& g : {latestView_, alphaView_, commonView_}) g->setHidden(g != group);
}

void PeopleCollectionHeader::setProgress(double progress) {
    progress_ = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    show(commonView_);
    // The bar's width is worked out only in layoutSubviews, so without this a new value would not
    // show.
    setNeedsLayout();
}

void PeopleCollectionHeader::setTimeSpan(const std::string& text) {
    timeSpanLabel_->setText(text);
    show(latestView_);
    setNeedsLayout();
}

void PeopleCollectionHeader::setAlphaString(const std::string& text) {
    alphaLabel_->setText(text);
    show(alphaView_);
    setNeedsLayout();
}

void PeopleCollectionHeader::layoutSubviews() {
    views::CollectionReusableView::layoutSubviews();
    const auto b = bounds();
    const double w = b.width(), h = b.height();
    for (const auto& g : {latestView_, alphaView_, commonView_}) g->setFrame({0, 0, w, h});
    // A label at the left margin and a hairline to the right edge.
    auto textAndLine = [&](views::Label& label, views::View& line, double left) {
        // Rounding up keeps a fractional width from cutting the text. With w 390, left 24 and a
        // text of 80.3, the label is 81 wide and the line runs from 115 for 251, ending 24 short
        // of the edge. An empty text drops the gap of 10, and the line starts at the left margin.
        double textWidth = std::min(w - 2 * left, std::ceil(label.sizeThatFits({w, h}).width));
        label.setFrame({left, 0, textWidth, h});
        double lineX = left + textWidth + (textWidth > 0 ? 10 : 0);
        line.setFrame({lineX, std::round(h / 2), std::max(0.0, w - lineX - left), 1});
    };
    textAndLine(*timeSpanLabel_, *latestLineView_, 24);
    textAndLine(*alphaLabel_, *alphaLineView_, 14);
    const double barHeight = 6;
    progressBackgroundView_->setFrame(
        {30, std::round((h - barHeight) / 2), std::max(0.0, w - 60), barHeight});
    progressBackgroundView_->layer()->setCornerRadius(barHeight / 2);
    progressBackgroundView_->setClipsToBounds(true);
    progressView_->setFrame({0, 0, progressWidth(progress_, w), barHeight});
}

}  // namespace murvel
