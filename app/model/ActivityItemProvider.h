// The share-sheet item of one record. The record's content code makes the data that is shared (a subclass);
// the share lists of the action wheel hold these providers in record order.
#pragma once

#include <memory>

#include "model/Dent.h"

namespace murvel {

class ActivityItemProvider {
public:
    explicit ActivityItemProvider(DentPtr dent) : dent_(std::move(dent)) {}
    virtual ~ActivityItemProvider() = default;
    const DentPtr& dent() const { return dent_; }

private:
    DentPtr dent_;
};

}  // namespace murvel
