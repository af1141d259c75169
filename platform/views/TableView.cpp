/*
 * Stacks rows, section headers and footers into one column of cached y positions and keeps views
 * only for what crosses the visible rect. ensureGeometry fills sections_ from the counts and
 * heights; layoutVisibleContent then compares the rows in bounds with visible_, sends cells that
 * left back to pool_ and asks the data source for the missing ones. Heights measured along the way
 * feed back into the geometry, so layout may take several passes. Whatever changes a height or
 * position must clear geometryValid_, and the queries about visible cells run any pending layout
 * first so that their answers match the current state.
 */
#include "views/TableView.h"

#include <algorithm>
#include <stdexcept>

#include "views/Label.h"

namespace views {

namespace {

// This is also the height titleView is built at; layout then sets the view's frame to the
// section's real header or footer height, and the label stretches along through its autoresizing
// mask.
constexpr double titledSectionHeight = 28;

std::shared_ptr<View> titleView(const std::string& title, double width, double height) {
    auto view = std::make_shared<View>(gfx::Rect{0, 0, width, height});
    view->setBackgroundColor(gfx::Color(0.97, 0.97, 0.97, 1));
    // The label is inset by 15 on both sides, so a width of 320 leaves 290. The clamp keeps its
    // width from going negative in a table narrower than 30.
    auto label = std::make_shared<Label>(gfx::Rect{15, 0, std::max(0.0, width - 30), height});
    label->setFont(gfx::Font::boldSystemFont(15));
    label->setText(title);
    label->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view->addSubview(label);
    return view;
}

}  // namespace

TableView::TableView(const gfx::Rect& frame, TableViewStyle style) : ListView(frame, "row"), style_(style) {
    setBackgroundColor(style == TableViewStyle::Plain ? gfx::Color::white()
                                                      : gfx::Color(0.94, 0.94, 0.96, 1));
    alwaysBounceVertical = true;
}

std::shared_ptr<TableView> TableView::create(const gfx::Rect& frame, TableViewStyle style) {
    auto t = std::make_shared<TableView>(frame, style);
    t->didMoveToSuperview();
    return t;
}

TableView::~TableView() = default;

// Null just takes the old header away. Only the view's height matters to the table: ensureGeometry
// overwrites its origin and width. The height is read when the geometry is rebuilt, so resizing
// the view later has no effect on the rows until something clears geometryValid_, for instance
// setting it again.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    geometryValid_ = false;
    layoutPending_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    geometryValid_ = false;
    layoutPending_ = true;
    setNeedsLayout();
}

// Reuse.

void TableView::registerFactory(const std::string& identifier,
                                std::function<std::shared_ptr<TableViewCell>()> factory) {
    pool_.registerFactory(identifier, std::move(factory));
}

// A reused cell is told from a new one by whether the pool's creation count went up. Only a new
// cell needs the identifier, since recycle later files it under that name; only a reused one needs
// prepareForReuse. The index path plays no part. The width is set before the caller fills the
// cell, while the height stays as it was.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    size_t before = pool_.created();
    auto cell = pool_.dequeue(identifier, "cell");
    if (pool_.created() == before) {
        cell->prepareForReuse();
    } else {
        cell->setReuseIdentifier(identifier);
    }
    gfx::Rect f = cell->frame();
    cell->setFrame({f.x(), f.y(), bounds().width(), f.height()});
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    // Kept cells count as well as a factory: null comes back only when there is neither a way to
    // make a cell nor one waiting under this identifier.
    if (!pool_.isRegistered(identifier) && pool_.queued(identifier) == 0) return nullptr;
    return dequeueReusableCell(identifier, IndexPath());
}

// Counts and geometry.

int TableView::sectionCountFromDataSource() {
    // The data source is held weakly, so once its owner lets go of it the table counts as having
    // no sections.
    auto ds = dataSource.lock();
    return ds ? ds->numberOfSectionsInTableView(*this) : 0;
}

int TableView::rowCountFromDataSource(int section) {
    auto ds = dataSource.lock();
    return ds ? ds->numberOfRowsInSection(*this, section) : 0;
}

