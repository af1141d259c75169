/*
 * Shows the items and supplementary views that a layout object places within the current bounds,
 * getting views from the data source and returning them to reuse pools once they leave. Changes to
 * data, layout or scroll position lead to layoutVisibleContent(), which prepares the layout again
 * if needed, asks it for attributes and brings the two maps of shown views into line. Queries
 * about visible views first run that pass if it is due. An interactive transition installs a
 * layout of its own until a tween settles which of the two real ones stays.
 */
#include "views/CollectionView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/SharedSelf.h"
#include "views/Tween.h"

namespace views {

const std::string CollectionView::elementKindSectionHeader = "UICollectionElementKindSectionHeader";
const std::string CollectionView::elementKindSectionFooter = "UICollectionElementKindSectionFooter";

namespace {

constexpr double updateDuration = 0.3;

// The newline keeps the two parts apart in the single string the pool is keyed by, so "ab" with
// "c" and "a" with "bc" give different keys.
std::string supplementaryKey(const std::string& kind, const std::string& identifier) {
    return kind + '\n' + identifier;
}

}  // namespace

CollectionView::CollectionView(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ListView(frame, "item"), layout_(std::move(layout)) {
    if (!layout_) throw std::invalid_argument("a collection view needs a layout");
    layout_->collectionView_ = this;
}

std::shared_ptr<CollectionView> CollectionView::create(const gfx::Rect& frame,
                                                       std::shared_ptr<CollectionViewLayout> layout) {
    auto c = std::make_shared<CollectionView>(frame, std::move(layout));
    c->didMoveToSuperview();
    return c;
}

// Layouts are shared and may outlive the view, so their raw back pointer is cleared here, at both
// ends of a transition still under way too.
CollectionView::~CollectionView() {
    if (transition_) {
        detachLayout(transition_->currentLayout());
        detachLayout(transition_->nextLayout());
    }
    detachLayout(layout_);
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::shownViews() const {
    std::vector<std::shared_ptr<CollectionReusableView>> shown;
    for (auto& [p, s] : visible_) shown.push_back(s.view);
    for (auto& [k, s] : supplementaryShown_) shown.push_back(s.view);
    return shown;
}

// Clears the back pointer only if it still names this view; a layout since installed in another
// collection view keeps its new owner.
void CollectionView::detachLayout(const std::shared_ptr<CollectionViewLayout>& layout) {
    if (layout && layout->collectionView_ == this) layout->collectionView_ = nullptr;
}

void CollectionView::adjustScrollTarget(gfx::Point velocity, gfx::Point& target) {
    ensureLayout();
    target = layout_->targetContentOffsetForProposedContentOffset(target, velocity);
}

// Layout.

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    setCollectionViewLayout(std::move(layout), false);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                                             std::function<void(bool)> completion) {
    if (!layout) throw std::invalid_argument("a collection view needs a layout");
    abandonTransition();
    installLayout(std::move(layout), animated, std::move(completion));
}

// Swaps the layout and places the views again, animated or not. The old layout is detached before
// the new one is attached; in the reverse order, reinstalling the same layout would leave it
// without its view.
void CollectionView::installLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                                   std::function<void(bool)> completion) {
    auto oldLayout = layout_;
    CollectionViewLayout* from = oldLayout.get();
    CollectionViewLayout* to = layout.get();
    // The views on screen now hear of the transition's start and end.
    auto shown = shownViews();
    for (auto& v : shown) v->willTransitionFromLayout(from, to);
    detachLayout(oldLayout);
    layout_ = std::move(layout);
    layout_->collectionView_ = this;
    layoutPrepared_ = false;
    // Holds the shown views and the old layout by shared_ptr, so they and `from` are still valid
    // when an animation ends and this runs.
    auto finish = [shown, oldLayout, from, to, completion = std::move(completion)](bool finished) {
        for (auto& v : shown) v->didTransitionFromLayout(from, to);
        if (completion) completion(finished);
    };
    // ensureLayout() comes first so that the new layout is prepared, and its content size set,
    // before it is asked for an offset and that offset is clamped.
    auto changes = [this] {
        ensureLayout();
        setContentOffset(
            clampedOffset(layout_->targetContentOffsetForProposedContentOffset(contentOffset())));
        layoutVisibleContent();
    };
    if (animated && View::areAnimationsEnabled()) {
        View::animate(updateDuration, changes, std::move(finish));
    } else {
        changes();
        finish(true);
    }
}

// Puts a transition layout between the current layout and the given one and returns it, so the
// caller can drive its progress. Both checks throw before any state changes. A later
// setCollectionViewLayout() abandons the transition.
std::shared_ptr<CollectionViewTransitionLayout>
CollectionView::startInteractiveTransitionToCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout,
                                                                 TransitionCompletion completion) {
    if (!layout) throw std::invalid_argument("a collection view needs a layout");
    if (transition_) throw std::logic_error("a layout transition is already under way");
    auto transition = std::make_shared<CollectionViewTransitionLayout>(layout_, layout);
    auto from = layout_.get();
    auto shown = shownViews();
    for (auto& v : shown) v->willTransitionFromLayout(from, transition.get());
    // Both layouts keep answering for this view while the transition stands between them.
    layout->collectionView_ = this;
    transition->collectionView_ = this;
    layout_ = transition;
    transition_ = transition;
    transitionCompletion_ = std::move(completion);
    layoutPrepared_ = false;
    layoutVisibleContent();
    return transition;
}

