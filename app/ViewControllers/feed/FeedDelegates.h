// What the feed's cell, data source and screen ask of each other.
#pragma once

#include <memory>

#include "views/IndexPath.h"

namespace murvel {

class FeedItemData;
class FeedRegularCell;
class SearchToken;

// Told by a feed cell (the data source implements it).
class FeedRegularCellDelegate {
public:
    virtual ~FeedRegularCellDelegate() = default;
    virtual void cellSizeChanged(FeedRegularCell& cell) = 0;
    // A card's height changed after the cell that asked for its content had moved on to another card (the
    // content arrived late): the card is measured again wherever it stands.
    virtual void cardSizeChanged(const std::shared_ptr<FeedItemData>& /*card*/) {}
    virtual void tagButtonPressed(FeedRegularCell& cell, const std::shared_ptr<SearchToken>& token) = 0;
    // The card's tag button: the tag editor of the card's record.
    virtual void tagEditButtonPressed(FeedRegularCell& /*cell*/) {}
    // The card's location button (hidden): the location screen of the card's record.
    virtual void locationButtonPressed(FeedRegularCell& /*cell*/) {}
    virtual bool queryMultiSelectModeOn() const = 0;
    virtual double queryFullWidth() const = 0;
    virtual void multiSelectStateChanged(FeedRegularCell& cell, bool selected) = 0;
    virtual bool isMultiSelected(const FeedItemData& card) const = 0;
};

// Told by the data source (the feed screen implements it).
class CollectionDataSourceDelegate {
public:
    virtual ~CollectionDataSourceDelegate() = default;
    virtual void prepareForNewData(bool animated) = 0;
    virtual void dataLoaded(bool animated) = 0;
    virtual void tagButtonPressed(FeedRegularCell& cell, const std::shared_ptr<SearchToken>& token) = 0;
    virtual void tagEditButtonPressed(FeedRegularCell& /*cell*/) {}
    virtual void locationButtonPressed(FeedRegularCell& /*cell*/) {}
    virtual void sizeChanged(FeedRegularCell& cell) = 0;
    virtual void itemSizeChanged(views::IndexPath /*indexPath*/) {}
    virtual double queryFullWidth() const = 0;
    // The selection changed (the root container's count follows it).
    virtual void multiSelectCountChanged() {}
};

}  // namespace murvel
