#include "views/CollectionView.h"

#include <algorithm>
#include <stdexcept>

#include "views/ScrollDelegateRelay.h"
#include "views/TapGestureRecognizer.h"

namespace views {

const std::string CollectionView::elementKindSectionHeader = "UICollectionElementKindSectionHeader";
const std::string CollectionView::elementKindSectionFooter = "UICollectionElementKindSectionFooter";

namespace {

constexpr double updateDuration = 0.3;

class SelectionTapDelegate : public GestureRecognizerDelegate {
public:
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
};

std::string supplementaryKey(const std::string& kind, const std::string& identifier) { return kind + '\n' + identifier; }

}  // namespace

CollectionView::CollectionView(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(std::move(layout)) {
    if (!layout_) throw std::invalid_argument("a collection view needs a layout");
    layout_->collectionView_ = this;
    relay_ = std::make_shared<ScrollDelegateRelay>(
        [this] { layoutVisibleContent(); },
        [this]() -> std::shared_ptr<ScrollViewDelegate> { return delegate.lock(); },
        [this](gfx::Point velocity, gfx::Point& target) {
            ensureLayout();
            target = layout_->targetContentOffsetForProposedContentOffset(target, velocity);
        });
    ScrollView::delegate = relay_;
    tap_ = std::make_shared<TapGestureRecognizer>();
    tap_->setCancelsTouchesInView(false);
    tapDelegate_ = std::make_shared<SelectionTapDelegate>();
    tap_->delegate = tapDelegate_;
}

std::shared_ptr<CollectionView> CollectionView::create(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout) {
    auto c = std::make_shared<CollectionView>(frame, std::move(layout));
    c->didMoveToSuperview();
    return c;
}

CollectionView::~CollectionView() {
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

void CollectionView::didMoveToSuperview() {
    ScrollView::didMoveToSuperview();
    if (tap_->view()) return;
    std::weak_ptr<CollectionView> weak = std::static_pointer_cast<CollectionView>(shared_from_this());
    tap_->addTarget([weak](GestureRecognizer& g) {
        auto self = weak.lock();
        if (self && g.state() == GestureState::Recognized) self->handleTap();
    });
    addGestureRecognizer(tap_);
}

// Layout.

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    setCollectionViewLayout(std::move(layout), false);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated,
                                             std::function<void(bool)> completion) {
    if (!layout) throw std::invalid_argument("a collection view needs a layout");
    auto oldLayout = layout_;
    CollectionViewLayout* from = oldLayout.get();
    CollectionViewLayout* to = layout.get();
    // The views on screen now hear of the transition's start and end.
    std::vector<std::shared_ptr<CollectionReusableView>> shown;
    for (auto& [p, s] : visible_) shown.push_back(s.view);
    for (auto& [k, s] : supplementaryShown_) shown.push_back(s.view);
    for (auto& v : shown) v->willTransitionFromLayout(from, to);
    if (oldLayout->collectionView_ == this) oldLayout->collectionView_ = nullptr;
    layout_ = std::move(layout);
    layout_->collectionView_ = this;
    layoutPrepared_ = false;
    auto finish = [shown, oldLayout, from, to, completion = std::move(completion)](bool finished) {
        for (auto& v : shown) v->didTransitionFromLayout(from, to);
        if (completion) completion(finished);
    };
    auto changes = [this] {
        ensureLayout();
        gfx::Point target = layout_->targetContentOffsetForProposedContentOffset(contentOffset());
        gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
        setContentOffset({std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)});
        layoutVisibleContent();
    };
    if (animated && View::areAnimationsEnabled()) {
        View::animate(updateDuration, changes, std::move(finish));
    } else {
        changes();
        finish(true);
    }
}

void CollectionView::layoutInvalidated(CollectionViewLayout* layout) {
    if (layout != layout_.get()) return;
    layoutPrepared_ = false;
    layoutPending_ = true;
    setNeedsLayout();
}

void CollectionView::loadCounts() {
    counts_.clear();
    if (auto ds = dataSource.lock()) {
        int sections = std::max(0, ds->numberOfSectionsInCollectionView(*this));
        for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, ds->numberOfItemsInSection(*this, s)));
    }
    countsLoaded_ = true;
}