// A height of zero or more, from the delegate or else rowHeight, is final. A negative one means
// the row sizes itself: its measured height is used if there is one, then the delegate's estimate,
// then estimatedRowHeight, and 44 if that estimate is not positive. With rowHeight -1 and the
// default estimate a row counts as 44 until its cell is measured at, say, 60, and as 60 from the
// next rebuild on.
double TableView::rowHeightFor(IndexPath p) {
    auto d = delegate.lock();
    std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, p) : std::nullopt;
    double height = h.value_or(rowHeight);
    if (height >= 0) return height;
    auto measured = measuredHeights_.find(p);
    if (measured != measuredHeights_.end()) return measured->second;
    std::optional<double> estimate = d ? d->estimatedHeightForRowAtIndexPath(*this, p) : std::nullopt;
    double e = estimate.value_or(estimatedRowHeight);
    return e > 0 ? e : 44;
}

// Lays the parts end to end with a running y. A section at 0 with a header of 28, three rows of 44
// and a footer of 20 gets rowTops 28, 72, 116, 160 and ends at 180, where the next one starts. A
// rebuild walks all rows of all sections and asks the delegate about each, so it should happen
// only when a height or count may have changed.
void TableView::ensureGeometry() {
    ensureCounts();
    if (geometryValid_) return;
    // Raised before the delegate and data source are asked anything, so a nested call returns at
    // the check above instead of starting another rebuild.
    geometryValid_ = true;
    auto d = delegate.lock();
    auto ds = dataSource.lock();
    double width = bounds().width();
    double y = 0;
    if (tableHeaderView_) {
        tableHeaderView_->setFrame({0, 0, width, tableHeaderView_->frame().height()});
        y = tableHeaderView_->frame().height();
    }
    const std::vector<int>& counts = this->counts();
    sections_.assign(counts.size(), Section());
    for (size_t s = 0; s < counts.size(); ++s) {
        int section = static_cast<int>(s);
        Section& sec = sections_[s];
        sec.top = y;
        // The delegate's answer wins even when it is 0, which hides the header or footer, and a
        // negative answer counts as 0. Next comes the table's own height if positive, and only
        // then does a title bring in the standard 28.
        auto supplementaryHeight = [&](std::optional<double> asked, double standard, bool titled) {
            if (asked) return std::max(0.0, *asked);
            if (standard > 0) return standard;
            return titled ? titledSectionHeight : 0.0;
        };
        sec.headerHeight = supplementaryHeight(d ? d->heightForHeaderInSection(*this, section) : std::nullopt,
                                               sectionHeaderHeight,
                                               ds && ds->titleForHeaderInSection(*this, section).has_value());
        sec.footerHeight = supplementaryHeight(d ? d->heightForFooterInSection(*this, section) : std::nullopt,
                                               sectionFooterHeight,
                                               ds && ds->titleForFooterInSection(*this, section).has_value());
        y += sec.headerHeight;
        sec.rowTops.reserve(static_cast<size_t>(counts[s]) + 1);
        for (int r = 0; r < counts[s]; ++r) {
            sec.rowTops.push_back(y);
            y += std::max(0.0, rowHeightFor({section, r}));
        }
        // This closing entry lets a row's height be read as rowTops[r + 1] - rowTops[r] for the
        // last row too. It also means a section without rows still has one entry, which the
        // front() and back() calls elsewhere rely on.
        sec.rowTops.push_back(y);
        y += sec.footerHeight;
    }
    if (tableFooterView_) {
        tableFooterView_->setFrame({0, y, width, tableFooterView_->frame().height()});
        y += tableFooterView_->frame().height();
    }
    setContentSize({width, y});
}

gfx::Rect TableView::rectForSection(int section) {
    ensureGeometry();
    // A section out of range gives a zero rect, not an error; the other rect methods do the same.
    if (section < 0 || section >= static_cast<int>(sections_.size())) return gfx::Rect::zero();
    const Section& sec = sections_[static_cast<size_t>(section)];
    return {0, sec.top, bounds().width(), sec.bottom() - sec.top};
}

gfx::Rect TableView::rectForHeaderInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return gfx::Rect::zero();
    const Section& sec = sections_[static_cast<size_t>(section)];
    return {0, sec.top, bounds().width(), sec.headerHeight};
}

gfx::Rect TableView::rectForFooterInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return gfx::Rect::zero();
    const Section& sec = sections_[static_cast<size_t>(section)];
    return {0, sec.rowTops.back(), bounds().width(), sec.footerHeight};
}

