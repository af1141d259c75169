// A completion of the map search as a place token: its position is looked up only when asked for, by a new
// map search each time.
#pragma once

#include "device/PlaceSearch.h"
#include "model/LocationToken.h"

namespace murvel {

class SearchedLocationToken : public LocationToken {
public:
    explicit SearchedLocationToken(device::LocalSearchCompletion completion);

    const device::LocalSearchCompletion& localSearchCompletion() const { return localSearchCompletion_; }
    void setLocalSearchCompletion(device::LocalSearchCompletion completion) {
        localSearchCompletion_ = std::move(completion);
    }
    // Runs a map search for the completion; `handler` gets the position of the first place found, or nothing
    // when the search finds none or fails. It runs once, on the main queue.
    void requestLocationWithCompletion(LocationHandler handler) const override;

private:
    device::LocalSearchCompletion localSearchCompletion_;
};

}  // namespace murvel
