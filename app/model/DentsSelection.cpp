/*
 * Keeps a selection in one of two forms: a set of chosen records, or a filter with a set of
 * exceptions. Whether a filter is set decides the form, and the look-ups, the toggles and the
 * count all branch on it. The size of a filter is asked for lazily, by the first count() that
 * needs it, and arrives later through countArrived, which notifies observers so that they call
 * count() again. A generation number ties each answer to the selection it was asked for.
 */
#include "model/DentsSelection.h"

#include <algorithm>
#include <stdexcept>

#include "base/MainQueue.h"
#include "model/DentBlockEnumerator.h"

namespace murvel {

DentsSelection::~DentsSelection() = default;

// The sets compare by "dentId", so another object of the same record gives the same answer.
bool DentsSelection::isDentSelected(const DentPtr& dent) const {
    if (isUsingFilter()) return !(dentsExcludedFromFilter_ && dentsExcludedFromFilter_->count(dent));
    return selectedDents_.count(dent) > 0;
}

bool DentsSelection::areDentsSelected(const std::vector<DentPtr>& dents) const {
    if (isUsingFilter()) {
        // NO exactly when every given record is excluded (so an empty list answers NO).
        return !std::all_of(dents.begin(), dents.end(), [&](const DentPtr& d) {
            return dentsExcludedFromFilter_ && dentsExcludedFromFilter_->count(d);
        });
    }
    // Without a filter an empty list counts as selected.
    return std::all_of(dents.begin(), dents.end(),
                       [&](const DentPtr& d) { return selectedDents_.count(d) > 0; });
}

std::uint64_t DentsSelection::count() {
    MURVEL_ASSERT_MAIN_QUEUE("DentsSelection");
    if (!isUsingFilter()) return selectedDents_.size();
    if (numberOfDentsForFilter_) {
        auto excluded =
            dentsExcludedFromFilter_ ? static_cast<std::int64_t>(dentsExcludedFromFilter_->size()) : 0;
        // Signed arithmetic keeps the difference from wrapping: 120 records less 3 excluded give
        // 117, while 2 less 3 give 0.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, *numberOfDentsForFilter_ - excluded));
    }
    // A request under way is not doubled, and a failed one is not repeated on each call.
    if (countRetriever_ || countFailed_) return UnknownCount;
    auto generation = countGeneration_;
    std::weak_ptr<bool> alive = alive_;
    countRetriever_ = DentBlockEnumerator::withDentFilter(selectedFilter_);
    countRetriever_->countWithCompletionHandler([this, alive, generation](std::int64_t count) {
        // The alive test must come first: after destruction even reading countGeneration_ through
        // this would be invalid.
        if (alive.expired() || generation != countGeneration_) return;
        countArrived(count);
    });
    return UnknownCount;
}

// Notifies on failure too, so observers learn that the wait is over.
void DentsSelection::countArrived(std::int64_t count) {
    countRetriever_.reset();
    if (count == DentBlockEnumerator::UnknownCount)
        countFailed_ = true;
    else
        numberOfDentsForFilter_ = count;
    didChange("count");
}

void DentsSelection::enumerateDentsUsingBlock(const Block& block) const {
    if (isUsingFilter()) throw std::invalid_argument("Cannot enumerate when filter is set");
    bool stop = false;
    // The block must not change the selection, as that would invalidate the walk over the set.
    for (const auto& dent : selectedDents_) {
        block(dent, stop);
        if (stop) break;
    }
}

std::vector<std::string> DentsSelection::excludedDentIds() const {
    std::vector<std::string> ids;
    if (dentsExcludedFromFilter_) {
        std::unordered_set<std::string> seen;
        // The excluded set must hold no null record here; the toggles keep null out.
        for (const auto& dent : *dentsExcludedFromFilter_) {
            auto id = dent->dentId().stringValue();
            if (seen.insert(id).second) ids.push_back(id);
        }
    }
    if (ids.empty()) ids.push_back("-1");
    return ids;
}

// The same toggle has opposite effects: an added record becomes selected without a filter and
// excluded with one.
DentSet& DentsSelection::targetSet() {
    if (isUsingFilter()) {
        if (!dentsExcludedFromFilter_) dentsExcludedFromFilter_.emplace();
        return *dentsExcludedFromFilter_;
    }
    return selectedDents_;
}

// A null record changes no set but still clears a failed count and notifies.
void DentsSelection::toggleDent(const DentPtr& dent) {
    MURVEL_ASSERT_MAIN_QUEUE("DentsSelection");
    if (dent) {
        DentSet updated = targetSet();
        if (updated.count(dent))
            updated.erase(dent);
        else
            updated.insert(dent);
        targetSet() = std::move(updated);
    }
    countFailed_ = false;
    didChange("count");
}

void DentsSelection::toggleDents(const std::vector<DentPtr>& dents) {
    MURVEL_ASSERT_MAIN_QUEUE("DentsSelection");
    DentSet given;
    for (const auto& dent : dents)
        if (dent) given.insert(dent);
    DentSet updated = targetSet();
    // Only when all given records are in the set are they removed; otherwise the missing ones
    // join. With A in the set, toggling A and B leaves both in, and toggling again takes both out.
    bool allIn =
        std::all_of(given.begin(), given.end(), [&](const DentPtr& d) { return updated.count(d) > 0; });
    if (allIn)
        for (const auto& dent : given) updated.erase(dent);
    else
        updated.insert(given.begin(), given.end());
    targetSet() = std::move(updated);
    countFailed_ = false;
    didChange("count");
}

void DentsSelection::selectAllForFilter(DentFilterPtr filter) {
    MURVEL_ASSERT_MAIN_QUEUE("DentsSelection");
    // A count asked for the earlier filter no longer describes this selection.
    ++countGeneration_;
    // Left in place, the old request would make count() wait for an answer that the new generation
    // drops.
    countRetriever_.reset();
    countFailed_ = false;
    numberOfDentsForFilter_.reset();
    if (filter) {
        selectedFilter_ = std::move(filter);
        // An empty set of exceptions is what makes isAllSelected true.
        dentsExcludedFromFilter_.emplace();
    } else {
        selectedFilter_.reset();
        dentsExcludedFromFilter_.reset();
        // No filter means back to an explicit selection, with nothing in it.
        selectedDents_ = DentSet();
    }
    didChange("count");
}

}  // namespace murvel
