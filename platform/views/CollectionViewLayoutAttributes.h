// Where and how one element of a collection view is shown: a cell, or a supplementary view of a kind
// (section headers and footers). Layouts may subclass it to carry more; they then override `copy` and
// `isEqual`, and make theirs in CollectionViewLayout::makeLayoutAttributes.
#pragma once

#include <memory>
#include <string>

#include "gfx/Geometry.h"
#include "views/IndexPath.h"

namespace views {

enum class CollectionElementCategory { Cell, SupplementaryView, DecorationView };

class CollectionViewLayoutAttributes {
public:
    virtual ~CollectionViewLayoutAttributes() = default;

    IndexPath indexPath;
    CollectionElementCategory representedElementCategory = CollectionElementCategory::Cell;
    // The kind of a supplementary view; empty for a cell.
    std::string representedElementKind;
    gfx::Rect frame;
    gfx::AffineTransform transform;
    double alpha = 1;
    double zIndex = 0;
    bool hidden = false;

    gfx::Point center() const { return {frame.midX(), frame.midY()}; }
    gfx::Size size() const { return frame.size; }

    virtual std::shared_ptr<CollectionViewLayoutAttributes> copy() const;
    virtual bool isEqual(const CollectionViewLayoutAttributes& other) const;
};

}  // namespace views
