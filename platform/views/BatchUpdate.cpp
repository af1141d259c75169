/*
 * Collects the edits of one batch update and turns them into a map from old positions to new ones.
 * The edit methods only append to lists, so a bad or repeated position goes unnoticed until
 * `resolve`. That checks sections first, because the row checks and the row maps both need the
 * section map, then rows, and throws at the first contradiction. The query methods read just the
 * maps `resolve` leaves behind, so it has to return normally before their answers mean anything.
 */
#include "views/BatchUpdate.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace views {

namespace {}  // namespace

void BatchUpdate::insertSections(const std::vector<int>& s) {
    insertedSections_.insert(insertedSections_.end(), s.begin(), s.end());
}
void BatchUpdate::deleteSections(const std::vector<int>& s) {
    deletedSections_.insert(deletedSections_.end(), s.begin(), s.end());
}
void BatchUpdate::reloadSections(const std::vector<int>& s) {
    reloadedSections_.insert(reloadedSections_.end(), s.begin(), s.end());
}
void BatchUpdate::moveSection(int from, int to) {
    movedSections_.push_back({from, to});
}
void BatchUpdate::insertItems(const std::vector<IndexPath>& p) {
    insertedItems_.insert(insertedItems_.end(), p.begin(), p.end());
}
void BatchUpdate::deleteItems(const std::vector<IndexPath>& p) {
    deletedItems_.insert(deletedItems_.end(), p.begin(), p.end());
}
void BatchUpdate::reloadItems(const std::vector<IndexPath>& p) {
    reloadedItems_.insert(reloadedItems_.end(), p.begin(), p.end());
}
void BatchUpdate::moveItem(IndexPath from, IndexPath to) {
    movedItems_.push_back({from, to});
}

// Looks at the recorded edits and not at the maps, so an update that has been resolved still
// counts as non-empty.
bool BatchUpdate::isEmpty() const {
    return insertedSections_.empty() && deletedSections_.empty() && reloadedSections_.empty() &&
           movedSections_.empty() && insertedItems_.empty() && deletedItems_.empty() &&
           reloadedItems_.empty() && movedItems_.empty();
}

// Never returns, which lets the checks in `resolve` use a position as an index once they are past
// their test.
void BatchUpdate::fail(const std::string& message) const {
    throw std::logic_error("Invalid update: " + message);
}

// Maps each old position to its new one, or -1 when it is gone; serves sections as well as the
// rows of one section. With 4 old and 4 new positions, 1 gone and 0 fixed, the survivors 0, 2 and
// 3 take the free places 1, 2 and 3, giving {1, -1, 2, 3}. Positions must be in range and free of
// duplicates, which `resolve` checks before calling.
std::vector<int> BatchUpdate::mapPositions(int oldCount, int newCount, const std::vector<int>& gone,
                                           const std::vector<Move>& moves,
                                           const std::vector<int>& fixed) const {
    std::vector<int> map(static_cast<size_t>(oldCount), 0);
    // Sources of moves must be listed in `gone` too, or they would use up a free place in the loop
    // below.
    for (int g : gone) map[static_cast<size_t>(g)] = -1;
    std::vector<char> taken(static_cast<size_t>(newCount), 0);
    for (int f : fixed) taken[static_cast<size_t>(f)] = 1;
    // What stays keeps its order and fills the positions that no insertion or move claims.
    int next = 0;
    for (int i = 0; i < oldCount; ++i) {
        if (map[static_cast<size_t>(i)] < 0) continue;
        while (next < newCount && taken[static_cast<size_t>(next)]) ++next;
        // `next` stays below `newCount` because the callers have matched the counts: there are as
        // many free places as survivors.
        map[static_cast<size_t>(i)] = next++;
    }
    // Comes last, as it replaces the -1 that a moved position got for being in `gone`.
    for (const Move& m : moves) map[static_cast<size_t>(m.from)] = m.to;
    return map;
}