gfx::Rect TableView::rectForRowAtIndexPath(IndexPath p) {
    ensureGeometry();
    if (p.section < 0 || p.section >= static_cast<int>(sections_.size())) return gfx::Rect::zero();
    const Section& sec = sections_[static_cast<size_t>(p.section)];
    // The last entry of rowTops is not a row. With three rows there are four entries, so row 2
    // passes and row 3 is turned away (3 + 1 >= 4).
    if (p.row < 0 || p.row + 1 >= static_cast<int>(sec.rowTops.size())) return gfx::Rect::zero();
    double top = sec.rowTops[static_cast<size_t>(p.row)];
    return {0, top, bounds().width(), sec.rowTops[static_cast<size_t>(p.row) + 1] - top};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const gfx::Rect& rect) {
    ensureGeometry();
    std::vector<IndexPath> paths;
    if (rect.isNull() || rect.maxX() <= 0 || rect.minX() >= bounds().width()) return paths;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        // Edges that merely touch do not count as overlap, here or in the row loop below.
        if (sec.rowTops.back() <= rect.minY() || sec.rowTops.front() >= rect.maxY()) continue;
        // The first row ending below the rect's top, then on while rows start above its bottom.
        auto it = std::upper_bound(sec.rowTops.begin() + 1, sec.rowTops.end(), rect.minY());
        // The search starts at the second entry because entry r + 1 is the bottom of row r, hence
        // the - 1. With rowTops 28, 72, 116, 160 and a rect from 72 to 120, the first bottom above
        // 72 is 116 at index 2, so the loop starts at row 1, takes row 2 (116 < 120) and ends at
        // the closing entry.
        for (size_t r = static_cast<size_t>(it - sec.rowTops.begin()) - 1; r + 1 < sec.rowTops.size(); ++r) {
            if (sec.rowTops[r] >= rect.maxY()) break;
            // Rows of no height are left out, so they never get a cell.
            if (sec.rowTops[r + 1] > sec.rowTops[r])
                paths.emplace_back(static_cast<int>(s), static_cast<int>(r));
        }
    }
    return paths;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(gfx::Point point) {
    // A point becomes a tiny rect. As touching edges do not count, a point exactly on the border
    // of two rows belongs to the lower one.
    auto paths = indexPathsForRowsInRect({point.x, point.y, 0.001, 0.001});
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
    // The search covers only cells now on screen, so a cell that has been recycled has no index
    // path.
    layoutIfPending();
    for (auto& [p, c] : visible_) {
        if (c.get() == cell) return p;
    }
    return std::nullopt;
}

// Laying out what is visible.

gfx::Rect TableView::pinnedHeaderRect(int section) const {
    // sections_ is read without a range check or a rebuild, so the geometry must be current and
    // the section must exist. The same holds for pinnedFooterRect.
    const Section& sec = sections_[static_cast<size_t>(section)];
    double y = sec.top;
    if (style_ == TableViewStyle::Plain) {
        double pin = contentOffset().y + adjustedContentInset().top;
        // The header follows the top of the visible area but stays inside its section. For a
        // section from 100 to 300 with a header of 28 and no inset, offset 50 gives 100, offset
        // 150 gives 150, and offset 290 gives 272, so the end of the section pushes the header
        // out.
        y = std::max(sec.top, std::min(pin, sec.bottom() - sec.headerHeight));
    }
    return {0, y, bounds().width(), sec.headerHeight};
}

gfx::Rect TableView::pinnedFooterRect(int section) const {
    const Section& sec = sections_[static_cast<size_t>(section)];
    double y = sec.rowTops.back();
    if (style_ == TableViewStyle::Plain) {
        double pin = contentOffset().y + bounds().height() - adjustedContentInset().bottom - sec.footerHeight;
        // The mirror image of the header: the footer sits at the bottom of the visible area, but
        // no lower than the end of the rows and no higher than the header's lower edge. With rows
        // ending at 600, a footer of 20, a height of 400 and no inset, offset 50 gives 430, and
        // offset 300 gives 600 because the pin would be 680.
        y = std::min(y, std::max(sec.top + sec.headerHeight, pin));
    }
    return {0, y, bounds().width(), sec.footerHeight};
}

// A view from the delegate wins over a title from the data source. With neither the result is
// null: the section keeps its reserved space empty, and layout asks again on its next run because
// nothing was stored.
std::shared_ptr<View> TableView::makeSupplementary(int section, bool header) {
    auto d = delegate.lock();
    std::shared_ptr<View> view =
        d ? (header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section))
          : nullptr;
    if (view) return view;
    auto ds = dataSource.lock();
    std::optional<std::string> title;
    if (ds)
        title = header ? ds->titleForHeaderInSection(*this, section)
                       : ds->titleForFooterInSection(*this, section);
    return title ? titleView(*title, bounds().width(), titledSectionHeight) : nullptr;
}

