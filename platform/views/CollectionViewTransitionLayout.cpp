/*
 * Blends two layouts by a shared progress value. Each query goes to both layouts, and their two
 * answers for one element meet in `between`, which builds a fresh attributes object. A change of
 * progress invalidates this layout, and preparing it prepares both wrapped layouts, since every
 * later answer draws on the two of them.
 */
#include "views/CollectionViewTransitionLayout.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include "views/AnimatableValue.h"

namespace views {

CollectionViewTransitionLayout::CollectionViewTransitionLayout(
    std::shared_ptr<CollectionViewLayout> currentLayout, std::shared_ptr<CollectionViewLayout> nextLayout)
    : current_(std::move(currentLayout)), next_(std::move(nextLayout)) {
    if (!current_ || !next_) throw std::invalid_argument("a layout transition needs both layouts");
}

void CollectionViewTransitionLayout::setTransitionProgress(double progress) {
    // An unchanged progress costs no new layout pass.
    if (progress == progress_) return;
    progress_ = progress;
    invalidateLayout();
}

void CollectionViewTransitionLayout::prepareLayout() {
    current_->prepareLayout();
    next_->prepareLayout();
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewTransitionLayout::between(
    const std::shared_ptr<CollectionViewLayoutAttributes>& from,
    const std::shared_ptr<CollectionViewLayoutAttributes>& to) const {
    // Null tells the caller that neither layout knows the element.
    if (!from && !to) return nullptr;
    double t = progress_;
    if (!from || !to) {
        // Shown by one layout only: it fades in (or out) where that layout puts it.
        auto a = (to ? to : from)->copy();
        // With t = 0.25 and an alpha of 0.8, an element only in the next layout gets 0.2, and one
        // only in the current layout gets 0.6.
        a->alpha *= to ? t : 1 - t;
        return a;
    }
    // Working on a copy leaves the layout's own object untouched. What is not set below, such as
    // zIndex and a subclass's fields, has the next layout's value from the start.
    auto a = to->copy();
    auto center = std::get<gfx::Point>(interpolate(from->center(), to->center(), t));
    auto size = std::get<gfx::Size>(interpolate(from->size(), to->size(), t));
    // The frame is rebuilt around the blended centre: centre x 100 and width 40 give an origin x
    // of 80.
    a->frame = {{center.x - size.width / 2, center.y - size.height / 2}, size};
    a->transform = std::get<gfx::Transform3D>(interpolate(gfx::Transform3D::makeAffine(from->transform),
                                                          gfx::Transform3D::makeAffine(to->transform), t))
                       .toAffine();
    a->alpha = from->alpha + (to->alpha - from->alpha) * t;
    // A flag has no middle value, so it switches halfway; at exactly 0.5 the next layout's value
    // counts.
    a->hidden = t < 0.5 ? from->hidden : to->hidden;
    return a;
}

CollectionViewLayout::AttributesList CollectionViewTransitionLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) {
    // Every element either layout shows in the rect, paired with where the other layout puts it.
    using Key = std::tuple<CollectionElementCategory, std::string, IndexPath>;
    // The category and kind are in the key so that a cell and a header with the same index path
    // stay apart. The result comes out in key order, not in the order either layout gave.
    std::map<Key, std::pair<std::shared_ptr<CollectionViewLayoutAttributes>,
                            std::shared_ptr<CollectionViewLayoutAttributes>>>
        pairs;
    auto keyOf = [](const CollectionViewLayoutAttributes& a) {
        return Key{a.representedElementCategory, a.representedElementKind, a.indexPath};
    };
    for (auto& a : current_->layoutAttributesForElementsInRect(rect)) {
        if (a) pairs[keyOf(*a)].first = a;
    }
    for (auto& a : next_->layoutAttributesForElementsInRect(rect)) {
        if (a) pairs[keyOf(*a)].second = a;
    }
    // An element that one layout shows in the rect may lie outside it in the other. Asking for it
    // directly lets it travel between both places instead of fading. Decoration views have no
    // lookup here, so one that only one layout reports fades.
    auto counterpart = [](CollectionViewLayout& layout, const CollectionViewLayoutAttributes& a) {
        switch (a.representedElementCategory) {
            case CollectionElementCategory::Cell:
                return layout.layoutAttributesForItemAtIndexPath(a.indexPath);
            case CollectionElementCategory::SupplementaryView:
                return layout.layoutAttributesForSupplementaryViewOfKind(a.representedElementKind,
                                                                         a.indexPath);
            case CollectionElementCategory::DecorationView:
                break;
        }
        return std::shared_ptr<CollectionViewLayoutAttributes>();
    };
    AttributesList result;
    for (auto& [key, pair] : pairs) {
        auto& [from, to] = pair;
        // Each entry was created by a non-null element, so when one side is missing the other can
        // be dereferenced.
        if (!from) from = counterpart(*current_, *to);
        if (!to) to = counterpart(*next_, *from);
        if (auto a = between(from, to)) result.push_back(std::move(a));
    }
    return result;
}

std::shared_ptr<CollectionViewLayoutAttributes>
CollectionViewTransitionLayout::layoutAttributesForItemAtIndexPath(IndexPath p) {
    return between(current_->layoutAttributesForItemAtIndexPath(p),
                   next_->layoutAttributesForItemAtIndexPath(p));
}

std::shared_ptr<CollectionViewLayoutAttributes>
CollectionViewTransitionLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                           IndexPath p) {
    return between(current_->layoutAttributesForSupplementaryViewOfKind(kind, p),
                   next_->layoutAttributesForSupplementaryViewOfKind(kind, p));
}

gfx::Size CollectionViewTransitionLayout::collectionViewContentSize() {
    return std::get<gfx::Size>(
        interpolate(current_->collectionViewContentSize(), next_->collectionViewContentSize(), progress_));
}

bool CollectionViewTransitionLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) {
    // Both layouts are asked before the results are combined; a short-circuiting || on the calls
    // would skip the next layout whenever the current one says yes.
    bool a = current_->shouldInvalidateLayoutForBoundsChange(newBounds);
    bool b = next_->shouldInvalidateLayoutForBoundsChange(newBounds);
    return a || b;
}

}  // namespace views
