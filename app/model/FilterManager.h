// The one holder of the current filter: the filter the person is looking at. The root container writes it
// when it hands a filter to the primary views; the top bar's search, some primary views and the end of demo
// mode write it too. Readers follow it by observing the key "dentFilter". It checks and compares nothing.
#pragma once

#include <memory>
#include <optional>

#include "base/KeyValueObservable.h"
#include "model/DentFilter.h"

namespace murvel {

// Where a filter bar takes its filter from.
class FilterProvider {
public:
    virtual ~FilterProvider() = default;
    virtual DentFilterPtr dentFilter() const = 0;
    virtual void setDentFilter(DentFilterPtr filter) = 0;
    // The colour scheme a filter bar takes from its provider, when the provider has one.
    virtual std::optional<long> colorScheme() const { return std::nullopt; }
};

class FilterManager : public FilterProvider, public base::KeyValueObservable {
public:
    // The shared instance, made on first use and kept for the process.
    static FilterManager& manager();

    FilterManager() = default;
    DentFilterPtr dentFilter() const override { return dentFilter_; }
    // Every write notifies the observers of "dentFilter", also when the filter is the same.
    void setDentFilter(DentFilterPtr filter) override;

private:
    DentFilterPtr dentFilter_;
};

}  // namespace murvel