void CollectionView::ensureCounts() {
    if (!countsLoaded_) loadCounts();
}

int CollectionView::numberOfSections() {
    ensureCounts();
    return static_cast<int>(counts_.size());
}

int CollectionView::numberOfItemsInSection(int section) {
    ensureCounts();
    if (section < 0 || section >= static_cast<int>(counts_.size())) return 0;
    return counts_[static_cast<size_t>(section)];
}

void CollectionView::ensureLayout() {
    ensureCounts();
    if (layoutPrepared_) return;
    layoutPrepared_ = true;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::checkItem(IndexPath p) {
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0 || p.row >= numberOfItemsInSection(p.section)) {
        throw std::out_of_range("item " + p.description() + " does not exist in the collection view");
    }
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(IndexPath p) {
    ensureLayout();
    return layout_->layoutAttributesForItemAtIndexPath(p);
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForSupplementaryElementOfKind(
    const std::string& kind, IndexPath p) {
    ensureLayout();
    return layout_->layoutAttributesForSupplementaryViewOfKind(kind, p);
}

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

void CollectionView::registerSupplementaryFactory(const std::string& kind, const std::string& identifier,
                                                  std::function<std::shared_ptr<CollectionReusableView>()> factory) {
    supplementaries_.registerFactory(supplementaryKey(kind, identifier), std::move(factory));
}

namespace {

// Hands out a kept view (after prepareForReuse) or a new one, sized and placed as the layout says.
template <class V>
std::shared_ptr<V> takeFrom(ReusePool<V>& pool, const std::string& key, const std::string& identifier, const char* what,
                            const std::shared_ptr<CollectionViewLayoutAttributes>& attributes) {
    size_t before = pool.created();
    auto view = pool.dequeue(key, what);
    if (pool.created() == before) {
        view->prepareForReuse();
    } else {
        view->setReuseIdentifier(identifier);
    }
    if (attributes) {
        View::performWithoutAnimation([&] {
            view->setTransform({});
            view->setBounds({{0, 0}, attributes->frame.size});
            view->setCenter(attributes->center());
        });
    }
    return view;
}

}  // namespace

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath p) {
    ensureLayout();
    return takeFrom(cells_, identifier, identifier, "cell", layout_->layoutAttributesForItemAtIndexPath(p));
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                        const std::string& identifier,
                                                                                        IndexPath p) {
    ensureLayout();
    return takeFrom(supplementaries_, supplementaryKey(kind, identifier), identifier, "supplementary view",
                    layout_->layoutAttributesForSupplementaryViewOfKind(kind, p));
}

// Placing what is visible.

void CollectionView::apply(CollectionReusableView& view, const std::shared_ptr<CollectionViewLayoutAttributes>& a,
                           std::shared_ptr<CollectionViewLayoutAttributes>& applied) {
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
    if (!cell->reuseIdentifier().empty()) cells_.enqueue(cell->reuseIdentifier(), cell);
}

void CollectionView::recycleSupplementary(const SupplementaryKey& key, const std::shared_ptr<CollectionReusableView>& view) {
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty()) supplementaries_.enqueue(supplementaryKey(key.first, view->reuseIdentifier()), view);
}