// The delegate hears of it while the cell is still in the table. A cell without a reuse identifier
// is not pooled and goes away with its last owner. The entry in visible_ is the caller's to
// remove.
void TableView::recycle(IndexPath p, const std::shared_ptr<TableViewCell>& cell) {
    if (auto d = delegate.lock()) d->didEndDisplayingCell(*this, *cell, p);
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) pool_.enqueue(cell->reuseIdentifier(), cell);
}

void TableView::layoutVisibleContent() {
    // The data source and delegate are called during layout and may ask for cells or rects; this
    // stops such a call from starting a second layout over the maps being changed.
    if (laying_) return;
    laying_ = true;
    // Clears the flag on each way out, including the throw for a missing cell. Otherwise one
    // failure would block all later layouts.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{laying_};

    if (laidOutBounds_.isNull() || laidOutBounds_.width() != bounds().width()) {
        // A new width can change every self-sized row.
        measuredHeights_.clear();
        geometryValid_ = false;
    }
    auto ds = dataSource.lock();
    // Self-sizing rows measured on the way can move the rows after them: place again until nothing moves.
    for (int pass = 0; pass < 8; ++pass) {
        ensureGeometry();
        gfx::Rect visibleRect = bounds();
        std::vector<IndexPath> wanted = indexPathsForRowsInRect(visibleRect);
        std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (wantedSet.count(it->first)) {
                ++it;
                continue;
            }
            // The cell and path are copied out before the erase, which invalidates the iterator
            // and drops the map's reference. Recycling comes after it, so a delegate looking up
            // the row no longer finds the departing cell.
            auto cell = it->second;
            IndexPath p = it->first;
            it = visible_.erase(it);
            recycle(p, cell);
        }
        bool moved = false;
        for (IndexPath p : wanted) {
            // This rebuilds the geometry if a row measured earlier in this pass has invalidated
            // it, so rows further down already get corrected rects. The list of wanted rows is
            // still the old one, which is why a move also calls for another pass.
            gfx::Rect rect = rectForRowAtIndexPath(p);
            auto found = visible_.find(p);
            if (found != visible_.end()) {
                // Not wrapped in performWithoutAnimation, unlike a new cell's first frame, so kept
                // rows can move with an animation that is running.
                found->second->setFrame(rect);
                // After a batch of updates the rows on screen are measured again (an empty batch is how a
                // cell asks for it).
                if (rowHeight < 0 && (remeasureVisible_ || !measuredHeights_.count(p))) {
                    // The delegate can still fix the height of single rows in a self-sizing table;
                    // those are not measured.
                    bool automatic = true;
                    if (auto d = delegate.lock()) {
                        if (auto h = d->heightForRowAtIndexPath(*this, p)) automatic = *h < 0;
                    }
                    if (automatic) {
                        double h = std::max(0.0, found->second->sizeThatFits({rect.width(), 0}).height);
                        measuredHeights_[p] = h;
                        if (h != rect.height()) {
                            geometryValid_ = false;
                            moved = true;
                        }
                    }
                }
                continue;
            }
            if (!ds) break;
            std::shared_ptr<TableViewCell> cell = ds->cellForRowAtIndexPath(*this, p);
            if (!cell)
                throw std::logic_error("the table's data source made no cell for row " + p.description());
            // Stored before willDisplayCell, so the delegate can already look the cell up by its
            // row.
            visible_[p] = cell;
            // A reused cell still has the frame, selection and highlight of its former row. These
            // are replaced without animation so that it does not slide in from its old place.
            // Index 0 puts it beneath the headers and footers.
            View::performWithoutAnimation([&] {
                cell->setFrame(rect);
                cell->setSeparatorHidden(separatorStyle == SeparatorStyle::None);
                cell->setSeparatorColor(separatorColor);
                cell->setSelected(isRowSelected(p));
                cell->setHighlighted(false);
                insertSubview(cell, 0);
            });
            if (auto d = delegate.lock()) d->willDisplayCell(*this, *cell, p);
            // Measured after willDisplayCell, so changes the delegate makes to the cell there
            // count towards its height. A row scrolled back into view uses its stored height and
            // is not measured again.
            bool automatic = rowHeight < 0;
            if (auto d = delegate.lock()) {
                if (auto h = d->heightForRowAtIndexPath(*this, p)) automatic = *h < 0;
            }
            if (automatic && !measuredHeights_.count(p)) {
                double h = std::max(0.0, cell->sizeThatFits({rect.width(), 0}).height);
                measuredHeights_[p] = h;
                if (h != rect.height()) {
                    geometryValid_ = false;
                    moved = true;
                }
            }
            View::performWithoutAnimation([&] { cell->layoutIfNeeded(); });
        }
        if (!moved) break;
    }
    remeasureVisible_ = false;

    // Headers and footers of the sections on screen (pinned ones follow the offset).
    gfx::Rect visibleRect = bounds();
    auto place = [&](std::map<int, std::shared_ptr<View>>& views, bool header) {
        for (size_t s = 0; s < sections_.size(); ++s) {
            int section = static_cast<int>(s);
            double height = header ? sections_[s].headerHeight : sections_[s].footerHeight;
            gfx::Rect rect = header ? pinnedHeaderRect(section) : pinnedFooterRect(section);
            auto found = views.find(section);
            // The test uses the pinned rect, so a header stays while any part of its section's
            // rows is scrolled beneath it.
            bool show = height > 0 && rect.intersects(visibleRect);
            if (!show) {
                if (found != views.end()) {
                    found->second->removeFromSuperview();
                    views.erase(found);
                }
                continue;
            }
            if (found == views.end()) {
                auto view = makeSupplementary(section, header);
                if (!view) continue;
                View::performWithoutAnimation([&] {
                    view->setFrame(rect);
                    addSubview(view);
                });
                views[section] = view;
            } else {
                found->second->setFrame(rect);
                bringSubviewToFront(found->second.get());
            }
        }
        // The loop above visits only sections that exist. If five sections became three, views
        // under keys 3 and 4 would stay on screen without this.
        for (auto it = views.begin(); it != views.end();) {
            if (it->first >= static_cast<int>(sections_.size())) {
                it->second->removeFromSuperview();
                it = views.erase(it);
            } else {
                ++it;
            }
        }
    };
    // Headers come second and are moved to the front last, so a header covers a footer where the
    // two overlap.
    place(footers_, false);
    place(headers_, true);
    // The whole rect is kept, offset included, so layoutIfPending notices scrolling as well as
    // resizing. A layout that threw does not get this far and leaves the old values.
    laidOutBounds_ = bounds();
    layoutPending_ = false;
}