void CollectionView::finishInteractiveTransition() {
    endTransition(true);
}
void CollectionView::cancelInteractiveTransition() {
    endTransition(false);
}

// Glides from the present progress to 1 or 0, with the duration scaled by the distance left: at
// progress 0.75, finishing takes a quarter of interactiveTransitionDuration and cancelling three
// quarters. A second finish or cancel during the glide is ignored.
void CollectionView::endTransition(bool complete) {
    auto transition = transition_;
    if (!transition || transitionTween_) return;
    double from = transition->transitionProgress();
    double to = complete ? 1 : 0;
    auto weak = base::weakSelf(this);
    // Gives the view only if it still exists and is in this same transition, so a late tween
    // callback cannot act on one that was abandoned or replaced.
    auto self = [weak, transition]() -> std::shared_ptr<CollectionView> {
        auto view = weak.lock();
        return view && view->transition_ == transition ? view : nullptr;
    };
    transitionTween_ = Tween::start(
        interactiveTransitionDuration * std::min(1.0, std::abs(to - from)), Tween::smoothStep,
        [self, transition, from, to](double p) {
            auto view = self();
            if (!view) return;
            transition->setTransitionProgress(from + (to - from) * p);
            view->layoutVisibleContent();
        },
        [self, complete] {
            if (auto view = self()) view->completeTransition(complete);
        });
    // A zero-length glide has already completed; a started one is kept until it does.
    if (!transition_) transitionTween_.reset();
}

// Settles the transition on one layout. The members are emptied before the completion is called,
// so the completion may start another transition without hitting the "already under way" check.
void CollectionView::completeTransition(bool complete) {
    auto transition = std::move(transition_);
    transition_.reset();
    transitionTween_.reset();
    auto completion = std::move(transitionCompletion_);
    transitionCompletion_ = nullptr;
    auto& kept = complete ? transition->nextLayout() : transition->currentLayout();
    auto& dropped = complete ? transition->currentLayout() : transition->nextLayout();
    if (dropped != kept) detachLayout(dropped);
    installLayout(kept, false, nullptr);
    if (completion) completion(complete, true);
}

// Drops a running transition without settling it. layout_ keeps the transition layout until
// installLayout() replaces it; if the layout to install is one of the two detached here,
// installLayout() attaches it again.
void CollectionView::abandonTransition() {
    if (!transition_) return;
    auto transition = std::move(transition_);
    transition_.reset();
    transitionTween_.reset();
    auto completion = std::move(transitionCompletion_);
    transitionCompletion_ = nullptr;
    detachLayout(transition->currentLayout());
    detachLayout(transition->nextLayout());
    if (completion) completion(NotCompleted, NotFinished);
}

void CollectionView::layoutInvalidated(CollectionViewLayout* layout) {
    // During a transition the two layouts it stands between count as installed.
    bool installed =
        layout == layout_.get() || (transition_ && (layout == transition_->currentLayout().get() ||
                                                    layout == transition_->nextLayout().get()));
    if (!installed) return;
    layoutPrepared_ = false;
    // Kept apart from layoutPrepared_, which a query can set again through ensureLayout() without
    // placing any view. This flag stays up until layoutVisibleContent() completes, so
    // layoutIfPending() still knows the views are out of date.
    layoutPending_ = true;
    setNeedsLayout();
}