void CollectionView::layoutVisibleContent() {
    if (laying_) return;
    laying_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{laying_};

    gfx::Rect rect = bounds();
    if (layoutPrepared_ && !laidOutBounds_.isNull() && !(rect == laidOutBounds_) &&
        layout_->shouldInvalidateLayoutForBoundsChange(rect)) {
        layoutPrepared_ = false;
    }
    ensureLayout();

    std::map<IndexPath, std::shared_ptr<CollectionViewLayoutAttributes>> cells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionViewLayoutAttributes>> supplementary;
    for (auto& a : layout_->layoutAttributesForElementsInRect(rect)) {
        if (!a || !a->frame.intersects(rect)) continue;
        if (a->representedElementCategory == CollectionElementCategory::Cell) {
            IndexPath p = a->indexPath;
            if (p.section >= 0 && p.section < static_cast<int>(counts_.size()) && p.row >= 0 &&
                p.row < counts_[static_cast<size_t>(p.section)]) {
                cells[p] = a;
            }
        } else if (a->representedElementCategory == CollectionElementCategory::SupplementaryView) {
            supplementary[{a->representedElementKind, a->indexPath}] = a;
        }
    }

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
        if (!cell) throw std::logic_error("the collection view's data source made no cell for item " + p.description());
        auto& shown = visible_[p];
        shown.view = cell;
        View::performWithoutAnimation([&] {
            apply(*cell, a, shown.attributes);
            cell->setSelected(selected_.count(p) != 0);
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
        if (!view) continue;
        auto& shown = supplementaryShown_[key];
        shown.view = view;
        View::performWithoutAnimation([&] {
            apply(*view, a, shown.attributes);
            addSubview(view);
            view->layoutIfNeeded();
        });
        if (auto d = delegate.lock()) d->willDisplaySupplementaryView(*this, *view, key.first, key.second);
    }
    laidOutBounds_ = bounds();
    layoutPending_ = false;
}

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

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind, IndexPath p) {
    layoutIfPending();
    auto it = supplementaryShown_.find({kind, p});
    return it == supplementaryShown_.end() ? nullptr : it->second.view;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleSupplementaryViewsOfKind(const std::string& kind) {
    layoutIfPending();
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    for (auto& [key, s] : supplementaryShown_) {
        if (key.first == kind) views.push_back(s.view);
    }
    return views;
}

// Data changes.

void CollectionView::reloadData() {
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [p, s] : cells) recycleCell(p, s.view);
    auto views = std::move(supplementaryShown_);
    supplementaryShown_.clear();
    for (auto& [k, s] : views) recycleSupplementary(k, s.view);
    selected_.clear();
    countsLoaded_ = false;
    layoutPrepared_ = false;
    layoutPending_ = true;
    setNeedsLayout();
}

void CollectionView::change(const std::function<void(BatchUpdate&)>& record) {
    if (updateDepth_ > 0) {
        if (!update_) update_.emplace("item");
        record(*update_);
        return;
    }
    BatchUpdate update("item");
    record(update);
    applyUpdate(update, nullptr);
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    ++updateDepth_;
    if (completion) completions_.push_back(std::move(completion));
    try {
        if (updates) updates();
    } catch (...) {
        updateDepth_ = 0;
        update_.reset();
        completions_.clear();
        throw;
    }
    if (--updateDepth_ > 0) return;
    BatchUpdate update = update_ ? std::move(*update_) : BatchUpdate("item");
    update_.reset();
    auto completions = std::move(completions_);
    completions_.clear();
    std::function<void(bool)> done;
    if (!completions.empty()) {
        done = [completions](bool finished) {
            for (auto& c : completions) c(finished);
        };
    }
    applyUpdate(update, std::move(done));
}

