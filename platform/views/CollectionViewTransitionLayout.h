// The layout in place while a collection view moves interactively from one layout to another: every
// element stands between where the current layout and the next one put it, by `transitionProgress` (0: as
// the current layout says, 1: as the next one says); the content size follows. Elements that only one of
// the two layouts shows fade in or out. Made by
// CollectionView::startInteractiveTransitionToCollectionViewLayout; whoever drives it (usually a gesture)
// sets the progress, then the view finishes or cancels the transition. The attributes handed out are copies
// of the next layout's (of the current layout's for an element only it shows), so that cells can tell which
// layout they are heading for.
#pragma once

#include <memory>

#include "views/CollectionViewLayout.h"

namespace views {

class CollectionViewTransitionLayout : public CollectionViewLayout {
public:
    CollectionViewTransitionLayout(std::shared_ptr<CollectionViewLayout> currentLayout,
                                   std::shared_ptr<CollectionViewLayout> nextLayout);

    const std::shared_ptr<CollectionViewLayout>& currentLayout() const { return current_; }
    const std::shared_ptr<CollectionViewLayout>& nextLayout() const { return next_; }
    double transitionProgress() const { return progress_; }
    // Moves the elements (the collection view lays them out again at its next layout pass).
    void setTransitionProgress(double progress);

    void prepareLayout() override;
    AttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        IndexPath indexPath) override;
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, IndexPath indexPath) override;
    gfx::Size collectionViewContentSize() override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;

private:
    // The element between `from` (current layout) and `to` (next layout); either may be null.
    std::shared_ptr<CollectionViewLayoutAttributes> between(
        const std::shared_ptr<CollectionViewLayoutAttributes>& from,
        const std::shared_ptr<CollectionViewLayoutAttributes>& to) const;

    std::shared_ptr<CollectionViewLayout> current_;
    std::shared_ptr<CollectionViewLayout> next_;
    double progress_ = 0;
};

}  // namespace views
