// A vertical list of rows in sections, each section with an optional header and footer, on a scroll view.
// The data source says how many sections and rows there are and makes the cell of a row, usually by
// dequeuing a kept one: only the rows inside the visible rect have cells, and cells that scroll out are
// kept for reuse by their identifier. In the plain style, a section's header stays pinned to the top while
// its rows scroll under it (and its footer to the bottom).
//
// Row heights come from the delegate, else `rowHeight`; with `rowHeight` = automaticDimension a row takes
// the height its cell asks for (sizeThatFits at the table's width), estimated until it is first shown.
//
// Changes: reloadData starts over; insert/delete/reload/move of rows and sections, alone or between
// beginUpdates and endUpdates (or in performBatchUpdates), keep the cells of the rows that live on and move
// them into place. An update whose counts disagree with the data source throws std::logic_error.
//
// The table's delegate also gets the scroll-view calls. Set it through TableView::delegate (the scroll
// view's own delegate slot belongs to the table).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/IndexPath.h"
#include "views/ListView.h"
#include "views/ReusePool.h"
#include "views/TableViewCell.h"

namespace views {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, int /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, int /*section*/) {
        return std::nullopt;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights; none: the table's own (rowHeight, sectionHeaderHeight, sectionFooterHeight).
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForRowAtIndexPath(TableView&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) {}
};

class TableView : public ListView {
public:
    static constexpr double automaticDimension = -1;

    explicit TableView(const gfx::Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    static std::shared_ptr<TableView> create(const gfx::Rect& frame = {},
                                             TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    std::weak_ptr<TableViewDataSource> dataSource;
    std::weak_ptr<TableViewDelegate> delegate;

    double rowHeight = 44;
    double estimatedRowHeight = 44;
    // Hairlines between the rows (each cell's own, inset by the cell's separatorInset).
    enum class SeparatorStyle { None, SingleLine };
    SeparatorStyle separatorStyle = SeparatorStyle::SingleLine;
    gfx::Color separatorColor = gfx::Color(0.78, 0.78, 0.8, 1);
    double sectionHeaderHeight = 0;  // 28 is used for a section with a title
    double sectionFooterHeight = 0;
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    // Cell reuse. A factory (or class) is registered per identifier; dequeuing takes a kept cell (after
    // its prepareForReuse) or makes one. Dequeuing an identifier nobody registered throws std::logic_error;
    // the form without an index path answers null instead.
    void registerFactory(const std::string& identifier,
                         std::function<std::shared_ptr<TableViewCell>()> factory);
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerFactory(identifier, [] { return std::make_shared<Cell>(); });
    }
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // How many cells the registered factories have made (the rest were reused).
    size_t cellsCreated() const { return pool_.created(); }

    int numberOfRowsInSection(int section) { return rowCount(section); }

    // Changes (see above). Animations other than None move the kept rows over 0.3 s.
    void beginUpdates() { beginBatch(); }
    void endUpdates() { endBatch(); }
    void insertSections(const std::vector<int>& sections,
                        TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void deleteSections(const std::vector<int>& sections,
                        TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void reloadSections(const std::vector<int>& sections,
                        TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void moveSection(int section, int newSection);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void moveRowAtIndexPath(IndexPath from, IndexPath to);

    // Geometry (content coordinates).
    gfx::Rect rectForSection(int section);
    gfx::Rect rectForHeaderInSection(int section);
    gfx::Rect rectForFooterInSection(int section);
    gfx::Rect rectForRowAtIndexPath(IndexPath indexPath);
    std::optional<IndexPath> indexPathForRowAtPoint(gfx::Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const gfx::Rect& rect);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);

    // What is on screen.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The cell of a visible row, else null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath);
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);

    // Scrolling. Throws std::out_of_range for a row that does not exist.
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    // Selection (the delegate is not told of changes made through these).
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const {
        return {selectedRows().begin(), selectedRows().end()};
    }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated) { deselectRow(indexPath, animated); }

    void layoutSubviews() override;

protected:
    int sectionCountFromDataSource() override;
    int rowCountFromDataSource(int section) override;
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const override { return delegate.lock(); }
    void layoutVisibleContent() override;
    void forgetContent() override;
    void followUpdate(const BatchUpdate& update) override;
    std::optional<IndexPath> rowAtPoint(gfx::Point point) override { return indexPathForRowAtPoint(point); }
    void showSelected(IndexPath row, bool selected, bool animated) override;
    void flashHighlight(IndexPath row) override;
    bool shouldHighlight(IndexPath row) override;
    void didSelect(IndexPath row) override;
    void didDeselect(IndexPath row) override;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // one more than rows: the last is where the footer starts
        double bottom() const { return rowTops.back() + footerHeight; }
    };
    void ensureGeometry();
    double rowHeightFor(IndexPath p);
    void layoutIfPending();
    gfx::Rect pinnedHeaderRect(int section) const;
    gfx::Rect pinnedFooterRect(int section) const;
    std::shared_ptr<View> makeSupplementary(int section, bool header);
    void recycle(IndexPath p, const std::shared_ptr<TableViewCell>& cell);

    TableViewStyle style_;
    ReusePool<TableViewCell> pool_;
    std::shared_ptr<View> tableHeaderView_, tableFooterView_;

    bool geometryValid_ = false;
    std::vector<Section> sections_;
    std::map<IndexPath, double> measuredHeights_;
    bool remeasureVisible_ = false;  // after a batch of updates: the rows on screen are measured again

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    gfx::Rect laidOutBounds_ = gfx::Rect::null();
    bool laying_ = false;
};

}  // namespace views
