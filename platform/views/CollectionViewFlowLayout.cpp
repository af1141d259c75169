/*
 * Works out all natural frames in one pass, prepareLayout, and answers later queries from the
 * stored sections. The pass carries a single running position along the scroll axis through
 * header, item lines and footer of one section after another, and treats lengths as main (along
 * scrolling) and cross, so the same arithmetic serves both directions. Pinned headers and footers
 * are the exception: their place is derived from the collection view's current bounds at each
 * query, so scrolling needs no new pass. Queries made before prepareLayout find no sections.
 */
#include "views/CollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace views {

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

void CollectionViewFlowLayout::prepareLayout() {
    // Cleared before the view check, so a layout without a collection view reports no elements and
    // a zero content size.
    sections_.clear();
    contentSize_ = {};
    CollectionView* cv = collectionView();
    if (!cv) return;
    const bool v = vertical();
    gfx::Rect bounds = cv->bounds();
    gfx::EdgeInsets ci = cv->adjustedContentInset();
    preparedSize_ = bounds.size;
    // Clamped at zero, since insets larger than the view would otherwise give a negative width to
    // headers and lines.
    const double crossExtent =
        std::max(0.0, v ? bounds.width() - ci.left - ci.right : bounds.height() - ci.top - ci.bottom);
    auto d = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->delegate.lock());

    // Positions along the scroll axis ("main") and across it ("cross").
    auto rectFor = [v](double main, double cross, double mainLength, double crossLength) {
        return v ? gfx::Rect{cross, main, crossLength, mainLength}
                 : gfx::Rect{main, cross, mainLength, crossLength};
    };
    auto mainOf = [v](gfx::Size s) { return v ? s.height : s.width; };
    auto crossOf = [v](gfx::Size s) { return v ? s.width : s.height; };

    double pos = 0;
    const int sectionCount = cv->numberOfSections();
    sections_.resize(static_cast<size_t>(sectionCount));
    for (int s = 0; s < sectionCount; ++s) {
        Section& sec = sections_[static_cast<size_t>(s)];
        sec.start = pos;
        // Captures pos by reference and advances it, so the calls must stay in header, items,
        // footer order. A length of zero or less yields null and takes no room. The view spans the
        // whole cross extent, because section insets apply to items only.
        auto supplementary = [&](const std::string& kind,
                                 gfx::Size size) -> std::shared_ptr<CollectionViewLayoutAttributes> {
            double length = mainOf(size);
            if (length <= 0) return nullptr;
            auto a = makeLayoutAttributes();
            a->representedElementCategory = CollectionElementCategory::SupplementaryView;
            a->representedElementKind = kind;
            a->indexPath = {s, 0};
            a->frame = rectFor(pos, 0, length, crossExtent);
            pos += length;
            return a;
        };
        gfx::Size headerSize = headerReferenceSize;
        // An empty answer from the delegate falls back to the layout's own size, while an explicit
        // zero size removes this section's header.
        if (d) headerSize = d->referenceSizeForHeaderInSection(*cv, *this, s).value_or(headerSize);
        sec.header = supplementary(CollectionView::elementKindSectionHeader, headerSize);
        sec.bodyStart = pos;

        const int count = cv->numberOfItemsInSection(s);
        gfx::EdgeInsets inset = sectionInset;
        double lineSpacing = minimumLineSpacing, itemSpacing = minimumInteritemSpacing;
        if (d) {
            inset = d->insetForSectionAtIndex(*cv, *this, s).value_or(inset);
            lineSpacing = d->minimumLineSpacingForSectionAtIndex(*cv, *this, s).value_or(lineSpacing);
            itemSpacing = d->minimumInteritemSpacingForSectionAtIndex(*cv, *this, s).value_or(itemSpacing);
        }
        // An empty section skips its insets as well, so bodyStart equals bodyEnd and the footer
        // directly follows the header.
        if (count > 0) {
            double crossStart = v ? inset.left : inset.top;
            double crossEnd = v ? inset.right : inset.bottom;
            double available = std::max(0.0, crossExtent - crossStart - crossEnd);
            std::vector<gfx::Size> sizes(static_cast<size_t>(count), itemSize);
            if (d) {
                for (int i = 0; i < count; ++i) {
                    sizes[static_cast<size_t>(i)] =
                        d->sizeForItemAtIndexPath(*cv, *this, {s, i}).value_or(itemSize);
                }
            }
            pos += v ? inset.top : inset.left;
            size_t i = 0;
            const size_t n = sizes.size();
            while (i < n) {
                if (i > 0) pos += lineSpacing;
                // A line takes items while they fit at the minimum spacing; the first always goes.
                double used = crossOf(sizes[i]);
                size_t j = i + 1;
                // With 320 available, items 50 wide and spacing 10, used grows 50, 110, 170, 230,
                // 290; a sixth item would need 350, so the line holds five. The small tolerance
                // keeps rounding errors from wrapping an item that fits exactly.
                while (j < n && used + itemSpacing + crossOf(sizes[j]) <= available + 1e-9) {
                    used += itemSpacing + crossOf(sizes[j]);
                    ++j;
                }
                double lineLength = 0, itemsCross = 0;
                for (size_t k = i; k < j; ++k) {
                    lineLength = std::max(lineLength, mainOf(sizes[k]));
                    itemsCross += crossOf(sizes[k]);
                }
                size_t inLine = j - i;
                // The five items above leave 320 - 250 = 70, shared by four gaps of 17.5. A short
                // last line spreads too: two such items stand 220 apart.
                double gap = inLine > 1 ? (available - itemsCross) / static_cast<double>(inLine - 1) : 0;
                // A lone item wider than the line gets a negative offset and overhangs equally on
                // both sides: 120 in 100 starts 10 before crossStart.
                double cross = inLine > 1 ? crossStart : crossStart + (available - itemsCross) / 2;
                if (packsLines) {
                    // As many items of the first's size as fit at the minimum spacing make a full line.
                    double first = crossOf(sizes[i]);
                    // n items need n * first + (n - 1) * spacing, so adding one spacing to the
                    // room allows a plain division: (320 + 10) / 60 = 5.5, hence 5. The full line
                    // is then 5 * 60 - 10 = 290 and starts 15 in. Testing first avoids dividing by
                    // zero when the spacing is zero too.
                    double fit =
                        first > 0 ? std::floor((available + itemSpacing) / (first + itemSpacing)) : 1;
                    double full = std::max(1.0, fit) * (first + itemSpacing) - itemSpacing;
                    gap = itemSpacing;
                    cross = crossStart + std::max(0.0, (available - full) / 2);
                }
                for (size_t k = i; k < j; ++k) {
                    auto a = makeLayoutAttributes();
                    a->indexPath = {s, static_cast<int>(k)};
                    // Centres the item within the line's thickness: one 30 long in a line of 50
                    // starts 10 further on.
                    a->frame = rectFor(pos + (lineLength - mainOf(sizes[k])) / 2, cross, mainOf(sizes[k]),
                                       crossOf(sizes[k]));
                    sec.items.push_back(a);
                    cross += crossOf(sizes[k]) + gap;
                }
                pos += lineLength;
                i = j;
            }
            pos += v ? inset.bottom : inset.right;
        }
        sec.bodyEnd = pos;
        gfx::Size footerSize = footerReferenceSize;
        if (d) footerSize = d->referenceSizeForFooterInSection(*cv, *this, s).value_or(footerSize);
        sec.footer = supplementary(CollectionView::elementKindSectionFooter, footerSize);
        sec.end = pos;
    }
    contentSize_ = v ? gfx::Size{crossExtent, pos} : gfx::Size{pos, crossExtent};
}

