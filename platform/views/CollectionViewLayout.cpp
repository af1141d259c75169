/*
 * Gives layouts their default attributes object and passes invalidation on to the collection view,
 * doing nothing while the layout has none.
 */
#include "views/CollectionViewLayout.h"

#include "views/CollectionView.h"

namespace views {

CollectionViewLayout::~CollectionViewLayout() = default;

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayout::makeLayoutAttributes() const {
    return std::make_shared<CollectionViewLayoutAttributes>();
}

void CollectionViewLayout::invalidateLayout() {
    if (collectionView_) collectionView_->layoutInvalidated(this);
}

}  // namespace views
