// The changes of one batch update of a table or collection view: sections and rows (items) inserted,
// deleted, reloaded and moved. Deletions, reloads and move sources name positions before the update;
// insertions and move destinations name positions after it.
//
// `resolve` checks the changes against the counts the data source gives before and after the update and
// throws std::logic_error with a message naming the fault when they disagree; it then tells where every
// row that lives on went.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "views/IndexPath.h"

namespace views {

class BatchUpdate {
public:
    // `noun` names a row in messages ("row" or "item").
    explicit BatchUpdate(std::string noun = "row") : noun_(std::move(noun)) {}

    void insertSections(const std::vector<int>& sections);
    void deleteSections(const std::vector<int>& sections);
    void reloadSections(const std::vector<int>& sections);
    void moveSection(int from, int to);
    void insertItems(const std::vector<IndexPath>& paths);
    void deleteItems(const std::vector<IndexPath>& paths);
    void reloadItems(const std::vector<IndexPath>& paths);
    void moveItem(IndexPath from, IndexPath to);
    bool isEmpty() const;

    // `oldCounts[s]` is the number of rows of section s before the update, `newCounts` after it.
    void resolve(const std::vector<int>& oldCounts, const std::vector<int>& newCounts);

    // After resolve: where a section or row of before the update is now (none when it was deleted).
    std::optional<int> newSection(int oldSection) const;
    std::optional<IndexPath> newIndexPath(IndexPath old) const;
    // After resolve: whether the row's content was reloaded (it or its section).
    bool isReloaded(IndexPath old) const;

private:
    struct Move {
        int from, to;
    };
    struct ItemMove {
        IndexPath from, to;
    };
    [[noreturn]] void fail(const std::string& message) const;
    std::vector<int> mapPositions(int oldCount, int newCount, const std::vector<int>& gone,
                                  const std::vector<Move>& moves, const std::vector<int>& fixed) const;

    std::string noun_;
    std::vector<int> insertedSections_, deletedSections_, reloadedSections_;
    std::vector<Move> movedSections_;
    std::vector<IndexPath> insertedItems_, deletedItems_, reloadedItems_;
    std::vector<ItemMove> movedItems_;

    std::vector<int> sectionMap_;
    std::vector<std::vector<IndexPath>> itemMap_;  // section -1: gone
    std::vector<std::vector<char>> reloaded_;
};

}  // namespace views
