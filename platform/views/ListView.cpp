/*
 * Keeps a list's counts, selection and batched changes in step with its data source, leaving cell
 * placement to subclasses. Scrolling reaches layoutVisibleContent() through the relay. Row changes
 * go through change(), which joins the open batch or hands them straight to applyUpdate(). There
 * the old and new counts are checked, followUpdate() carries the cells over, the selection is
 * remapped and the visible rect is laid out. A tap passes the delegate hooks before it changes the
 * selection.
 */
#include "views/ListView.h"

#include <algorithm>
#include <stdexcept>

#include "base/SharedSelf.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/ScrollDelegateRelay.h"
#include "views/TapGestureRecognizer.h"

namespace views {

namespace {

constexpr double listUpdateDuration = 0.3;

// The list's own tap (selection) never keeps other recognizers from seeing the same touches. A long press
// that was recognized on them has taken the touch, though: lifting the finger then selects nothing.
class SelectionTapDelegate : public GestureRecognizerDelegate {
public:
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
    // Refuses the tap if a competing long press is in Began, Changed or Recognized. One that is
    // still Possible or has Failed does not block it, so a short touch selects.
    bool gestureRecognizerShouldBegin(GestureRecognizer& tap) override {
        for (const auto& weak : tap.competitors()) {
            auto other = weak.lock();
            if (!other || other.get() == &tap || !dynamic_cast<LongPressGestureRecognizer*>(other.get()))
                continue;
            const auto state = other->state();
            if (state == GestureState::Began || state == GestureState::Changed ||
                state == GestureState::Recognized)
                return false;
        }
        return true;
    }
};

}  // namespace

ListView::ListView(const gfx::Rect& frame, std::string noun) : ScrollView(frame), noun_(std::move(noun)) {
    // The relay takes the base class's delegate slot, and the outside delegate is looked up
    // through a callback rather than stored. The callbacks hold a bare this, so they are valid
    // only while the list lives.
    relay_ = std::make_shared<ScrollDelegateRelay>(
        [this] { layoutVisibleContent(); }, [this] { return scrollDelegate(); },
        [this](gfx::Point velocity, gfx::Point& target) { adjustScrollTarget(velocity, target); });
    ScrollView::delegate = relay_;
    tap_ = std::make_shared<TapGestureRecognizer>();
    tap_->setCancelsTouchesInView(false);
    tapDelegate_ = std::make_shared<SelectionTapDelegate>();
    tap_->delegate = tapDelegate_;
}

ListView::~ListView() = default;

void ListView::didMoveToSuperview() {
    ScrollView::didMoveToSuperview();
    // The target needs a weak reference to the list, which does not exist yet in the constructor,
    // so the wiring waits until here. A tap that already has a view was wired before, and moving
    // the list again adds no second target.
    if (tap_->view()) return;
    auto weak = base::weakSelf(this);
    tap_->addTarget([weak](GestureRecognizer& g) {
        auto self = weak.lock();
        if (self && g.state() == GestureState::Recognized) self->handleTap();
    });
    addGestureRecognizer(tap_);
}

// Counts.

void ListView::loadCounts() {
    counts_.clear();
    // Negative answers count as zero, here and for the rows below.
    int sections = std::max(0, sectionCountFromDataSource());
    for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, rowCountFromDataSource(s)));
    countsLoaded_ = true;
}

void ListView::ensureCounts() {
    if (!countsLoaded_) loadCounts();
}

int ListView::numberOfSections() {
    ensureCounts();
    return static_cast<int>(counts_.size());
}

int ListView::rowCount(int section) {
    ensureCounts();
    // An unknown section answers 0 rather than throwing; checkRow() is the one that throws.
    if (section < 0 || section >= static_cast<int>(counts_.size())) return 0;
    return counts_[static_cast<size_t>(section)];
}

void ListView::checkRow(IndexPath p) {
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0 || p.row >= rowCount(p.section)) {
        throw std::out_of_range(noun_ + " " + p.description() + " does not exist");
    }
}