void CollectionView::applyUpdate(BatchUpdate& update, std::function<void(bool)> completion) {
    if (!countsLoaded_) {
        // Nothing was shown yet: the data source's present state is all there is.
        reloadData();
        layoutVisibleContent();
        if (completion) completion(true);
        return;
    }
    std::vector<int> before = counts_;
    loadCounts();
    try {
        update.resolve(before, counts_);
    } catch (...) {
        // Start over from what the data source says now, then report the fault.
        reloadData();
        throw;
    }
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
        auto ns = update.newSection(key.second.section);
        if (ns) {
            kept[{key.first, {*ns, key.second.row}}] = s;
        } else {
            recycleSupplementary(key, s.view);
        }
    }
    supplementaryShown_ = std::move(kept);
    std::set<IndexPath> selected;
    for (IndexPath p : selected_) {
        auto np = update.newIndexPath(p);
        if (np && !update.isReloaded(p)) selected.insert(*np);
    }
    selected_ = std::move(selected);
    layoutPrepared_ = false;
    if (View::areAnimationsEnabled()) {
        View::animate(updateDuration, [this] { layoutVisibleContent(); }, std::move(completion));
    } else {
        layoutVisibleContent();
        if (completion) completion(true);
    }
}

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
    checkItem(p);
    ensureLayout();
    auto a = layout_->layoutAttributesForItemAtIndexPath(p);
    if (!a) return;
    gfx::Rect f = a->frame;
    gfx::EdgeInsets in = contentInset();
    gfx::Size size = bounds().size;
    gfx::Point o = contentOffset();
    namespace P = CollectionViewScrollPosition;
    if (position == P::None) {
        // Just enough to bring the item into view.
        if (f.minY() < o.y + in.top) o.y = f.minY() - in.top;
        else if (f.maxY() > o.y + size.height - in.bottom) o.y = f.maxY() - size.height + in.bottom;
        if (f.minX() < o.x + in.left) o.x = f.minX() - in.left;
        else if (f.maxX() > o.x + size.width - in.right) o.x = f.maxX() - size.width + in.right;
    }
    if (position & P::Top) o.y = f.minY() - in.top;
    if (position & P::CenteredVertically) o.y = f.midY() - (size.height + in.top - in.bottom) / 2;
    if (position & P::Bottom) o.y = f.maxY() - size.height + in.bottom;
    if (position & P::Left) o.x = f.minX() - in.left;
    if (position & P::CenteredHorizontally) o.x = f.midX() - (size.width + in.left - in.right) / 2;
    if (position & P::Right) o.x = f.maxX() - size.width + in.right;
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> p, bool animated, unsigned position) {
    if (!p || !allowsMultipleSelection) {
        for (IndexPath old : indexPathsForSelectedItems()) {
            if (!p || old != *p) deselectItemAtIndexPath(old, animated);
        }
    }
    if (!p) return;
    checkItem(*p);
    selected_.insert(*p);
    if (auto it = visible_.find(*p); it != visible_.end()) it->second.view->setSelected(true);
    if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*p, position, animated);
}

void CollectionView::deselectItemAtIndexPath(IndexPath p, bool) {
    selected_.erase(p);
    if (auto it = visible_.find(p); it != visible_.end()) it->second.view->setSelected(false);
}

void CollectionView::handleTap() {
    if (!allowsSelection) return;
    auto p = indexPathForItemAtPoint(tap_->locationInView(this));
    if (!p) return;
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (d && !d->shouldHighlightItemAtIndexPath(*this, *p)) return;
    if (auto cell = cellForItemAtIndexPath(*p)) {
        cell->setHighlighted(true);
        cell->setHighlighted(false);
    }
    if (allowsMultipleSelection && selected_.count(*p)) {
        deselectItemAtIndexPath(*p, false);
        if (d) d->didDeselectItemAtIndexPath(*this, *p);
        return;
    }
    if (d && !d->shouldSelectItemAtIndexPath(*this, *p)) return;
    if (!allowsMultipleSelection) {
        for (IndexPath old : indexPathsForSelectedItems()) {
            if (old == *p) continue;
            deselectItemAtIndexPath(old, false);
            if (d) d->didDeselectItemAtIndexPath(*this, old);
        }
    }
    selectItemAtIndexPath(*p, false, CollectionViewScrollPosition::None);
    if (d) d->didSelectItemAtIndexPath(*this, *p);
}

}  // namespace views