void TableView::layoutIfPending() {
    ensureCounts();
    if (layoutPending_ || !geometryValid_ || !(bounds() == laidOutBounds_)) layoutVisibleContent();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutVisibleContent();
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfPending();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [p, c] : visible_) cells.push_back(c);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfPending();
    std::vector<IndexPath> paths;
    for (auto& [p, c] : visible_) paths.push_back(p);
    return paths;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath p) {
    layoutIfPending();
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutIfPending();
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutIfPending();
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// Data changes.

void TableView::forgetContent() {
    // The cells are moved to a local map first, so delegate calls made by recycle find the table
    // already empty. The clear is needed because a moved-from map is not guaranteed to be empty.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [p, c] : cells) recycle(p, c);
    for (auto* views : {&headers_, &footers_}) {
        for (auto& [s, v] : *views) v->removeFromSuperview();
        views->clear();
    }
    measuredHeights_.clear();
    geometryValid_ = false;
}

// Carries cells, measured heights and section views over to their new positions. New maps are
// filled on the side, since renumbering in place could overwrite an entry not yet moved: if row 1
// becomes 2, the old row 2 must not be lost. Cells of rows that are gone or reloaded are recycled
// and their heights forgotten. Frames are left alone until the next layout.
void TableView::followUpdate(const BatchUpdate& update) {
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [p, cell] : visible_) {
        auto np = update.newIndexPath(p);
        if (np && !update.isReloaded(p)) {
            moved[*np] = cell;
        } else {
            recycle(p, cell);
        }
    }
    visible_ = std::move(moved);
    std::map<IndexPath, double> heights;
    for (auto& [p, h] : measuredHeights_) {
        auto np = update.newIndexPath(p);
        if (np && !update.isReloaded(p)) heights[*np] = h;
    }
    measuredHeights_ = std::move(heights);
    remeasureVisible_ = true;
    for (auto* views : {&headers_, &footers_}) {
        std::map<int, std::shared_ptr<View>> kept;
        for (auto& [s, v] : *views) {
            auto ns = update.newSection(s);
            if (ns) {
                kept[*ns] = v;
            } else {
                v->removeFromSuperview();
            }
        }
        *views = std::move(kept);
    }
    geometryValid_ = false;
}