gfx::Point ListView::clampedOffset(gfx::Point o) const {
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

// Changes.

void ListView::reloadData() {
    forgetContent();
    selected_.clear();
    // Nothing is asked here: clearing the flag makes the next ensureCounts() go back to the data
    // source.
    countsLoaded_ = false;
    layoutPending_ = true;
    setNeedsLayout();
}

void ListView::change(const std::function<void(BatchUpdate&)>& record, bool animated) {
    // Inside a batch the change is just recorded, and its own `animated` is ignored because
    // endBatch() decides for the whole batch.
    if (updateDepth_ > 0) {
        if (!update_) update_.emplace(noun_);
        record(*update_);
        return;
    }
    BatchUpdate update(noun_);
    record(update);
    applyUpdate(update, animated, nullptr);
}

void ListView::performBatchUpdates(const std::function<void()>& updates,
                                   std::function<void(bool)> completion) {
    beginBatch();
    if (completion) completions_.push_back(std::move(completion));
    try {
        if (updates) updates();
    } catch (...) {
        // An exception abandons the batch at every nesting level, so that the next change does not
        // join a dead one.
        updateDepth_ = 0;
        update_.reset();
        completions_.clear();
        throw;
    }
    endBatch();
}

void ListView::endBatch() {
    // Only the outermost end applies the batch: from depth 2 the inner call goes to 1 and returns.
    // Depth is already 0 when a nested batch threw and the outer block caught it.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    BatchUpdate update = update_ ? std::move(*update_) : BatchUpdate(noun_);
    update_.reset();
    // The members are emptied before anything is applied, so that a batch opened from a completion
    // starts with its own.
    auto completions = std::move(completions_);
    completions_.clear();
    std::function<void(bool)> done;
    if (!completions.empty()) {
        done = [completions](bool finished) {
            for (auto& c : completions) c(finished);
        };
    }
    applyUpdate(update, true, std::move(done));
}

void ListView::applyUpdate(BatchUpdate& update, bool animated, std::function<void(bool)> completion) {
    if (!countsLoaded_) {
        // Nothing was shown yet: the data source's present state is all there is.
        reloadData();
        layoutVisibleContent();
        if (completion) completion(true);
        return;
    }
    // loadCounts() overwrites the counts, and resolve() needs both states, so the old ones are
    // copied first.
    std::vector<int> before = counts_;
    loadCounts();
    try {
        update.resolve(before, counts_);
    } catch (...) {
        // Start over from what the data source says now, then report the fault.
        reloadData();
        throw;
    }
    followUpdate(update);
    std::set<IndexPath> selected;
    for (IndexPath p : selected_) {
        // Selection follows the rows; deleted and reloaded ones drop out. A fresh set is needed
        // because old and new paths overlap: rows 1 and 2 become 2 and 3 after an insertion at 0.
        auto np = update.newIndexPath(p);
        if (np && !update.isReloaded(p)) selected.insert(*np);
    }
    selected_ = std::move(selected);
    if (animated && View::areAnimationsEnabled()) {
        View::animate(
            listUpdateDuration, [this] { layoutVisibleContent(); }, std::move(completion));
    } else {
        layoutVisibleContent();
        if (completion) completion(true);
    }
}

// Selection.

void ListView::selectRow(std::optional<IndexPath> row, bool animated) {
    if (!row || !allowsMultipleSelection) {
        // Loops over a copy, since deselectRow() erases from selected_.
        std::vector<IndexPath> others(selected_.begin(), selected_.end());
        for (IndexPath old : others) {
            if (!row || old != *row) deselectRow(old, animated);
        }
    }
    if (!row) return;
    checkRow(*row);
    selected_.insert(*row);
    showSelected(*row, true, animated);
}

void ListView::deselectRow(IndexPath row, bool animated) {
    selected_.erase(row);
    showSelected(row, false, animated);
}

void ListView::handleTap() {
    if (!allowsSelection) return;
    auto p = rowAtPoint(tap_->locationInView(this));
    if (!p) return;
    // A delegate hook may drop the last outside reference to the list; this one keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    if (!shouldHighlight(*p)) return;
    flashHighlight(*p);
    // With multiple selection a tap on a selected row turns it off. With single selection the row
    // stays selected and didSelect() is called again.
    if (allowsMultipleSelection && isRowSelected(*p)) {
        deselectRow(*p, false);
        didDeselect(*p);
        return;
    }
    if (!shouldSelect(*p)) return;
    // The others are deselected here because selectRow() would do it without calling
    // didDeselect().
    if (!allowsMultipleSelection) {
        std::vector<IndexPath> others(selected_.begin(), selected_.end());
        for (IndexPath old : others) {
            if (old == *p) continue;
            deselectRow(old, false);
            didDeselect(old);
        }
    }
    selectRow(*p, false);
    didSelect(*p);
}

}  // namespace views