// Returns the stored attributes themselves when nothing pins, but a moved copy otherwise. The
// stored frame must keep its natural place, because the next offset is computed from it again.
std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewFlowLayout::pinned(const Section& sec,
                                                                                 bool header) const {
    const auto& natural = header ? sec.header : sec.footer;
    bool pins = header ? sectionHeadersPinToVisibleBounds : sectionFootersPinToVisibleBounds;
    CollectionView* cv = collectionView();
    if (!natural || !pins || !cv) return natural;
    const bool v = vertical();
    gfx::Rect b = cv->bounds();
    gfx::EdgeInsets ci = cv->adjustedContentInset();
    double visibleStart = v ? b.minY() + ci.top : b.minX() + ci.left;
    double visibleEnd = v ? b.maxY() - ci.bottom : b.maxX() - ci.right;
    gfx::Rect f = natural->frame;
    double length = v ? f.height() : f.width();
    double at = v ? f.minY() : f.minX();
    if (header) {
        // Follows the visible start but stays inside its section. With start 100, bodyEnd 500 and
        // length 40, a visible start of 300 puts it at 300, while 480 gives 460, so the end of the
        // body pushes it out.
        at = std::max(sec.start, std::min(visibleStart, sec.bodyEnd - length));
    } else {
        // Mirror case: the footer rises to the visible end, yet not above bodyStart nor below its
        // natural place. With a natural position of 500, bodyStart 140 and length 40, a visible
        // end of 400 gives 360, and 150 gives 140.
        at = std::min(at, std::max(sec.bodyStart, visibleEnd - length));
    }
    auto a = natural->copy();
    a->frame = v ? gfx::Rect{f.minX(), at, f.width(), length} : gfx::Rect{at, f.minY(), length, f.height()};
    // A pinned view overlaps items of its section, hence the raised zIndex.
    a->zIndex = 1024;
    return a;
}