int CollectionView::sectionCountFromDataSource() {
    auto ds = dataSource.lock();
    return ds ? ds->numberOfSectionsInCollectionView(*this) : 0;
}

int CollectionView::rowCountFromDataSource(int section) {
    auto ds = dataSource.lock();
    return ds ? ds->numberOfItemsInSection(*this, section) : 0;
}

void CollectionView::ensureLayout() {
    ensureCounts();
    if (layoutPrepared_) return;
    // Set before prepareLayout() so that a layout asking this view for attributes while it
    // prepares does not start preparing again. An invalidation raised during the call clears the
    // flag and so leads to another preparation later.
    layoutPrepared_ = true;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    IndexPath p) {
    ensureLayout();
    return layout_->layoutAttributesForItemAtIndexPath(p);
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForSupplementaryElementOfKind(
    const std::string& kind, IndexPath p) {
    ensureLayout();
    return layout_->layoutAttributesForSupplementaryViewOfKind(kind, p);
}

// Works on layout attributes, not views. The layout is asked about a 1 by 1 rectangle centred on
// the point, {9.5, 19.5, 1, 1} for {10, 20}, and each frame is then tested exactly. Among
// overlapping items the highest zIndex wins, and on a tie the one listed last.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point point) {
    ensureLayout();
    std::shared_ptr<CollectionViewLayoutAttributes> best;
    for (auto& a : layout_->layoutAttributesForElementsInRect({point.x - 0.5, point.y - 0.5, 1, 1})) {
        if (!a || a->representedElementCategory != CollectionElementCategory::Cell || a->hidden) continue;
        if (!a->frame.contains(point)) continue;
        if (!best || a->zIndex >= best->zIndex) best = a;
    }
    if (!best) return std::nullopt;
    return best->indexPath;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
    layoutIfPending();
    for (auto& [p, s] : visible_) {
        if (s.view.get() == cell) return p;
    }
    return std::nullopt;
}

// Reuse.

void CollectionView::registerCellFactory(const std::string& identifier,
                                         std::function<std::shared_ptr<CollectionViewCell>()> factory) {
    cells_.registerFactory(identifier, std::move(factory));
}

void CollectionView::registerSupplementaryFactory(
    const std::string& kind, const std::string& identifier,
    std::function<std::shared_ptr<CollectionReusableView>()> factory) {
    supplementaries_.registerFactory(supplementaryKey(kind, identifier), std::move(factory));
}

namespace {

// Hands out a kept view (after prepareForReuse) or a new one, sized and placed as the layout says.
template <class V>
std::shared_ptr<V> takeFrom(ReusePool<V>& pool, const std::string& key, const std::string& identifier,
                            const char* what,
                            const std::shared_ptr<CollectionViewLayoutAttributes>& attributes) {
    // A change in created() across the dequeue means the view is new. Only then is it given its
    // identifier, which recycling later uses to choose the pool it goes back to.
    size_t before = pool.created();
    auto view = pool.dequeue(key, what);
    if (pool.created() == before) {
        view->prepareForReuse();
    } else {
        view->setReuseIdentifier(identifier);
    }
    if (attributes) {
        // Placed without animation, so a kept view does not slide over from its old position when
        // the dequeue happens inside an animated change.
        View::performWithoutAnimation([&] {
            view->setTransform({});
            view->setBounds({{0, 0}, attributes->frame.size});
            view->setCenter(attributes->center());
        });
    }
    return view;
}

}  // namespace

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        IndexPath p) {
    ensureLayout();
    return takeFrom(cells_, identifier, identifier, "cell", layout_->layoutAttributesForItemAtIndexPath(p));
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& identifier, IndexPath p) {
    ensureLayout();
    return takeFrom(supplementaries_, supplementaryKey(kind, identifier), identifier, "supplementary view",
                    layout_->layoutAttributesForSupplementaryViewOfKind(kind, p));
}

// Placing what is visible.

