// Cells that show a picture of their item. A primary view that is not shown lets go of its cells' pictures
// (the pictures stay in the shared cache while its budget allows) and has them shown again before it shows:
// from the cache at once, else loaded again.
#pragma once

#include <memory>

#include "views/CollectionView.h"

namespace murvel {

class PictureCell {
public:
    virtual ~PictureCell() = default;
    virtual void releasePicture() = 0;
    virtual void restorePicture() = 0;
};

inline void releaseCellPictures(views::CollectionView& collection) {
    for (const auto& cell : collection.visibleCells())
        if (auto* holder = dynamic_cast<PictureCell*>(cell.get())) holder->releasePicture();
}

inline void restoreCellPictures(views::CollectionView& collection) {
    for (const auto& cell : collection.visibleCells())
        if (auto* holder = dynamic_cast<PictureCell*>(cell.get())) holder->restorePicture();
}

}  // namespace murvel