CollectionViewLayout::AttributesList CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) {
    AttributesList found;
    const bool v = vertical();
    double from = v ? rect.minY() : rect.minX(), to = v ? rect.maxY() : rect.maxX();
    auto add = [&](const std::shared_ptr<CollectionViewLayoutAttributes>& a) {
        if (a && a->frame.intersects(rect)) found.push_back(a);
    };
    for (const Section& sec : sections_) {
        // Pinned headers and footers can stand outside their section's natural span.
        bool pinsHeader = sec.header && sectionHeadersPinToVisibleBounds;
        bool pinsFooter = sec.footer && sectionFootersPinToVisibleBounds;
        // Sections outside the rect along the scroll axis are skipped without testing their items;
        // touching edges count as outside.
        if ((sec.end <= from || sec.start >= to) && !pinsHeader && !pinsFooter) continue;
        for (const auto& item : sec.items) add(item);
        add(pinned(sec, true));
        add(pinned(sec, false));
    }
    return found;
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    IndexPath p) {
    // Paths beyond the last prepared sections or items get null, which callers must expect.
    if (p.section < 0 || p.section >= static_cast<int>(sections_.size())) return nullptr;
    const auto& items = sections_[static_cast<size_t>(p.section)].items;
    if (p.row < 0 || p.row >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<size_t>(p.row)];
}

std::shared_ptr<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind, IndexPath p) {
    if (p.section < 0 || p.section >= static_cast<int>(sections_.size())) return nullptr;
    const Section& sec = sections_[static_cast<size_t>(p.section)];
    if (kind == CollectionView::elementKindSectionHeader) return pinned(sec, true);
    if (kind == CollectionView::elementKindSectionFooter) return pinned(sec, false);
    return nullptr;
}

gfx::Size CollectionViewFlowLayout::collectionViewContentSize() {
    return contentSize_;
}

// Compares with the size seen by the last prepareLayout, so a change of origin alone keeps the
// stored frames.
bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) {
    return !(newBounds.size == preparedSize_);
}

}  // namespace views