void CollectionView::apply(CollectionReusableView& view,
                           const std::shared_ptr<CollectionViewLayoutAttributes>& a,
                           std::shared_ptr<CollectionViewLayoutAttributes>& applied) {
    // A view whose attributes equal those last applied is left alone, which keeps repeated passes
    // cheap. For a newly shown view `applied` is null, so everything is set.
    if (applied && applied->isEqual(*a)) return;
    view.setTransform({});
    view.setBounds({{0, 0}, a->frame.size});
    view.setCenter(a->center());
    view.setTransform(a->transform);
    view.setAlpha(a->alpha);
    view.setHidden(a->hidden);
    view.layer()->setZPosition(a->zIndex);
    applied = a;
    view.applyLayoutAttributes(*a);
}

void CollectionView::recycleCell(IndexPath p, const std::shared_ptr<CollectionViewCell>& cell) {
    if (auto d = delegate.lock()) d->didEndDisplayingCell(*this, *cell, p);
    cell->removeFromSuperview();
    // A cell without an identifier, such as one the data source built itself without dequeuing,
    // belongs to no pool and is let go.
    if (!cell->reuseIdentifier().empty()) cells_.enqueue(cell->reuseIdentifier(), cell);
}

void CollectionView::recycleSupplementary(const SupplementaryKey& key,
                                          const std::shared_ptr<CollectionReusableView>& view) {
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty())
        supplementaries_.enqueue(supplementaryKey(key.first, view->reuseIdentifier()), view);
}

void CollectionView::layoutVisibleContent() {
    // A data source or delegate that asks for visible cells during the pass leads back here; the
    // nested call returns at once, so it does not change the maps under the loops below.
    if (laying_) return;
    laying_ = true;
    // Lowers the flag on every way out, including the exception for a missing cell; otherwise
    // later passes would all return at once.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{laying_};

    gfx::Rect rect = bounds();
    // A bounds change, scrolling included, invalidates the layout only if the layout asks for it,
    // and only once an earlier pass has recorded bounds to compare with.
    if (layoutPrepared_ && !laidOutBounds_.isNull() && !(rect == laidOutBounds_) &&
        layout_->shouldInvalidateLayoutForBoundsChange(rect)) {
        layoutPrepared_ = false;
    }
    ensureLayout();

    std::map<IndexPath, std::shared_ptr<CollectionViewLayoutAttributes>> cells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionViewLayoutAttributes>> supplementary;
    for (auto& a : layout_->layoutAttributesForElementsInRect(rect)) {
        // The layout may return more than was asked for, so attributes outside the rectangle are
        // dropped, as are cells beyond the known counts: a section of 3 items accepts rows 0 to 2.
        if (!a || !a->frame.intersects(rect)) continue;
        if (a->representedElementCategory == CollectionElementCategory::Cell) {
            IndexPath p = a->indexPath;
            if (p.section >= 0 && p.section < static_cast<int>(counts().size()) && p.row >= 0 &&
                p.row < counts()[static_cast<size_t>(p.section)]) {
                cells[p] = a;
            }
        } else if (a->representedElementCategory == CollectionElementCategory::SupplementaryView) {
            supplementary[{a->representedElementKind, a->indexPath}] = a;
        }
    }

    // Recycling comes before new cells are requested, so a cell scrolled off one edge can be
    // dequeued for the other in the same pass. Its entry is erased first, so the delegate no
    // longer finds it under its path.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (cells.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second.view;
        IndexPath p = it->first;
        it = visible_.erase(it);
        recycleCell(p, cell);
    }
    for (auto it = supplementaryShown_.begin(); it != supplementaryShown_.end();) {
        if (supplementary.count(it->first)) {
            ++it;
            continue;
        }
        auto view = it->second.view;
        auto key = it->first;
        it = supplementaryShown_.erase(it);
        recycleSupplementary(key, view);
    }

    auto ds = dataSource.lock();
    for (auto& [p, a] : cells) {
        auto found = visible_.find(p);
        if (found != visible_.end()) {
            apply(*found->second.view, a, found->second.attributes);
            continue;
        }
        if (!ds) break;
        auto cell = ds->cellForItemAtIndexPath(*this, p);
        if (!cell)
            throw std::logic_error("the collection view's data source made no cell for item " +
                                   p.description());
        // Later insertions into a std::map leave references valid, so `shown` can be held.
        // Animation is off below so that a new cell appears in position.
        auto& shown = visible_[p];
        shown.view = cell;
        // Structured bindings go in through references of their own: clang 14 cannot capture them.
        View::performWithoutAnimation([&, &attributes = a, &path = p] {
            apply(*cell, attributes, shown.attributes);
            cell->setSelected(isRowSelected(path));
            cell->setHighlighted(false);
            insertSubview(cell, 0);
            cell->layoutIfNeeded();
        });
        if (auto d = delegate.lock()) d->willDisplayCell(*this, *cell, p);
    }
    for (auto& [key, a] : supplementary) {
        auto found = supplementaryShown_.find(key);
        if (found != supplementaryShown_.end()) {
            apply(*found->second.view, a, found->second.attributes);
            continue;
        }
        if (!ds) break;
        auto view = ds->viewForSupplementaryElementOfKind(*this, key.first, key.second);
        // Unlike a cell, a supplementary view is optional. No entry is made for a null one, so the
        // data source is asked again in the next pass.
        if (!view) continue;
        auto& shown = supplementaryShown_[key];
        shown.view = view;
        View::performWithoutAnimation([&, &attributes = a] {
            apply(*view, attributes, shown.attributes);
            addSubview(view);
            view->layoutIfNeeded();
        });
        if (auto d = delegate.lock()) d->willDisplaySupplementaryView(*this, *view, key.first, key.second);
    }
    laidOutBounds_ = bounds();
    layoutPending_ = false;
}