void BatchUpdate::resolve(const std::vector<int>& oldCounts, const std::vector<int>& newCounts) {
    const int s0 = static_cast<int>(oldCounts.size()), s1 = static_cast<int>(newCounts.size());

    // Sections.
    std::set<int> oldUsed, newUsed;
    // Deletions, reloads and move sources share one set, so an old section can be named by just
    // one of them, and once.
    auto claimOld = [&](int s, const char* what) {
        if (s < 0 || s >= s0) {
            fail(std::string("attempt to ") + what + " section " + std::to_string(s) +
                 ", but there are only " + std::to_string(s0) + " sections before the update");
        }
        if (!oldUsed.insert(s).second) fail("section " + std::to_string(s) + " is changed more than once");
    };
    // Insertions and move destinations share a set of their own, since they number sections after
    // the update: deleting section 2 and inserting section 2 do not clash.
    auto claimNew = [&](int s, const char* what) {
        if (s < 0 || s >= s1) {
            fail(std::string("attempt to ") + what + " section " + std::to_string(s) +
                 ", but there are only " + std::to_string(s1) + " sections after the update");
        }
        if (!newUsed.insert(s).second) fail("section " + std::to_string(s) + " is inserted more than once");
    };
    for (int s : deletedSections_) claimOld(s, "delete");
    for (int s : reloadedSections_) claimOld(s, "reload");
    for (const Move& m : movedSections_) claimOld(m.from, "move");
    for (int s : insertedSections_) claimNew(s, "insert");
    for (const Move& m : movedSections_) claimNew(m.to, "move to");
    int inserted = static_cast<int>(insertedSections_.size()),
        deleted = static_cast<int>(deletedSections_.size());
    // Moves are left out of the sum, as each takes one section away and puts one back. With 3
    // sections before, 1 inserted and 2 deleted, there must be 2 after.
    if (s1 != s0 + inserted - deleted) {
        fail("invalid number of sections. The number of sections after the update (" + std::to_string(s1) +
             ") must be equal to the number of sections before the update (" + std::to_string(s0) +
             "), plus or minus the number of sections inserted or deleted (" + std::to_string(inserted) +
             " inserted, " + std::to_string(deleted) + " deleted)");
    }
    // A moved section is both gone from its old position and fixed at its new one. Reloaded
    // sections are in neither list, so they keep their order among the survivors.
    std::vector<int> goneSections = deletedSections_;
    std::vector<int> fixedSections = insertedSections_;
    for (const Move& m : movedSections_) {
        goneSections.push_back(m.from);
        fixedSections.push_back(m.to);
    }
    sectionMap_ = mapPositions(s0, s1, goneSections, movedSections_, fixedSections);
    std::vector<char> sectionReloaded(static_cast<size_t>(s0), 0);
    for (int s : reloadedSections_) sectionReloaded[static_cast<size_t>(s)] = 1;

    // Rows: check every position, then count per section.
    auto sz = [](int i) { return static_cast<size_t>(i); };
    std::set<IndexPath> oldPaths, newPaths;
    // The section is tested before the row, because the row test uses it to index `oldCounts`.
    auto checkOld = [&](IndexPath p, const char* what) {
        if (p.section < 0 || p.section >= s0 || p.row < 0 || p.row >= oldCounts[sz(p.section)]) {
            fail(std::string("attempt to ") + what + " " + noun_ + " " + p.description() +
                 ", which does not exist before the update");
        }
        if (!oldPaths.insert(p).second) fail(noun_ + " " + p.description() + " is changed more than once");
    };
    auto checkNew = [&](IndexPath p, const char* what) {
        if (p.section < 0 || p.section >= s1 || p.row < 0 || p.row >= newCounts[sz(p.section)]) {
            fail(std::string("attempt to ") + what + " " + noun_ + " " + p.description() +
                 ", which does not exist after the update");
        }
        if (!newPaths.insert(p).second) fail(noun_ + " " + p.description() + " is inserted more than once");
    };
    for (IndexPath p : deletedItems_) checkOld(p, "delete");
    for (IndexPath p : reloadedItems_) checkOld(p, "reload");
    for (const ItemMove& m : movedItems_) {
        checkOld(m.from, "move");
        // No row of such a section lives on, and the moves written at the end would overwrite that
        // mark. Needs `sectionMap_`, which is why sections are mapped before rows are checked.
        if (sectionMap_[sz(m.from.section)] < 0 || sectionReloaded[sz(m.from.section)]) {
            fail("attempt to move " + noun_ + " " + m.from.description() +
                 " out of a section that is deleted or reloaded");
        }
    }
    for (IndexPath p : insertedItems_) checkNew(p, "insert");
    for (const ItemMove& m : movedItems_) checkNew(m.to, "move to");

    // Removals are filed under old section numbers, arrivals under new ones; the loop over
    // sections joins the two through `sectionMap_`.
    std::vector<std::vector<int>> goneRows(sz(s0)), fixedRows(sz(s1));
    std::vector<int> movedIn(sz(s1), 0), movedOut(sz(s0), 0), insertedRows(sz(s1), 0), deletedRows(sz(s0), 0);
    for (IndexPath p : deletedItems_) {
        goneRows[sz(p.section)].push_back(p.row);
        ++deletedRows[sz(p.section)];
    }
    for (IndexPath p : insertedItems_) {
        fixedRows[sz(p.section)].push_back(p.row);
        ++insertedRows[sz(p.section)];
    }
    // A move within one section counts once as out and once as in, so it leaves the balance
    // unchanged.
    for (const ItemMove& m : movedItems_) {
        goneRows[sz(m.from.section)].push_back(m.from.row);
        fixedRows[sz(m.to.section)].push_back(m.to.row);
        ++movedOut[sz(m.from.section)];
        ++movedIn[sz(m.to.section)];
    }

    itemMap_.assign(sz(s0), {});
    reloaded_.assign(sz(s0), {});
    for (int s = 0; s < s0; ++s) {
        int ns = sectionMap_[sz(s)];
        int c0 = oldCounts[sz(s)];
        // Each row starts with its section's flag, so reloading a section marks all of its rows.
        reloaded_[sz(s)].assign(sz(c0), sectionReloaded[sz(s)]);
        auto& rows = itemMap_[sz(s)];
        // These sections skip the row balance below, so a reloaded section may come back with a
        // different number of rows. Inserted sections have no old number and are not visited by
        // this loop at all.
        if (ns < 0 || sectionReloaded[sz(s)]) {
            // Gone, or refilled from scratch: no row lives on.
            rows.assign(sz(c0), IndexPath(-1, -1));
            continue;
        }
        int c1 = newCounts[sz(ns)];
        // With 5 rows before, 2 deleted, 1 inserted and 1 moved in, there must be 5 after.
        // `mapPositions` relies on this balance to have a place for each survivor.
        if (c1 != c0 - deletedRows[sz(s)] - movedOut[sz(s)] + insertedRows[sz(ns)] + movedIn[sz(ns)]) {
            fail("invalid number of " + noun_ + "s in section " + std::to_string(ns) + ". The number of " +
                 noun_ + "s in an existing section after the update (" + std::to_string(c1) +
                 ") must be equal to the number before the update (" + std::to_string(c0) +
                 "), plus or minus the number inserted or deleted (" + std::to_string(insertedRows[sz(ns)]) +
                 " inserted, " + std::to_string(deletedRows[sz(s)]) +
                 " deleted) and plus or minus the number moved in or out (" +
                 std::to_string(movedIn[sz(ns)]) + " moved in, " + std::to_string(movedOut[sz(s)]) +
                 " moved out)");
        }
        // Moves are not passed on, since a row may go to another section and this map holds row
        // numbers of `ns` alone. Moved rows come out as -1 here and get their destination after
        // the loop.
        std::vector<int> map = mapPositions(c0, c1, goneRows[sz(s)], {}, fixedRows[sz(ns)]);
        rows.resize(sz(c0));
        for (int r = 0; r < c0; ++r)
            rows[sz(r)] = map[sz(r)] < 0 ? IndexPath(-1, -1) : IndexPath(ns, map[sz(r)]);
    }
    // Waits until the tables of all old sections are filled; `m.to` already names a position after
    // the update, so it is stored as it is.
    for (const ItemMove& m : movedItems_) itemMap_[sz(m.from.section)][sz(m.from.row)] = m.to;
    // A reloaded row keeps its mapped position and only gains the flag, so callers ask for both:
    // where the row went and whether its content is stale.
    for (IndexPath p : reloadedItems_) reloaded_[sz(p.section)][sz(p.row)] = 1;
}

