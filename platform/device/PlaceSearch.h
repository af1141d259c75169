// The map search: completions for a typed text, and the places behind one completion. A stand-in for the
// phone's map search with a desktop form (DesktopPlaceSearch: built-in regions and the geocoding server of
// the settings) and a scriptable form for tests (ScriptedPlaceSearch).
//
// Both operations answer once, on the main queue: completions as a list (empty when nothing matches), a
// search with its map items, or with an error (and no items) when it failed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "device/Placemark.h"

namespace device {

class PlaceSearch {
public:
    using CompletionsHandler = std::function<void(std::vector<LocalSearchCompletion> completions)>;
    using SearchHandler = std::function<void(std::vector<MapItem> items, std::optional<base::Error> error)>;

    // What answers the searches. Implementations may answer on any thread; PlaceSearch moves the answer to
    // the main queue and makes sure it comes once.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void completions(const std::string& fragment, CompletionsHandler handler) = 0;
        virtual void search(const LocalSearchCompletion& completion, SearchHandler handler) = 0;
    };

    static void completions(const std::string& fragment, CompletionsHandler handler);
    static void search(const LocalSearchCompletion& completion, SearchHandler handler);

    // The backend in use: the desktop one unless another was set.
    static std::shared_ptr<Backend> backend();
    static void setBackend(std::shared_ptr<Backend> backend);  // nullptr: the desktop one again
};

}  // namespace device