// This and the edits below only record themselves through change. The animation is reduced to yes
// or no, so Fade and Left act alike and only None differs.
void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    change([&](BatchUpdate& u) { u.insertSections(sections); }, animation != TableViewRowAnimation::None);
}
void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    change([&](BatchUpdate& u) { u.deleteSections(sections); }, animation != TableViewRowAnimation::None);
}
void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    change([&](BatchUpdate& u) { u.reloadSections(sections); }, animation != TableViewRowAnimation::None);
}
void TableView::moveSection(int section, int newSection) {
    change([&](BatchUpdate& u) { u.moveSection(section, newSection); });
}
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    change([&](BatchUpdate& u) { u.insertItems(paths); }, animation != TableViewRowAnimation::None);
}
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    change([&](BatchUpdate& u) { u.deleteItems(paths); }, animation != TableViewRowAnimation::None);
}
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    change([&](BatchUpdate& u) { u.reloadItems(paths); }, animation != TableViewRowAnimation::None);
}
void TableView::moveRowAtIndexPath(IndexPath from, IndexPath to) {
    change([&](BatchUpdate& u) { u.moveItem(from, to); });
}

// Scrolling and selection.

void TableView::scrollToRowAtIndexPath(IndexPath p, TableViewScrollPosition position, bool animated) {
    // The row has to be checked first, because sections_ is indexed by its section further down
    // without a range check.
    checkRow(p);
    ensureGeometry();
    gfx::Rect rect = rectForRowAtIndexPath(p);
    gfx::EdgeInsets inset = adjustedContentInset();
    double height = bounds().height();
    double offset = contentOffset().y;
    // A pinned header covers the top of the section's rows.
    double header =
        style_ == TableViewStyle::Plain ? sections_[static_cast<size_t>(p.section)].headerHeight : 0;
    // None means the shortest scroll that shows the row, or no scroll. With a height of 400, a
    // header of 28, no insets and offset 100, a row at 110 to 154 goes to Top (offset 82), one at
    // 480 to 524 goes to Bottom (offset 124), and one at 200 to 244 stays put.
    if (position == TableViewScrollPosition::None) {
        if (rect.minY() - header < offset + inset.top) {
            position = TableViewScrollPosition::Top;
        } else if (rect.maxY() > offset + height - inset.bottom) {
            position = TableViewScrollPosition::Bottom;
        } else {
            return;
        }
    }
    double y = offset;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = rect.minY() - header - inset.top;
            break;
        case TableViewScrollPosition::Middle:
            // Centres the row between the insets, ignoring a pinned header. With a height of 400
            // and a top inset of 50, a row centred at 500 gives 275, which shows 325 to 675.
            y = rect.midY() - (height + inset.top - inset.bottom) / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = rect.maxY() - height + inset.bottom;
            break;
        case TableViewScrollPosition::None:
            break;
    }
    setContentOffset(clampedOffset({contentOffset().x, y}), animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selectedRows().empty()) return std::nullopt;
    // With several rows selected, this is the first in index path order.
    return *selectedRows().begin();
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> p, bool animated,
                                     TableViewScrollPosition position) {
    selectRow(p, animated);
    // None means no scrolling here, whereas scrollToRowAtIndexPath takes it as a request for the
    // shortest scroll.
    if (p && position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, position, animated);
}

void TableView::showSelected(IndexPath p, bool selected, bool animated) {
    // A row off screen needs nothing now: layout sets the selection from isRowSelected when its
    // cell is made.
    if (auto it = visible_.find(p); it != visible_.end()) it->second->setSelected(selected, animated);
}

void TableView::flashHighlight(IndexPath p) {
    if (auto cell = cellForRowAtIndexPath(p)) {
        cell->setHighlighted(true);
        cell->setHighlighted(false);
    }
}

bool TableView::shouldHighlight(IndexPath p) {
    auto d = delegate.lock();
    // Without a delegate all rows may be highlighted.
    return !d || d->shouldHighlightRowAtIndexPath(*this, p);
}

void TableView::didSelect(IndexPath p) {
    if (auto d = delegate.lock()) d->didSelectRowAtIndexPath(*this, p);
}

void TableView::didDeselect(IndexPath p) {
    if (auto d = delegate.lock()) d->didDeselectRowAtIndexPath(*this, p);
}

}  // namespace views