// Gives none for a deleted section and for a number out of range; before `resolve` the map is
// empty, so the answer is none for any section.
std::optional<int> BatchUpdate::newSection(int oldSection) const {
    if (oldSection < 0 || oldSection >= static_cast<int>(sectionMap_.size())) return std::nullopt;
    int s = sectionMap_[static_cast<size_t>(oldSection)];
    if (s < 0) return std::nullopt;
    return s;
}

// A row is also gone when its whole section was deleted or reloaded, even though `newSection`
// still finds a reloaded section.
std::optional<IndexPath> BatchUpdate::newIndexPath(IndexPath old) const {
    if (old.section < 0 || old.section >= static_cast<int>(itemMap_.size())) return std::nullopt;
    const auto& rows = itemMap_[static_cast<size_t>(old.section)];
    if (old.row < 0 || old.row >= static_cast<int>(rows.size())) return std::nullopt;
    IndexPath p = rows[static_cast<size_t>(old.row)];
    if (p.section < 0) return std::nullopt;
    return p;
}

// Takes a position before the update, like the other queries; one out of range counts as not
// reloaded.
bool BatchUpdate::isReloaded(IndexPath old) const {
    if (old.section < 0 || old.section >= static_cast<int>(reloaded_.size())) return false;
    const auto& rows = reloaded_[static_cast<size_t>(old.section)];
    return old.row >= 0 && old.row < static_cast<int>(rows.size()) && rows[static_cast<size_t>(old.row)];
}

}  // namespace views
