// Decides where a collection view's cells and supplementary views go. Subclass it for a layout of your
// own: prepareLayout computes what the others answer; the view asks for the elements in its visible rect
// and the content size, and asks after every change of its bounds whether the layout must be redone.
// invalidateLayout makes the view prepare the layout again before it next places its elements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "views/CollectionViewLayoutAttributes.h"

namespace views {

class CollectionView;

class CollectionViewLayout {
public:
    using AttributesList = std::vector<std::shared_ptr<CollectionViewLayoutAttributes>>;

    virtual ~CollectionViewLayout();

    // The view the layout is installed in, or null.
    CollectionView* collectionView() const { return collectionView_; }

    virtual void prepareLayout() {}
    virtual AttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) = 0;
    virtual std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        IndexPath indexPath) = 0;
    virtual std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& /*kind*/, IndexPath /*indexPath*/) {
        return nullptr;
    }
    virtual gfx::Size collectionViewContentSize() = 0;
    virtual bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& /*newBounds*/) { return false; }
    // Where scrolling should come to rest (after a drag, or when this layout is installed).
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed) { return proposed; }
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed,
                                                                   gfx::Point /*velocity*/) {
        return targetContentOffsetForProposedContentOffset(proposed);
    }
    // The attributes object the layout fills (override to use a subclass).
    virtual std::shared_ptr<CollectionViewLayoutAttributes> makeLayoutAttributes() const;

    void invalidateLayout();

private:
    friend class CollectionView;
    CollectionView* collectionView_ = nullptr;
};

}  // namespace views
