// A scroll view that shows items in sections where its layout puts them, with supplementary views by kind
// (section headers and footers with the flow layout). The data source says how many sections and items
// there are and makes each cell and supplementary view, usually by dequeuing a kept one: only elements in
// the visible rect exist, and those that scroll out are kept for reuse by kind and identifier.
//
// Changes: reloadData starts over; insert/delete/reload/move of items and sections, alone or inside
// performBatchUpdates, keep the cells of the items that live on and move them, animated, to where the
// layout now puts them; the completion runs when that is done. An update whose counts disagree with the
// data source throws std::logic_error. setCollectionViewLayout swaps the layout, optionally animated;
// startInteractiveTransitionToCollectionViewLayout moves to another layout step by step (see there).
//
// The view's delegate also gets the scroll-view calls. Set it through CollectionView::delegate (the scroll
// view's own delegate slot belongs to the collection view).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "views/CollectionViewCell.h"
#include "views/CollectionViewLayout.h"
#include "views/CollectionViewTransitionLayout.h"
#include "views/IndexPath.h"
#include "views/ListView.h"
#include "views/ReusePool.h"

namespace views {

class CollectionView;
class Tween;

// Where an item ends up when scrolled to; one vertical and one horizontal choice may be combined.
namespace CollectionViewScrollPosition {
constexpr unsigned None = 0;
constexpr unsigned Top = 1 << 0;
constexpr unsigned CenteredVertically = 1 << 1;
constexpr unsigned Bottom = 1 << 2;
constexpr unsigned Left = 1 << 3;
constexpr unsigned CenteredHorizontally = 1 << 4;
constexpr unsigned Right = 1 << 5;
}  // namespace CollectionViewScrollPosition

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&,
                                                                       IndexPath indexPath) = 0;
    // A supplementary view the layout asks for; null shows none there.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(
        CollectionView&, const std::string& /*kind*/, IndexPath /*indexPath*/) {
        return nullptr;
    }
    virtual bool canMoveItemAtIndexPath(CollectionView&, IndexPath) { return false; }
    virtual void moveItemAtIndexPath(CollectionView&, IndexPath /*from*/, IndexPath /*to*/) {}
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) {}
    virtual void willDisplaySupplementaryView(CollectionView&, CollectionReusableView&,
                                              const std::string& /*kind*/, IndexPath) {}
    virtual bool shouldHighlightItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    virtual bool shouldSelectItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
};

class CollectionView : public ListView {
public:
    static const std::string elementKindSectionHeader;
    static const std::string elementKindSectionFooter;

    CollectionView(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    static std::shared_ptr<CollectionView> create(const gfx::Rect& frame,
                                                  std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    std::weak_ptr<CollectionViewDataSource> dataSource;
    std::weak_ptr<CollectionViewDelegate> delegate;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                                 std::function<void(bool finished)> completion = nullptr);

    // Interactive layout change: installs a transition layout from the current layout to `layout` and
    // returns it; the caller moves its transitionProgress (from a gesture, say) and then finishes or cancels.
    // Finishing glides the progress on to 1 and installs `layout`; cancelling glides it back to 0 and puts
    // the old layout back; then `completion` runs with whether `layout` is now in place (and finished true).
    // The views on screen hear willTransitionFromLayout(old, transition layout) at the start and
    // didTransitionFromLayout(transition layout, final layout) at the end. A second start while one runs
    // throws std::logic_error; setCollectionViewLayout meanwhile abandons it (completion(false, false)).
    using TransitionCompletion = std::function<void(bool completed, bool finished)>;
    // The completion's flags, by name.
    static constexpr bool Completed = true, NotCompleted = false;
    static constexpr bool Finished = true, NotFinished = false;
    std::shared_ptr<CollectionViewTransitionLayout> startInteractiveTransitionToCollectionViewLayout(
        std::shared_ptr<CollectionViewLayout> layout, TransitionCompletion completion = nullptr);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();
    // The running transition layout, or null.
    const std::shared_ptr<CollectionViewTransitionLayout>& transitionLayout() const { return transition_; }
    static constexpr double interactiveTransitionDuration = 0.3;

    // Reuse: factories per identifier (cells) or per kind and identifier (supplementary views). Dequeuing
    // an identifier nobody registered throws std::logic_error.
    void registerCellFactory(const std::string& identifier,
                             std::function<std::shared_ptr<CollectionViewCell>()> factory);
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerCellFactory(identifier, [] { return std::make_shared<Cell>(); });
    }
    void registerSupplementaryFactory(const std::string& kind, const std::string& identifier,
                                      std::function<std::shared_ptr<CollectionReusableView>()> factory);
    template <class V>
    void registerClassForSupplementaryView(const std::string& kind, const std::string& identifier) {
        registerSupplementaryFactory(kind, identifier, [] { return std::make_shared<V>(); });
    }
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier,
                                                            IndexPath indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& identifier,
                                                                             IndexPath indexPath);
    // How many cells the registered factories have made (the rest were reused).
    size_t cellsCreated() const { return cells_.created(); }

    int numberOfItemsInSection(int section) { return rowCount(section); }

    // Changes (see above).
    void insertSections(const std::vector<int>& sections);
    void deleteSections(const std::vector<int>& sections);
    void reloadSections(const std::vector<int>& sections);
    void moveSection(int section, int newSection);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void moveItemAtIndexPath(IndexPath from, IndexPath to);

    // Layout questions (content coordinates).
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath indexPath);
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(
        const std::string& kind, IndexPath indexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(gfx::Point point);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);

    // What is on screen.
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    // The cell of a visible item, else null.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath indexPath);
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind,
                                                                            IndexPath indexPath);
    std::vector<std::shared_ptr<CollectionReusableView>> visibleSupplementaryViewsOfKind(
        const std::string& kind);

    // Scrolling (positions from CollectionViewScrollPosition). Throws std::out_of_range for an item that
    // does not exist.
    void scrollToItemAtIndexPath(IndexPath indexPath, unsigned position, bool animated);

    // Selection (the delegate is not told of changes made through these).
    std::vector<IndexPath> indexPathsForSelectedItems() const {
        return {selectedRows().begin(), selectedRows().end()};
    }
    void selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated, unsigned position);
    void deselectItemAtIndexPath(IndexPath indexPath, bool animated) { deselectRow(indexPath, animated); }

    void layoutSubviews() override;

