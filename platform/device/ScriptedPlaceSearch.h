// The map search of tests: completions and search answers are scripted, and every search is recorded.
//
//   auto search = std::make_shared<device::ScriptedPlaceSearch>();
//   device::PlaceSearch::setBackend(search);
//   search->setItems("Uppsala", {item});            // answers for the completion titled "Uppsala"
//   search->setError("Nowhere", error);
//
// Completions: the scripted ones whose title begins with the fragment, without regard to ASCII case. A search
// for a title without a script answers no items and no error.
#pragma once

#include <map>
#include <mutex>

#include "device/PlaceSearch.h"

namespace device {

class ScriptedPlaceSearch : public PlaceSearch::Backend {
public:
    void setCompletions(std::vector<LocalSearchCompletion> completions);
    void setItems(const std::string& title, std::vector<MapItem> items);
    void setError(const std::string& title, base::Error error);
    std::vector<std::string> searchedTitles() const;

    void completions(const std::string& fragment, PlaceSearch::CompletionsHandler handler) override;
    void search(const LocalSearchCompletion& completion, PlaceSearch::SearchHandler handler) override;

private:
    mutable std::mutex lock_;
    std::vector<LocalSearchCompletion> completions_;
    std::map<std::string, std::vector<MapItem>> items_;
    std::map<std::string, base::Error> errors_;
    std::vector<std::string> searched_;
};

}  // namespace device