// Runs the pass now if the layout is stale or the bounds have moved since the last one, so that
// answers about visible views do not lag behind a scroll.
void CollectionView::layoutIfPending() {
    ensureCounts();
    if (layoutPending_ || !layoutPrepared_ || !(bounds() == laidOutBounds_)) layoutVisibleContent();
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutVisibleContent();
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    layoutIfPending();
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (auto& [p, s] : visible_) cells.push_back(s.view);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfPending();
    std::vector<IndexPath> paths;
    for (auto& [p, s] : visible_) paths.push_back(p);
    return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath p) {
    layoutIfPending();
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second.view;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(
    const std::string& kind, IndexPath p) {
    layoutIfPending();
    auto it = supplementaryShown_.find({kind, p});
    return it == supplementaryShown_.end() ? nullptr : it->second.view;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleSupplementaryViewsOfKind(
    const std::string& kind) {
    layoutIfPending();
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    for (auto& [key, s] : supplementaryShown_) {
        if (key.first == kind) views.push_back(s.view);
    }
    return views;
}

// Data changes.

void CollectionView::forgetContent() {
    // The map is emptied before the views are recycled, so a delegate told that a cell went away
    // does not find the old entry. clear() is there because a moved-from map has no guaranteed
    // content.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [p, s] : cells) recycleCell(p, s.view);
    auto views = std::move(supplementaryShown_);
    supplementaryShown_.clear();
    for (auto& [k, s] : views) recycleSupplementary(k, s.view);
    layoutPrepared_ = false;
}

// Files the shown views under their index paths after the update: with an item inserted at row 0,
// the cell at row 2 moves to row 3. Cells of deleted and reloaded items are recycled, and the
// delegate is told their path from before the update.
void CollectionView::followUpdate(const BatchUpdate& update) {
    std::map<IndexPath, Shown<CollectionViewCell>> moved;
    for (auto& [p, s] : visible_) {
        auto np = update.newIndexPath(p);
        if (np && !update.isReloaded(p)) {
            moved[*np] = s;
        } else {
            recycleCell(p, s.view);
        }
    }
    visible_ = std::move(moved);
    std::map<SupplementaryKey, Shown<CollectionReusableView>> kept;
    for (auto& [key, s] : supplementaryShown_) {
        // Supplementary views follow their section only; the row part of their path is kept.
        auto ns = update.newSection(key.second.section);
        if (ns) {
            kept[{key.first, {*ns, key.second.row}}] = s;
        } else {
            recycleSupplementary(key, s.view);
        }
    }
    supplementaryShown_ = std::move(kept);
    layoutPrepared_ = false;
}

// This edit and those after it touch no view themselves but record into the BatchUpdate. Their
// lambdas capture by reference, so change() has to run them before it returns.
void CollectionView::insertSections(const std::vector<int>& s) {
    change([&](BatchUpdate& u) { u.insertSections(s); });
}
void CollectionView::deleteSections(const std::vector<int>& s) {
    change([&](BatchUpdate& u) { u.deleteSections(s); });
}
void CollectionView::reloadSections(const std::vector<int>& s) {
    change([&](BatchUpdate& u) { u.reloadSections(s); });
}
void CollectionView::moveSection(int section, int newSection) {
    change([&](BatchUpdate& u) { u.moveSection(section, newSection); });
}
void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    change([&](BatchUpdate& u) { u.insertItems(paths); });
}
void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    change([&](BatchUpdate& u) { u.deleteItems(paths); });
}
void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    change([&](BatchUpdate& u) { u.reloadItems(paths); });
}
void CollectionView::moveItemAtIndexPath(IndexPath from, IndexPath to) {
    change([&](BatchUpdate& u) { u.moveItem(from, to); });
}

