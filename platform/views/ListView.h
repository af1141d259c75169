// What table and collection views share: the section and row counts read from the data source, batch
// updates checked against those counts, the selection and the tap that changes it, and laying the cells
// out again whenever the content offset moves. Rows are items in a collection view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "views/BatchUpdate.h"
#include "views/IndexPath.h"
#include "views/ScrollView.h"

namespace views {

class GestureRecognizerDelegate;
class ScrollDelegateRelay;
class TapGestureRecognizer;

class ListView : public ScrollView {
public:
    ~ListView() override;

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    // Forgets everything shown and asks the data source again.
    void reloadData();
    int numberOfSections();

    // Changes made inside `updates` are applied together, animated; `completion` runs when they are done.
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = nullptr);

    void didMoveToSuperview() override;

protected:
    // `noun` names a row in messages ("row" or "item").
    ListView(const gfx::Rect& frame, std::string noun);

    // The data source's answers.
    virtual int sectionCountFromDataSource() = 0;
    virtual int rowCountFromDataSource(int section) = 0;
    // The delegate that hears the scroll-view calls.
    virtual std::shared_ptr<ScrollViewDelegate> scrollDelegate() const = 0;
    // Where a drag's glide should end (after the view's own choice, before the delegate's).
    virtual void adjustScrollTarget(gfx::Point /*velocity*/, gfx::Point& /*target*/) {}
    // Makes and places the cells of the visible rect.
    virtual void layoutVisibleContent() = 0;
    // Drops every cell and supplementary view on screen and all that was worked out from the data
    // (reloadData).
    virtual void forgetContent() = 0;
    // Moves the cells on screen to their rows after `update`, dropping those of rows deleted or reloaded, and
    // marks the layout for recomputing.
    virtual void followUpdate(const BatchUpdate& update) = 0;
    virtual std::optional<IndexPath> rowAtPoint(gfx::Point point) = 0;
    // Shows a row's selection or touch highlight on its cell, when it has one on screen.
    virtual void showSelected(IndexPath row, bool selected, bool animated) = 0;
    virtual void flashHighlight(IndexPath row) = 0;
    // The delegate's say on a tap.
    virtual bool shouldHighlight(IndexPath) { return true; }
    virtual bool shouldSelect(IndexPath) { return true; }
    virtual void didSelect(IndexPath) {}
    virtual void didDeselect(IndexPath) {}

    int rowCount(int section);
    // Throws std::out_of_range for a row that does not exist.
    void checkRow(IndexPath row);
    bool countsLoaded() const { return countsLoaded_; }
    const std::vector<int>& counts() const { return counts_; }
    void ensureCounts();
    // Records one change: into the open batch, else applied at once.
    void change(const std::function<void(BatchUpdate&)>& record, bool animated = true);
    void beginBatch() { ++updateDepth_; }
    void endBatch();

    const std::set<IndexPath>& selectedRows() const { return selected_; }
    bool isRowSelected(IndexPath row) const { return selected_.count(row) != 0; }
    void selectRow(std::optional<IndexPath> row, bool animated);
    void deselectRow(IndexPath row, bool animated);

    // Content offsets within the scrollable range.
    gfx::Point clampedOffset(gfx::Point offset) const;

    bool layoutPending_ = true;

private:
    void loadCounts();
    void applyUpdate(BatchUpdate& update, bool animated, std::function<void(bool)> completion);
    void handleTap();

    std::string noun_;
    std::shared_ptr<ScrollDelegateRelay> relay_;
    std::shared_ptr<TapGestureRecognizer> tap_;
    std::shared_ptr<GestureRecognizerDelegate> tapDelegate_;
    bool countsLoaded_ = false;
    std::vector<int> counts_;
    std::set<IndexPath> selected_;
    int updateDepth_ = 0;
    std::optional<BatchUpdate> update_;
    std::vector<std::function<void(bool)>> completions_;
};

}  // namespace views