protected:
    int sectionCountFromDataSource() override;
    int rowCountFromDataSource(int section) override;
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const override { return delegate.lock(); }
    void adjustScrollTarget(gfx::Point velocity, gfx::Point& target) override;
    void layoutVisibleContent() override;
    void forgetContent() override;
    void followUpdate(const BatchUpdate& update) override;
    std::optional<IndexPath> rowAtPoint(gfx::Point point) override { return indexPathForItemAtPoint(point); }
    void showSelected(IndexPath row, bool selected, bool animated) override;
    void flashHighlight(IndexPath row) override;
    bool shouldHighlight(IndexPath row) override;
    bool shouldSelect(IndexPath row) override;
    void didSelect(IndexPath row) override;
    void didDeselect(IndexPath row) override;

private:
    friend class CollectionViewLayout;
    using SupplementaryKey = std::pair<std::string, IndexPath>;
    template <class V>
    struct Shown {
        std::shared_ptr<V> view;
        std::shared_ptr<CollectionViewLayoutAttributes> attributes;
    };

    void layoutInvalidated(CollectionViewLayout* layout);
    // Puts `layout` in place; the views on screen hear will- and didTransitionFromLayout around it.
    void installLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                       std::function<void(bool)> completion);
    // Glides the running transition's progress to its end (1 or 0), then installs that end's layout.
    void endTransition(bool complete);
    void completeTransition(bool complete);
    // Drops a running transition without installing anything (its completion hears (false, false)).
    void abandonTransition();
    void detachLayout(const std::shared_ptr<CollectionViewLayout>& layout);
    // The cells and supplementary views on screen.
    std::vector<std::shared_ptr<CollectionReusableView>> shownViews() const;
    void ensureLayout();
    void layoutIfPending();
    void apply(CollectionReusableView& view,
               const std::shared_ptr<CollectionViewLayoutAttributes>& attributes,
               std::shared_ptr<CollectionViewLayoutAttributes>& applied);
    void recycleCell(IndexPath p, const std::shared_ptr<CollectionViewCell>& cell);
    void recycleSupplementary(const SupplementaryKey& key,
                              const std::shared_ptr<CollectionReusableView>& view);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::shared_ptr<CollectionViewTransitionLayout> transition_;
    TransitionCompletion transitionCompletion_;
    std::shared_ptr<Tween> transitionTween_;
    ReusePool<CollectionViewCell> cells_;
    ReusePool<CollectionReusableView> supplementaries_;

    bool layoutPrepared_ = false;
    gfx::Rect laidOutBounds_ = gfx::Rect::null();
    bool laying_ = false;

    std::map<IndexPath, Shown<CollectionViewCell>> visible_;
    std::map<SupplementaryKey, Shown<CollectionReusableView>> supplementaryShown_;
};

}  // namespace views