// Scrolling and selection.

void CollectionView::scrollToItemAtIndexPath(IndexPath p, unsigned position, bool animated) {
    checkRow(p);
    ensureLayout();
    auto a = layout_->layoutAttributesForItemAtIndexPath(p);
    if (!a) return;
    gfx::Rect f = a->frame;
    gfx::EdgeInsets in = adjustedContentInset();
    gfx::Size size = bounds().size;
    gfx::Point o = contentOffset();
    namespace P = CollectionViewScrollPosition;
    // With offset 0, height 400 and no insets, an item from 380 to 460 gives offset 60; one
    // already fully in view leaves the offset as it is.
    if (position == P::None) {
        // Just enough to bring the item into view.
        if (f.minY() < o.y + in.top)
            o.y = f.minY() - in.top;
        else if (f.maxY() > o.y + size.height - in.bottom)
            o.y = f.maxY() - size.height + in.bottom;
        if (f.minX() < o.x + in.left)
            o.x = f.minX() - in.left;
        else if (f.maxX() > o.x + size.width - in.right)
            o.x = f.maxX() - size.width + in.right;
    }
    // The flags of one axis are tested in turn, so if several are set the last wins: Bottom over
    // CenteredVertically over Top. An axis without a flag keeps its offset.
    if (position & P::Top) o.y = f.minY() - in.top;
    // Centres the item in the area between the insets: height 400, top inset 20, bottom inset 0
    // and midY 500 give 500 - 420 / 2 = 290, which leaves 310 to 690 open.
    if (position & P::CenteredVertically) o.y = f.midY() - (size.height + in.top - in.bottom) / 2;
    if (position & P::Bottom) o.y = f.maxY() - size.height + in.bottom;
    if (position & P::Left) o.x = f.minX() - in.left;
    if (position & P::CenteredHorizontally) o.x = f.midX() - (size.width + in.left - in.right) / 2;
    if (position & P::Right) o.x = f.maxX() - size.width + in.right;
    setContentOffset(clampedOffset(o), animated);
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> p, bool animated, unsigned position) {
    selectRow(p, animated);
    // Here None means no scrolling, whereas scrollToItemAtIndexPath() takes it as the least
    // scrolling that shows the item.
    if (p && position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*p, position, animated);
}

// An off-screen item needs nothing here, since layoutVisibleContent() sets the selection when its
// cell comes on screen.
void CollectionView::showSelected(IndexPath p, bool selected, bool) {
    if (auto it = visible_.find(p); it != visible_.end()) it->second.view->setSelected(selected);
}

void CollectionView::flashHighlight(IndexPath p) {
    if (auto cell = cellForItemAtIndexPath(p)) {
        cell->setHighlighted(true);
        cell->setHighlighted(false);
    }
}

// Without a delegate every item may be highlighted, and shouldSelect() follows the same rule.
bool CollectionView::shouldHighlight(IndexPath p) {
    auto d = delegate.lock();
    return !d || d->shouldHighlightItemAtIndexPath(*this, p);
}

bool CollectionView::shouldSelect(IndexPath p) {
    auto d = delegate.lock();
    return !d || d->shouldSelectItemAtIndexPath(*this, p);
}

void CollectionView::didSelect(IndexPath p) {
    if (auto d = delegate.lock()) d->didSelectItemAtIndexPath(*this, p);
}

void CollectionView::didDeselect(IndexPath p) {
    if (auto d = delegate.lock()) d->didDeselectItemAtIndexPath(*this, p);
}

}  // namespace views
