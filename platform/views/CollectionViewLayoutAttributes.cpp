/*
 * Copies and compares one element's attributes through virtual methods, which a subclass extends
 * with its own fields.
 */
#include "views/CollectionViewLayoutAttributes.h"

#include <typeinfo>

namespace views {

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::copy() const {
    return std::make_shared<CollectionViewLayoutAttributes>(*this);
}

bool CollectionViewLayoutAttributes::isEqual(const CollectionViewLayoutAttributes& o) const {
    // The dynamic types must match, so a base object never equals a subclass one.
    return typeid(*this) == typeid(o) && indexPath == o.indexPath &&
           representedElementCategory == o.representedElementCategory &&
           representedElementKind == o.representedElementKind && frame == o.frame &&
           transform == o.transform && alpha == o.alpha && zIndex == o.zIndex && hidden == o.hidden;
}

}  // namespace views
