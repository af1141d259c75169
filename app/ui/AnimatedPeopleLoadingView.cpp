/*
 * Fills a view with rows of one shared silhouette picture and moves each row up until it has left
 * the top. startAnimation first works out geometry and picture, then lays the initial rows and
 * starts two chains of delayed calls on the main queue: feed adds a row below the others at a
 * steady interval, flash lights up a random subview. Both chains go on only while animating_ is
 * true.
 */
#include "ui/AnimatedPeopleLoadingView.h"

#include <cmath>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "views/CollectionView.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/ImageView.h"

namespace murvel {

AnimatedPeopleLoadingView::AnimatedPeopleLoadingView(const gfx::Rect& frame)
    : views::View(frame), elementColor_(Theme::color(ColorRole::loadingShape)) {
    setBackgroundColor(Theme::color(ColorRole::loadingBackground));
    setUserInteractionEnabled(false);
    // Rows start below the bottom edge and end above the top, so what lies outside must be cut
    // off.
    setClipsToBounds(true);
}

// Without a template, or with one whose layout is not a flow layout, the defaults of Geometry
// stay. For a 320 x 480 view they give a vertical pitch of 85, 7 rows (480 / 85 + 2, cut to a
// whole number), 4 columns (320 / 70) and a move distance of 705.
AnimatedPeopleLoadingView::Geometry AnimatedPeopleLoadingView::geometryFor(
    gfx::Size viewSize, const views::CollectionView* templateView) {
    Geometry g;
    auto* flow =
        templateView
            ? dynamic_cast<views::CollectionViewFlowLayout*>(templateView->collectionViewLayout().get())
            : nullptr;
    if (flow) {
        g.inset = flow->sectionInset;
        g.itemSpacing = flow->minimumInteritemSpacing;
        g.rowSpacing = flow->minimumLineSpacing;
        g.cellSize = flow->itemSize;
    }
    // Far enough for the lowest row to leave the view: with the defaults at 320 x 480 and no top
    // inset, row 7 starts at y 575 and ends at -130, and its picture, 97.5 high, ends above the
    // top edge.
    g.moveDistance = 3 * g.cellSize.height + viewSize.height;
    g.verticalSpacing = g.cellSize.height + g.rowSpacing;
    g.moveDuration = MoveDuration;
    // A pitch of 0 or less gives no rows instead of a division by zero.
    g.placeholderRows =
        g.verticalSpacing > 0 ? static_cast<std::int32_t>(viewSize.height / g.verticalSpacing + 2) : 0;
    const double pitch = g.cellSize.width + g.itemSpacing;
    g.placeholderCols = pitch > 0 ? static_cast<std::int32_t>(viewSize.width / pitch) : 0;
    return g;
}

std::shared_ptr<gfx::Image> AnimatedPeopleLoadingView::constructPeoplePlaceholderImage(
    double cellWidth, const gfx::Color& color) {
    const double w = std::trunc(cellWidth);
    // The disc has a margin of 8 on each side, so a width of 17 is the least that leaves it a
    // diameter of 1. For 65 the disc is 49 across and the bars start at y 65.
    if (w < 17) return nullptr;
    auto canvas = views::View::create({0, 0, w, 1.5 * w});
    canvas->setBackgroundColor(gfx::Color::clear());
    auto disc = std::make_shared<LetterDiscView>(gfx::Rect{8, 8, w - 16, w - 16});
    disc->setBackgroundColor(gfx::Color::clear());
    disc->setDiscColor(color);
    canvas->addSubview(disc);
    for (const auto& bar :
         {gfx::Rect{10, w, 0.53 * w, w / 6}, gfx::Rect{10 + 0.53 * w + 4, w, 0.15 * w, w / 6}}) {
        auto view = views::View::create(bar);
        view->setBackgroundColor(color);
        canvas->addSubview(view);
    }
    // The views serve only for this snapshot; the silhouettes on screen all show the resulting
    // image.
    return UIImageEffects::takeSnapshotOfView(*canvas);
}

// Must run before rows are added, as they take their size and picture from here. A template that
// no longer exists counts as none.
void AnimatedPeopleLoadingView::setupPlaceholderData() {
    auto templateView = templateView_.lock();
    geometry_ = geometryFor(bounds().size, templateView.get());
    personImage_ = constructPeoplePlaceholderImage(geometry_.cellSize.width, elementColor_);
}

void AnimatedPeopleLoadingView::addElementsForRow(std::int32_t row) {
    // The picture is null for cells that are too narrow; the cover then stays without silhouettes.
    if (!personImage_) return;
    const auto& g = geometry_;
    std::vector<std::shared_ptr<views::View>> elements;
    for (std::int32_t c = 0; c < g.placeholderCols; ++c) {
        auto element = std::make_shared<views::ImageView>(personImage_);
        const auto size = personImage_->size();
        element->setFrame({c * (g.cellSize.width + g.itemSpacing) + g.inset.left,
                           row * (g.cellSize.height + g.rowSpacing) + g.inset.top - 20, size.width,
                           size.height});
        element->setAlpha(0.5);
        addSubview(element);
        elements.push_back(element);
    }
    const double distance = g.moveDistance;
    // The row's views are held weakly by their own animation (the view holds the animation).
    std::vector<std::weak_ptr<views::View>> weakRow(elements.begin(), elements.end());
    // The first block captures `elements` by reference and so relies on being run before animate
    // returns. The completion runs later and has its own weak copies.
    views::View::animate(
        g.moveDuration, 0, views::AnimationOption::CurveLinear,
        [&elements, distance] {
            for (const auto& e : elements) {
                auto f = e->frame();
                e->setFrame({f.minX(), f.minY() - distance, f.width(), f.height()});
            }
        },
        [weakRow](bool) {
            for (const auto& weak : weakRow)
                if (auto e = weak.lock()) e->removeFromSuperview();
        });
}

void AnimatedPeopleLoadingView::startAnimation() {
    // A second start would otherwise lay the rows twice and start a second pair of chains.
    if (animating_) return;
    animating_ = true;
    setupPlaceholderData();
    for (std::int32_t r = 0; r < geometry_.placeholderRows; ++r) addElementsForRow(r);
    feed();
    flash();
}

void AnimatedPeopleLoadingView::stopAnimation() {
    if (!animating_) return;
    animating_ = false;
    // The rows are only hidden here; each is removed by the completion of its own move. The
    // pending feed and flash calls find animating_ false and do not schedule another.
    for (const auto& subview : subviews()) subview->setHidden(true);
}

void AnimatedPeopleLoadingView::feed() {
    auto weak = base::weakSelf(this);
    // The time a row takes to travel one pitch, so that the rows follow each other without gaps.
    const double every = geometry_.moveDistance > 0
                             ? geometry_.moveDuration * geometry_.verticalSpacing / geometry_.moveDistance
                             : 1;
    base::DispatchQueue::main()->asyncAfter(every, [weak] {
        auto self = weak.lock();
        if (!self || !self->animating_) return;
        // The index is one past the initial rows, a place the row before has just left by moving
        // up one pitch.
        self->addElementsForRow(self->geometry_.placeholderRows);
        self->feed();
    });
}

void AnimatedPeopleLoadingView::flash() {
    auto weak = base::weakSelf(this);
    const auto& views = subviews();
    if (!views.empty()) {
        // A small generator of our own: the pick is uniform among the subviews and repeatable in tests.
        flashSeed_ = flashSeed_ * 1664525u + 1013904223u;
        // The shift drops the lowest bits, which repeat after short cycles in a generator of this
        // kind.
        auto element = views[(flashSeed_ >> 8) % views.size()];
        std::weak_ptr<views::View> weakElement = element;
        // A flash takes 0.2 s up and 0.6 s back to the resting alpha of 0.5, longer than the 0.25
        // s between picks, so several overlap.
        views::View::animate(
            0.2, 0, views::AnimationOption::CurveEaseIn,
            [&element] {
                element->setAlpha(1);
                element->setTransform(gfx::AffineTransform::makeScale(1.2, 1.2));
            },
            [weakElement](bool) {
                // The row may have left the view and been removed during the first half of the
                // flash.
                auto e = weakElement.lock();
                if (!e) return;
                views::View::animate(0.6, 0, views::AnimationOption::CurveEaseOut, [&e] {
                    e->setAlpha(0.5);
                    e->setTransform(gfx::AffineTransform::identity());
                });
            });
    }
    // Scheduled even when there was no subview to pick, so flashing begins once rows exist.
    base::DispatchQueue::main()->asyncAfter(FlashInterval, [weak] {
        auto self = weak.lock();
        if (self && self->animating_) self->flash();
    });
}

}  // namespace murvel
