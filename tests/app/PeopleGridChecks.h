// What a person sees of the people grid, for the tests that reach it: every cell shown holds a person (no
// placeholder) and shows a name.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ViewControllers/people/PeopleCollectionCell.h"
#include "model/PeopleCellData.h"
#include "views/CollectionView.h"
#include "views/Label.h"

namespace murvel::test {

inline ::testing::AssertionResult everyShownCellNamed(views::CollectionView& grid) {
    auto cells = grid.visibleCells();
    if (cells.empty()) return ::testing::AssertionFailure() << "no cell shows";
    for (const auto& shown : cells) {
        auto cell = std::dynamic_pointer_cast<PeopleCollectionCell>(shown);
        if (!cell || !cell->getPerson() || cell->getPerson()->isPlaceholder())
            return ::testing::AssertionFailure() << "a placeholder shows";
        if (cell->name()->text().empty()) return ::testing::AssertionFailure() << "a cell shows no name";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace murvel::test
