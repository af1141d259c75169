// The standard grid: items flow in lines across the collection view (left to right in rows when it
// scrolls vertically, top to bottom in columns when it scrolls horizontally), each section after the
// previous, with an optional header before and footer after it. A line that holds more than one item
// spreads the spare room evenly between its items; a lone item is centred; items are centred across the
// line (unless `packsLines` makes it a grid). Sizes, spacings and insets are the layout's own unless the
// view's delegate answers them (CollectionViewDelegateFlowLayout). Headers (footers) may stay pinned to the
// top (bottom) of the visible area while their section is on screen.
#pragma once

#include <optional>
#include <vector>

#include "views/CollectionView.h"
#include "views/CollectionViewLayout.h"

namespace views {

class CollectionViewFlowLayout;

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<gfx::Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                                            IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<gfx::EdgeInsets> insetForSectionAtIndex(CollectionView&, CollectionViewLayout&,
                                                                  int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewLayout&,
                                                                      int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&,
                                                                           CollectionViewLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForHeaderInSection(CollectionView&, CollectionViewLayout&,
                                                                     int) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForFooterInSection(CollectionView&, CollectionViewLayout&,
                                                                     int) {
        return std::nullopt;
    }
};

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewFlowLayout();
    ~CollectionViewFlowLayout() override;

    gfx::Size itemSize{50, 50};
    // Kept for layouts that copy it; items are placed at their own sizes.
    gfx::Size estimatedItemSize{0, 0};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    gfx::EdgeInsets sectionInset;
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
    gfx::Size headerReferenceSize{0, 0};
    gfx::Size footerReferenceSize{0, 0};
    bool sectionHeadersPinToVisibleBounds = false;
    bool sectionFootersPinToVisibleBounds = false;
    // A grid rather than the standard spreading: every line starts at the same place and keeps the minimum
    // item spacing, a short line included (no spreading, no centred lone item); the spare room of a full
    // line is split evenly before and after it.
    bool packsLines = false;

    void prepareLayout() override;
    AttributesList layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        IndexPath indexPath) override;
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, IndexPath indexPath) override;
    gfx::Size collectionViewContentSize() override;
    // Redone when the view's size changes (scrolling alone only moves pinned headers and footers).
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;

private:
    struct Section {
        std::shared_ptr<CollectionViewLayoutAttributes> header, footer;
        std::vector<std::shared_ptr<CollectionViewLayoutAttributes>> items;
        double start = 0, end = 0;          // along the scroll axis, header and footer included
        double bodyStart = 0, bodyEnd = 0;  // the part between header and footer
    };
    bool vertical() const { return scrollDirection == CollectionViewScrollDirection::Vertical; }
    // A header or footer placed for the current offset when it is pinned.
    std::shared_ptr<CollectionViewLayoutAttributes> pinned(const Section& section, bool header) const;

    std::vector<Section> sections_;
    gfx::Size contentSize_;
    gfx::Size preparedSize_;
};

}  // namespace views
