/*
 * Answers place searches from scripted tables and logs each title searched. One mutex guards the
 * tables and the log, so scripting and searching may happen on different threads. Both kinds of
 * query copy their answer under the lock, then call the handler on the caller's thread before
 * returning.
 */
#include "device/ScriptedPlaceSearch.h"

#include "device/DesktopPlaceSearch.h"

namespace device {

void ScriptedPlaceSearch::setCompletions(std::vector<LocalSearchCompletion> completions) {
    std::lock_guard guard(lock_);
    completions_ = std::move(completions);
}

void ScriptedPlaceSearch::setItems(const std::string& title, std::vector<MapItem> items) {
    std::lock_guard guard(lock_);
    items_[title] = std::move(items);
}

void ScriptedPlaceSearch::setError(const std::string& title, base::Error error) {
    std::lock_guard guard(lock_);
    errors_[title] = std::move(error);
}

std::vector<std::string> ScriptedPlaceSearch::searchedTitles() const {
    std::lock_guard guard(lock_);
    return searched_;
}

void ScriptedPlaceSearch::completions(const std::string& fragment, PlaceSearch::CompletionsHandler handler) {
    std::vector<LocalSearchCompletion> matching;
    {
        std::lock_guard guard(lock_);
        for (const auto& completion : completions_)
            if (DesktopPlaceSearch::beginsWithIgnoringCase(completion.title, fragment))
                matching.push_back(completion);
    }
    // The lock is released by now: std::mutex isn't recursive, so a handler that searches again or
    // changes the script would otherwise deadlock.
    handler(std::move(matching));
}

void ScriptedPlaceSearch::search(const LocalSearchCompletion& completion,
                                 PlaceSearch::SearchHandler handler) {
    std::vector<MapItem> items;
    std::optional<base::Error> error;
    {
        std::lock_guard guard(lock_);
        // Logged before the lookup, so failing and unscripted titles count too, and repeats appear
        // again.
        searched_.push_back(completion.title);
        // An error wins over items scripted for the same title.
        if (auto found = errors_.find(completion.title); found != errors_.end())
            error = found->second;
        else if (auto answer = items_.find(completion.title); answer != items_.end())
            items = answer->second;
    }
    handler(std::move(items), std::move(error));
}

}  // namespace device
