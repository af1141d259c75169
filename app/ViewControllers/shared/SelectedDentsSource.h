// A list screen whose multi-selection a sheet it presents acts on (the older list's records bar opens the
// multi-tag editor over it): the editor asks its presenter for the records picked now.
#pragma once

#include <functional>

#include "model/Dent.h"

namespace murvel {

class SelectedDentsSource {
public:
    virtual ~SelectedDentsSource() = default;
    // Calls `block` with each selected record the list shows, in the list's order.
    virtual void enumerateSelectedDentsUsingBlock(const std::function<void(const DentPtr&)>& block) const = 0;
};

}  // namespace murvel
